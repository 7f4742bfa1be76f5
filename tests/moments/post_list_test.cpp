// The paged list behind every feed: races between a refresh and "more",
// repeats inside a page, the change stream, and malformed envelopes.
#include "moments/moments_fixture.h"
#include "ui/kit/completer.h"
#include "ui/moments/post_list.h"

namespace fenk::test {
namespace {

using ui::moments::PostList;
using ui::moments::PostPage;
using ui::moments::readPostPage;

// Drives a PostList through a fetch function that parks each request in a queue, so a test decides
// when and in which order the answers come and can stage races. refresh() and more() each add an
// entry to pending; completing its answer resumes the waiting coroutine, which hands the page to
// the list or throws. Entries stay in the queue once answered, so pending[n] is the request made
// n-th from zero throughout a test.
class PostListTest : public MomentsTest {
protected:
    // Each request waits for the test to answer it (nothing: the request fails).
    struct Pending {
        std::optional<QString> cursor;
        ui::Completer<std::optional<PostPage>> answer;
    };
    // takesNew judges a post that a change announces and the list does not hold yet; by default it
    // is an empty function.
    std::unique_ptr<PostList> listOver(std::function<bool(const MomentPost&)> takesNew = {}) {
        return std::make_unique<PostList>(
            [this](std::optional<QString> cursor) -> QCoro::Task<PostPage> {
                pending.push_back({cursor, {}});
                // The future is taken out before the wait, so the suspended coroutine keeps no
                // reference into pending while further requests are added.
                auto waiting = pending.back().answer.future();
                const std::optional<PostPage> page = co_await std::move(waiting);
                if (!page) throw std::runtime_error("offline");
                co_return *page;
            },
            std::move(takesNew));
    }
    // Minutes count down from 59, so the ids read newest first: "a", "b" get 10:59 and 10:58. Keep
    // to 50 ids at most, as a minute below 10 would lose its leading zero.
    static PostPage pageOf(std::initializer_list<const char*> ids, std::optional<QString> next = {}) {
        PostPage p;
        p.next = next;
        int minute = 59;
        for (const char* id : ids) p.posts << MomentPost::fromJson(post(id, "bob", QString("2026-12-15T10:%1:00Z").arg(minute--)));
        return p;
    }
    static QStringList ids(const PostList& list) {
        QStringList out;
        for (const auto& p : list.posts()) out << p.id;
        return out;
    }
    std::deque<Pending> pending;
};

TEST_F(PostListTest, AStaleMorePageNeverLandsOnANewerFirstPage) {
    signIn();
    auto list = listOver();
    list->refresh();
    pending[0].answer.complete(pageOf({"a", "b"}, "b"));
    ASSERT_TRUE(waitUntil([&] { return list->loaded() && !list->loading(); }));
    list->more();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1].cursor, QString("b"));
    // A pull-to-refresh overtakes the running "more".
    list->refresh();
    // The refresh is answered before the older "more", so c and d arrive when the list already
    // shows x and y.
    pending[2].answer.complete(pageOf({"x", "y"}, "y"));
    ASSERT_TRUE(waitUntil([&] { return !list->loading(); }));
    pending[1].answer.complete(pageOf({"c", "d"}));
    // The list has stopped loading by now, so there is no state to wait for; settling gives a
    // wrongly kept page time to show up.
    settle();
    EXPECT_EQ(ids(*list), QStringList({"x", "y"})) << "the old list's second page is dropped";
    EXPECT_EQ(list->next(), QString("y"));
}

// A first page that failed left no cursor: the footer's retry ("more")
// loads it again; a later page that fails and then comes clears the error.
TEST_F(PostListTest, AFailedPageIsRetriedFromTheFooter) {
    signIn();
    auto list = listOver();
    list->refresh();
    pending[0].answer.complete(std::nullopt);
    // loaded() turns true after a failed page too, so only error() tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return list->loaded() && !list->loading(); }));
    ASSERT_TRUE(list->error());
    list->more();
    ASSERT_EQ(pending.size(), 2u) << "the retry asks again";
    EXPECT_FALSE(pending[1].cursor) << "for the first page";
    pending[1].answer.complete(pageOf({"a", "b"}, "b"));
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->posts().size() == 2; }));
    EXPECT_FALSE(list->error());
    // This asks for the second page. Its failure must leave the cursor "b" in place, as the next
    // more() has to send it again.
    list->more();
    pending[2].answer.complete(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->error(); }));
    list->more();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[3].cursor, QString("b"));
    pending[3].answer.complete(pageOf({"c"}));
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->posts().size() == 3; }));
    EXPECT_FALSE(list->error()) << "the page came: the footer no longer offers a retry";
}

