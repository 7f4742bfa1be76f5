// Stories stay bounded over a long run: an upload becomes one story only,
// a user posts at most so many a day, and expired stories are deleted (with
// their views and comments) on the server's timer, their uploads following
// on the upload sweep once nothing names them.
#include "program_calls.h"

#include "backend/program/local_server.h"
#include "backend/stories/story_book.h"
#include "engine/fake_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace fenk;
using backend::StoryBook;

namespace {

// Runs against the program's own HTTP routes, because an upload gets its real owner and URL only
// there. The book tests further down skip the server and drive a StoryBook directly over a Json
// object and a time variable that the test sets by hand.
class StoryBoundsTest : public test::ProgramRoutesTest {
protected:
    // Posts a few bytes as the given user and returns the URL the server assigned. The network
    // manager is a function static, so it is first created when a test runs and later calls share
    // it. The body must be read before deleteLater hands the reply to the event loop.
    std::string upload(const QByteArray& token) {
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=moment-s.jpg")};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam->post(request, QByteArray("jpeg bytes"));
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return j["data"]["url"].get<std::string>();
    }
};

TEST_F(StoryBoundsTest, AnUploadBecomesOneStoryOnly) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const std::string url = upload(alice);
    // All three posts send this same body, so only whether a story currently holds the upload can
    // change the answer: 200, 409, then 200 after the delete.
    const Json body = {{"media", {{"type", "img"}, {"url", url}}}};
    const test::ProgramAnswer first = call("POST", "/biz/stories", alice, body);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(call("POST", "/biz/stories", alice, body).status, 409) << "the same upload again";
    // Once its story is deleted the upload is free again.
    ASSERT_EQ(call("DELETE", "/biz/stories/" + QString::fromStdString(first.body.value("id", "")), alice).status, 200);
    EXPECT_EQ(call("POST", "/biz/stories", alice, body).status, 200);
}

// The lambdas keep references to data and now, so both must outlive the book; callers declare them
// first. A test moves time by assigning now.
StoryBook::Env bookEnv(Json& data, qint64& now) {
    StoryBook::Env env;
    env.friends = [](const QString&, const QString&) { return true; };
    // No friends are listed, so a feed here holds the reader's own stories only.
    env.friendIDs = [](const QString&) { return QStringList(); };
    env.blacklisted = [](const QString&, const QString&) { return false; };
    env.ownUpload = [](const QString&, const QString&) { return true; };
    env.now = [&now] { return now; };
    env.nameOf = [](const QString& u) { return u; };
    // Indexing creates a missing kind or key, so the first edit of a record also makes it.
    env.edit = [&data](const char* kind, const std::string& key) -> Json& { return data[kind][key]; };
    env.erase = [&data](const char* kind, const std::string& key) {
        // The check comes first because indexing would add a missing kind as null, and erasing a
        // key from null throws.
        if (data.contains(kind) && data[kind].is_object()) data[kind].erase(key);
    };
    env.origin = [] { return QStringLiteral("http://127.0.0.1"); };
    return env;
}

TEST(StoryBoundsBookTest, AUserPostsAtMostSoManyADay) {
    Json data = Json::object();
    qint64 now = 1'000'000'000;
    backend::StoryBook book(data, bookEnv(data, now));
    // Each call passes a different n, giving a different URL, so a refusal comes from the day's
    // count and not from a reused upload.
    const auto post = [&](const char* user, int n) {
        return book.publish(user, {{"media", {{"type", "img"}, {"url", "own-" + std::to_string(n)}}}}).status;
    };
    for (int i = 0; i < StoryBook::kMaxPerDay; ++i) {
        now += 1000;
        ASSERT_EQ(post("alice", i), 200) << i;
    }
    EXPECT_EQ(post("alice", 1000), 429) << "one over the day's count";
    EXPECT_EQ(post("bob", 1001), 200) << "per user";
    // The loop left now at start + 1000 * kMaxPerDay, and the first story was posted at start +
    // 1000. This step lands exactly kLifeMs after that first story, while the second has a second
    // left. One place is free, so the next post passes and the one after it is refused.
    now += StoryBook::kLifeMs - 1000 * (StoryBook::kMaxPerDay - 1);
    EXPECT_EQ(post("alice", 1002), 200) << "the first of the day has aged out";
    EXPECT_EQ(post("alice", 1003), 429);
}