TEST_F(PostListTest, TheNewestRefreshDecidesAndRepeatsAreKeptOnce) {
    signIn();
    auto list = listOver();
    list->refresh();
    list->refresh();
    pending[1].answer.complete(pageOf({"n1", "n2", "n1"}, "n2"));
    ASSERT_TRUE(waitUntil([&] { return !list->loading(); }));
    // The first refresh is answered last, and its page must not replace the one from the second
    // refresh.
    pending[0].answer.complete(pageOf({"old"}));
    settle();
    EXPECT_EQ(ids(*list), QStringList({"n1", "n2"}));
    list->more();
    // n2 is already in the list and n3 comes twice, so this page adds a single post. It carries no
    // cursor, which marks the end of the list.
    pending[2].answer.complete(pageOf({"n2", "n3", "n3"}));
    ASSERT_TRUE(waitUntil([&] { return !list->loading(); }));
    EXPECT_EQ(ids(*list), QStringList({"n1", "n2", "n3"})) << "repeats inside the page too";
    EXPECT_FALSE(list->next());
}

TEST_F(PostListTest, ChangesReplaceRemoveAndTakeOnlyNewerOwnPosts) {
    signIn();
    auto list = listOver([](const MomentPost& p) { return p.author == "alice"; });
    // Seeding fills the list without a request, so nothing is added to pending here.
    list->seed(pageOf({"a", "b"}));
    // Taken before "a" is removed: 10:59. Afterwards the head is "b" at 10:58, yet the "same" case
    // at 10:59 must still be refused, so the expected bar is not the current head's time.
    const QDateTime first = list->posts().first().createdAt;
    MomentPost liked = list->posts()[1];
    liked.likes = {{"carol"}};
    moments->changed("b", liked);
    EXPECT_EQ(list->posts()[1].likes.size(), 1);
    moments->changed("a", std::nullopt);
    EXPECT_EQ(ids(*list), QStringList({"b"}));
    struct Case {
        const char* id;
        const char* author;
        qint64 secondsAfterFirst;
        bool taken;
    } cases[] = {{"same", "alice", 0, false}, {"friend", "bob", 60, false}, {"mine", "alice", 60, true}};
    for (const auto& c : cases) {
        MomentPost p = MomentPost::fromJson(post(c.id, c.author, "2026-12-15T00:00:00Z"));
        p.createdAt = first.addSecs(c.secondsAfterFirst);
        moments->changed(c.id, p);
        // A taken post goes to the very top; "friend" is new enough but fails the author check.
        EXPECT_EQ(list->indexOf(c.id) == 0, c.taken) << c.id;
    }
}

TEST_F(PostListTest, MalformedEnvelopesReadEmpty) {
    // Bad entries are dropped one by one: of 1, "x" and an object with an id, only the last
    // becomes a post. A numeric cursor counts as none.
    struct Case {
        Json reply;
        int posts;
        bool next;
    } cases[] = {
        {Json::object(), 0, false},
        {{{"posts", {1, "x", {{"id", "p"}}}}, {"next", 5}}, 1, false},
        {{{"posts", Json::object()}, {"next", ""}}, 0, false},
        {{{"posts", {{{"id", "p"}}}}, {"next", "p"}}, 1, true},
    };
    for (const auto& c : cases) {
        const PostPage page = readPostPage(c.reply);
        EXPECT_EQ(page.posts.size(), c.posts) << c.reply.dump();
        EXPECT_EQ(page.next.has_value(), c.next) << c.reply.dump();
    }
}

}  // namespace
}  // namespace fenk::test