TEST(StoryBoundsBookTest, ExpiredStoriesAreDeletedWithTheirViewsAndComments) {
    for (const int count : {3, StoryBook::kEraseOneByOne + 5}) {  // one by one, and in one pass
        SCOPED_TRACE(count);
        Json data = Json::object();
        qint64 now = 1'000'000'000;
        backend::StoryBook book(data, bookEnv(data, now));
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            // Spreading the posts over 40 users keeps the larger count clear of the daily limit:
            // stories 0 and 40 both belong to u0.
            const std::string user = "u" + std::to_string(i % 40);
            const auto posted = book.publish(QString::fromStdString(user),
                                             {{"media", {{"type", "img"}, {"url", "own-" + std::to_string(i)}}}});
            ASSERT_EQ(posted.status, 200) << posted.body.dump();
            ids.push_back(posted.body.value("id", ""));
            // Leaves a view record per story, so the empty storyViews checked below shows a real
            // deletion.
            ASSERT_EQ(book.view("viewer", QString::fromStdString(ids.back()), Json::object()).status, 200);
        }
        now += 3600'000;
        const auto late = book.publish("late", {{"media", {{"type", "img"}, {"url", "own-late"}}}});
        ASSERT_EQ(late.status, 200);
        EXPECT_EQ(book.expire(now), 0);
        // Brings now to exactly kLifeMs after the first batch, which was all posted at one
        // instant. A story therefore expires on reaching its time, not after it, and the late one
        // still has an hour.
        now += StoryBook::kLifeMs - 3600'000;
        EXPECT_EQ(book.expire(now), count);
        EXPECT_EQ(book.storyCount(), 1) << "only the later story is left";
        EXPECT_EQ(data["storyViews"].size(), 0u);
        for (const std::string& id : ids) EXPECT_EQ(book.story("viewer", QString::fromStdString(id)).status, 404);
        EXPECT_EQ(book.story("viewer", QString::fromStdString(late.body.value("id", ""))).status, 200);
        EXPECT_EQ(book.feed("late").body["mine"].size(), 1u);
    }
}

// On the program's own timer: a story a day old is gone from the data and
// the store, and its upload goes with the next hourly sweep.
TEST(StoryBoundsServerTest, TheServerDeletesExpiredStoriesAndThenTheirUploads) {
    // Declared before the server, so it is in place when the server is built and outlives it.
    ScopedFakeClock time;
    backend::LocalServer server;
    server.loadData();
    // The same key names the upload record and appears in the story's media URL, which is what
    // ties the two together.
    const std::string file(32, 'e');
    server.store.put(".files", file, {{"name", "moment-1.jpg"}, {"size", 10}, {"owner", "u1001"},
                                      {"at", time.clock.nowMs()}});
    const qint64 at = time.clock.nowMs();
    server.store.edit("stories", "st-old") = {
        {"id", "st-old"}, {"owner", "u1001"}, {"visibility", {{"mode", "public"}}}, {"at", at},
        {"expires", at + StoryBook::kLifeMs},
        {"media", {{"type", "img"}, {"url", "http://127.0.0.1:1/im-api/third/files/" + file + "/moment-1.jpg"}}}};
    server.store.commit();
    time.clock.advance(StoryBook::kLifeMs - 60'000);
    // Asks the database itself, so pending changes must be committed first. The reset ends the
    // read and lets the cached statement run from its start next time.
    const auto stored = [&] {
        auto& q = server.store.db().cached("SELECT 1 FROM stories WHERE id='st-old'");
        const bool there = q.step();
        q.reset();
        return there;
    };
    EXPECT_TRUE(stored()) << "still up";
    // The story expires 60 seconds into this step; two periods leave room for a timer run that
    // falls just before that.
    time.clock.advance(2 * StoryBook::kExpireEveryMs);
    server.store.commit();
    EXPECT_FALSE(stored()) << "expired: deleted";
    EXPECT_FALSE(server.store.db().cached("SELECT 1 FROM docs WHERE kind='stories' AND key='/st-old'").step())
        << "and gone from the store";
    server.store.db().cached("SELECT 1 FROM docs WHERE kind='stories' AND key='/st-old'").reset();
    time.clock.advance(3600'000);
    EXPECT_FALSE(server.store.record(".files", file)) << "its upload follows on the sweep";
}

}  // namespace
