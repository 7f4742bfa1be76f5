// Channel posts on the fenk-backend program: counters only for subscribers and
// only for real posts, views as a per-user high-water mark, one reaction per
// user from the ten, comments with their limits, server-built quote chains
// and delete/ban rights, and scheduled posts that re-check their author.
#include "backend_program/im_test_link.h"

#include "backend/channels/channel_schedule_book.h"

using namespace fenk;
using test::ProgramAnswer;

namespace {

// Every test here starts from the same channel: alice owns it, bob is a subscribed admin, comments
// are on, and carol is signed in but outside. Tests that need carol as a subscriber must subscribe
// her themselves.
class ChannelPostRoutesTest : public test::ProgramRoutesTest {
protected:
    // The client is a local, so the login has to finish before this returns; await blocks until
    // the task is done or the program deadline passes.
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-channel-posts"));
        auto task = auth.loginWith({user, password, {}, {}});
        return test::await(std::move(task), test::kProgramDeadline);
    }
    // The order matters: the channel's id is needed for the paths, and bob subscribes before he is
    // made an admin. A failed ASSERT here ends the set-up and the test framework then skips the
    // test body.
    void SetUp() override {
        alice = signIn("alice", "alice-demo-1");
        bob = signIn("bob", "bob-demo-2");
        carol = signIn("carol", "carol-demo-3");
        const ProgramAnswer made = call("POST", "/biz/channels", t(alice),
                                        {{"name", "Posts"}, {"username", "zolva_posts"}, {"public", true}});
        ASSERT_EQ(made.status, 200) << made.body.dump();
        id = QString::fromStdString(made.body.value("id", ""));
        c = "/biz/channels/" + id;
        ASSERT_EQ(call("POST", c + "/subscribe", t(bob)).status, 200);
        ASSERT_EQ(call("PUT", "/biz/groups/" + id + "/admins/" + bob.userID, t(alice), {{"title", ""}}).status, 200);
        ASSERT_EQ(call("PUT", c, t(alice), {{"comments", true}}).status, 200);
    }
    static QByteArray t(const api::AuthResult& who) { return who.imToken.toUtf8(); }
    // Posts n messages as alice; answers the seq of the last.
    qint64 postAsAlice(int n) {
        test::ImTestLink link(backend.port(), alice);
        qint64 seq = 0;
        for (int i = 0; i < n; ++i) {
            // The counter lives in the fixture, so a second call goes on where the first stopped:
            // four posts and then one give post-1 to post-4 and then post-5. Restarting at 1 would
            // repeat clientMsgIDs within one channel.
            const std::string mid = "post-" + std::to_string(++posted);
            Json answer = link.request(
                {{"type", "send"},
                 {"message",
                  {{"clientMsgID", mid}, {"sendID", alice.userID.toStdString()}, {"recvID", ""},
                   {"groupID", id.toStdString()}, {"sessionType", 3}, {"contentType", 101},
                   {"textElem", {{"content", mid}}}}}},
                ++frameID);
            // Each round overwrites the value, so the seq of the last post is what remains. A data
            // object without a seq gives 0, as does n = 0, so a test can check for a value above
            // 0.
            seq = answer["data"].value("seq", qint64(0));
        }
        return seq;
    }
    // Asks for a single seq and picks its entry out of the map, whose keys are seqs written as
    // text. The status is not checked here, so the caller must pass a subscriber and a real post;
    // otherwise the tests' value() calls have no object to read.
    Json stat(const api::AuthResult& who, qint64 seq) {
        return call("GET", c + "/stats?seqs=" + QString::number(seq), t(who)).body["stats"][std::to_string(seq)];
    }

    api::AuthResult alice, bob, carol;
    QString id, c;
    // Both counters are raised before they are used, so the first frame is 101 and the first post
    // is post-1.
    int frameID = 100, posted = 0;
};

TEST_F(ChannelPostRoutesTest, CountersAreForSubscribersAndRealPostsOnly) {
    const qint64 last = postAsAlice(3);
    ASSERT_GT(last, 0);
    QStringList hundredAndOne;
    for (int i = 0; i < 101; ++i) hundredAndOne << QString::number(last);
    // The remainder runs through 0, 1 and 2, so these 100 entries name just the three posts made
    // above: last, last - 1 and last - 2.
    QStringList hundredDistinctish;
    for (int i = 0; i < 100; ++i) hundredDistinctish << QString::number(last - i % 3);
    struct Case {
        const char* what;
        const api::AuthResult* who;
        QString query;
        int status;
    };
    // Repeats do not use up the limit: 101 copies of one seq pass, while a list of 101 different
    // ones is refused. An empty list is a valid question. One bad entry, such as the x in "1,x",
    // refuses the whole request.
    const Case cases[] = {
        {"an outsider of a public channel", &carol, QString::number(last), 403},
        {"a seq past the newest", &bob, QString::number(last + 1), 400},
        {"seq 0", &bob, "0", 400},
        {"a word", &bob, "1,x", 400},
        {"101 distinct seqs", &bob, [] { QStringList l; for (int i = 1; i <= 101; ++i) l << QString::number(i); return l.join(','); }(), 400},
        {"one seq repeated 101 times", &bob, hundredAndOne.join(','), 200},
        {"100 entries", &bob, hundredDistinctish.join(','), 200},
        {"nothing asked", &bob, "", 200},
    };
    for (const Case& k : cases)
        EXPECT_EQ(call("GET", c + "/stats?seqs=" + k.query, t(*k.who)).status, k.status) << k.what;
    // The answer is keyed by seq, so the 100 entries shrink to three results.
    const ProgramAnswer three = call("GET", c + "/stats?seqs=" + hundredDistinctish.join(','), t(bob));
    EXPECT_EQ(three.body["stats"].size(), 3u) << three.body.dump();
    EXPECT_EQ(call("GET", "/biz/channels/nope/stats?seqs=1", t(bob)).status, 404);
}

TEST_F(ChannelPostRoutesTest, ViewsAreAHighWaterMarkCountedOncePerUserAndPost) {
    const qint64 last = postAsAlice(4);
    // The four posts are expected to have consecutive seqs, so the first is three below the last:
    // with last = 9 they would be 6, 7, 8 and 9.
    const qint64 first = last - 3;
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    // carol saw the second post, then the fourth: every post up to it once.
    EXPECT_EQ(call("POST", c + "/views", t(carol), {{"seq", first + 1}}).status, 200);
    // Sending the same mark again must add nothing, otherwise the first two posts would end with
    // three views in the loop below.
    EXPECT_EQ(call("POST", c + "/views", t(carol), {{"seq", first + 1}}).status, 200);
    EXPECT_EQ(call("POST", c + "/views", t(carol), {{"seq", last}}).status, 200);
    EXPECT_EQ(call("POST", c + "/views", t(carol), {{"seq", first}}).status, 200) << "an older sighting is kept quietly";
    // bob reports far ahead of the newest post: held at the newest.
    EXPECT_EQ(call("POST", c + "/views", t(bob), {{"seq", last + 1000}}).body.value("seq", qint64(0)), last);
    // Carol's first mark counts posts one and two, her mark at last adds three and four, and her
    // repeated and older marks add nothing. Bob's mark, held at last, adds one view to each of the
    // four, which makes 2 everywhere. Alice reads the numbers without adding to them.
    for (qint64 seq = first; seq <= last; ++seq) EXPECT_EQ(stat(alice, seq).value("views", -1), 2) << seq;
    // The post arriving after bob's report was not seen by him.
    const qint64 fifth = postAsAlice(1);
    // If bob's last + 1000 had been kept as sent, this post would already count as seen by him.
    // The default of -1 makes a missing counter fail rather than pass as 0.
    EXPECT_EQ(stat(alice, fifth).value("views", -1), 0);

    struct Case {
        const char* what;
        Json body;
        int status;
    };
    // The seq has to be a positive JSON number. The text "5" is refused instead of being
    // converted, and a body that is an array is answered with 400 too.
    const Case refused[] = {{"no seq", Json::object(), 400}, {"seq 0", {{"seq", 0}}, 400},
                            {"a text seq", {{"seq", "5"}}, 400}, {"not an object", Json::array(), 400}};
    for (const Case& k : refused) EXPECT_EQ(call("POST", c + "/views", t(carol), k.body).status, k.status) << k.what;
    // Adding an x to the id gives a channel that does not exist, so a well-formed body still ends
    // in 404.
    const ProgramAnswer dave = call("POST", "/biz/channels/" + id + "x/views", t(carol), {{"seq", 1}});
    EXPECT_EQ(dave.status, 404);
}

TEST_F(ChannelPostRoutesTest, OneReactionPerUserFromTheTen) {
    const qint64 seq = postAsAlice(1);
    const QString r = c + "/posts/" + QString::number(seq) + "/reaction";
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    EXPECT_EQ(call("POST", r, t(carol), {{"emoji", "👍"}}).status, 200);
    EXPECT_EQ(call("POST", r, t(bob), {{"emoji", "👍"}}).status, 200);
    // A second reaction by the same user replaces the first one. The thumb falls from 2 to 1 and
    // the heart appears with 1, so the total stays at two for two users.
    const ProgramAnswer changed = call("POST", r, t(carol), {{"emoji", "❤️"}});
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body["reactions"], Json({{"👍", 1}, {"❤️", 1}})) << "carol's thumb moved to the heart";
    EXPECT_EQ(changed.body.value("mine", ""), "❤️");
    // An empty emoji takes the user's reaction back. The heart's count reaches zero and its key
    // has to vanish from the map, since the comparison is with the whole object.
    const ProgramAnswer cleared = call("POST", r, t(carol), {{"emoji", ""}});
    EXPECT_EQ(cleared.body["reactions"], Json({{"👍", 1}}));
    // The default "x" differs from the expected empty text, so a missing field would fail here.
    EXPECT_EQ(cleared.body.value("mine", "x"), "");
    // The field depends on who asks: bob still sees his own thumb after carol has changed and
    // cleared hers.
    EXPECT_EQ(stat(bob, seq).value("mine", ""), "👍");

    struct Case {
        const char* what;
        const api::AuthResult* who;
        QString path;
        Json body;
        int status;
    };
    // Emoji are compared exactly: the bare heart lacks the variation selector that the accepted
    // one carries, so it is refused. The last row uses seq + 1, which has no post because just one
    // was made, and gets 404 rather than 400.
    const Case cases[] = {
        {"an emoji outside the ten", &bob, r, {{"emoji", "🦄"}}, 400},
        {"a heart without its selector", &bob, r, {{"emoji", "❤"}}, 400},
        {"no emoji", &bob, r, Json::object(), 400},
        {"a post that is not there", &bob, c + "/posts/" + QString::number(seq + 1) + "/reaction", {{"emoji", "👍"}}, 404},
    };
    for (const Case& k : cases) EXPECT_EQ(call("POST", k.path, t(*k.who), k.body).status, k.status) << k.what;
    // Going private is tried while interactions are still on. With the two switches in the other
    // order, the 200 expected next would be a 403 for a different reason.
    ASSERT_EQ(call("PUT", c, t(alice), {{"public", false}}).status, 200);
    EXPECT_EQ(call("POST", r, t(carol), {{"emoji", "👍"}}).status, 200) << "a subscriber of a private channel";
    // Interactions switched off: reactions are refused like comments.
    ASSERT_EQ(call("PUT", c, t(alice), {{"comments", false}}).status, 200);
    EXPECT_EQ(call("POST", r, t(carol), {{"emoji", "🔥"}}).status, 403);
}

TEST_F(ChannelPostRoutesTest, CommentsKeepTheirLimitsChainsAndRights) {
    // Two posts are made so that a comment under the earlier one can serve as a wrong reply target
    // for the later one.
    const qint64 seq = postAsAlice(2);
    const QString page = c + "/posts/" + QString::number(seq) + "/comments";
    const QString other = c + "/posts/" + QString::number(seq - 1) + "/comments";
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    const ProgramAnswer one = call("POST", page, t(carol), {{"text", "  first  "}});
    ASSERT_EQ(one.status, 200) << one.body.dump();
    EXPECT_EQ(one.body.value("text", ""), "first");
    const std::string oneID = one.body.value("id", "");
    // The three comments form a line: the third answers the second, which answers the first. The
    // client sends just the id it replies to and no quoted text.
    const ProgramAnswer two = call("POST", page, t(bob), {{"text", "second"}, {"replyTo", oneID}});
    const ProgramAnswer three = call("POST", page, t(alice), {{"text", "third"}, {"replyTo", two.body.value("id", "")}});
    ASSERT_EQ(three.status, 200);
    // The server builds the chain: the oldest quoted first.
    const Json& chain = three.body["chain"];
    // The chain holds the comments quoted and leaves out the new comment itself, so the third one
    // has two entries.
    ASSERT_EQ(chain.size(), 2u) << three.body.dump();
    EXPECT_EQ(chain[0].value("text", ""), "first");
    EXPECT_EQ(chain[1].value("text", ""), "second");
    const ProgramAnswer otherPost = call("POST", other, t(bob), {{"text", "elsewhere"}});
    ASSERT_EQ(otherPost.status, 200);

    const std::string k1000(1000, 'k');
    // One of these emoji takes four bytes in UTF-8 and two units in UTF-16. A thousand of them are
    // 4000 bytes or 2000 units, so the 200 expected below holds only if the limit counts
    // characters.
    std::string emoji1000;
    for (int i = 0; i < 1000; ++i) emoji1000 += "😂";
    struct Case {
        const char* what;
        const api::AuthResult* who;
        Json body;
        int status;
    };
    // The two accepted rows leave two more comments under this post, and the list and counter
    // checks further down rely on that. A reply has to name a comment that exists under the same
    // post, so an id from the other post is refused with 400 just like an unknown one.
    const Case cases[] = {
        {"only spaces", &carol, {{"text", "   "}}, 400},
        {"1001 characters", &carol, {{"text", k1000 + "k"}}, 400},
        {"1000 characters", &carol, {{"text", k1000}}, 200},
        {"1000 emoji (2000 UTF-16 units)", &carol, {{"text", emoji1000}}, 200},
        {"a reply to another post's comment", &carol, {{"text", "x"}, {"replyTo", otherPost.body.value("id", "")}}, 400},
        {"a reply to no comment", &carol, {{"text", "x"}, {"replyTo", std::to_string(seq) + ".99"}}, 400},
        {"a text that is a number", &carol, {{"text", 5}}, 400},
    };
    for (const Case& k : cases) EXPECT_EQ(call("POST", page, t(*k.who), k.body).status, k.status) << k.what;

    // Delete: the author or an admin; a deleted comment stays in chains as deleted.
    const std::string twoID = two.body.value("id", "");
    // The second comment is bob's, so carol, a plain subscriber, may not delete it. She may delete
    // her own, and a repeat of that finds nothing and gets 404.
    EXPECT_EQ(call("DELETE", c + "/comments/" + QString::fromStdString(twoID), t(carol)).status, 403);
    EXPECT_EQ(call("DELETE", c + "/comments/" + QString::fromStdString(oneID), t(carol)).status, 200);
    EXPECT_EQ(call("DELETE", c + "/comments/" + QString::fromStdString(oneID), t(carol)).status, 404);
    EXPECT_EQ(call("DELETE", c + "/comments/" + QString::fromStdString(twoID), t(alice)).status, 200) << "an admin";
    EXPECT_EQ(call("POST", page, t(carol), {{"text", "x"}, {"replyTo", twoID}}).status, 400) << "a reply to a deleted one";
    const ProgramAnswer listed = call("GET", page, t(carol));
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body.value("open", false), true);
    EXPECT_EQ(listed.body.value("role", 0), 20);
    // Five comments were added here and two deleted, which leaves three. The list runs from newest
    // to oldest, so "third", the oldest left, is at index 2. The comment under the other post does
    // not show up.
    ASSERT_EQ(listed.body["comments"].size(), 3u) << "third and the two long ones";
    // This is a reference into listed.body, so listed must stay alive as long as third is used.
    const Json& third = listed.body["comments"][2];
    EXPECT_EQ(third.value("text", ""), "third");
    // The first quoted comment keeps its place in the chain but loses its text, so a reader can
    // tell that something was there. The default "x" on the next line makes a missing text field
    // fail.
    EXPECT_EQ(third["chain"][0].value("deleted", false), true);
    EXPECT_EQ(third["chain"][0].value("text", "x"), "");
    // The counter goes down with deletions and agrees with the length of the list: 5 - 2 = 3.
    EXPECT_EQ(stat(carol, seq).value("comments", 0), 3);
    EXPECT_EQ(stat(carol, seq)["latest"].size(), 3u);

    // Comment reactions: the ten only, while comments are on.
    const QString react = c + "/comments/" + QString::fromStdString(third.value("id", "")) + "/reaction";
    EXPECT_EQ(call("POST", react, t(carol), {{"emoji", "🎉"}}).body["reactions"], Json({{"🎉", 1}}));
    EXPECT_EQ(call("POST", react, t(carol), {{"emoji", "x"}}).status, 400);

    // Comments off: nothing listed, nothing added.
    ASSERT_EQ(call("PUT", c, t(bob), {{"comments", false}}).status, 200);
    // Bob, an admin, has just turned comments off. New comments and new comment reactions are
    // refused with 403, while reading the list still works and comes back empty instead of showing
    // the three from before.
    EXPECT_EQ(call("POST", page, t(carol), {{"text", "late"}}).status, 403);
    EXPECT_EQ(call("POST", react, t(carol), {{"emoji", "👍"}}).status, 403);
    EXPECT_TRUE(call("GET", page, t(carol)).body["comments"].empty());
}

TEST_F(ChannelPostRoutesTest, PagesOfFiftyGoBackByFloor) {
    const qint64 seq = postAsAlice(1);
    const QString page = c + "/posts/" + QString::number(seq) + "/comments";
    // The text of each comment is its number in the order of writing, so the checks below can read
    // positions straight from the texts.
    for (int i = 1; i <= 52; ++i) ASSERT_EQ(call("POST", page, t(bob), {{"text", std::to_string(i)}}).status, 200);
    const ProgramAnswer first = call("GET", page, t(bob));
    ASSERT_EQ(first.body["comments"].size(), 50u);
    EXPECT_EQ(first.body["comments"][0].value("text", ""), "52");
    // The page holds 52 down to 3, so index 49 is 52 - 49 = 3. Floors count from 1 in the order of
    // writing.
    const qint64 floor = first.body["comments"][49].value("floor", qint64(0));
    EXPECT_EQ(floor, 3);
    // The floor passed as "before" is itself left out, so before=3 gives comments 2 and 1. Passing
    // on the last floor of a page therefore neither repeats nor skips a comment.
    const ProgramAnswer rest = call("GET", page + "?before=" + QString::number(floor), t(bob));
    ASSERT_EQ(rest.body["comments"].size(), 2u);
    EXPECT_EQ(rest.body["comments"][1].value("text", ""), "1");
}

TEST_F(ChannelPostRoutesTest, BansReachOnlyLowerRoles) {
    const qint64 seq = postAsAlice(1);
    const QString page = c + "/posts/" + QString::number(seq) + "/comments";
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    struct Case {
        const char* what;
        const api::AuthResult* who;
        QString target;
        int status;
    };
    // The rows run in order and change state. A ban needs a role above the target's, so equal
    // roles and oneself are refused. Bob is banned in the row before he bans carol, which shows
    // that a comment ban stops his commenting but leaves his admin rights.
    const Case cases[] = {
        {"a subscriber bans an admin", &carol, bob.userID, 403},
        {"a subscriber bans a subscriber", &carol, carol.userID, 403},
        {"an admin bans itself", &bob, bob.userID, 403},
        {"an admin bans the owner", &bob, alice.userID, 403},
        {"an admin bans no such user", &bob, "u9999", 404},
        {"the owner bans an admin", &alice, bob.userID, 200},
        {"an admin bans a subscriber", &bob, carol.userID, 200},
    };
    for (const Case& k : cases)
        EXPECT_EQ(call("POST", c + "/comment-bans/" + k.target, t(*k.who)).status, k.status) << k.what;
    EXPECT_EQ(call("POST", page, t(carol), {{"text", "hi"}}).status, 403);
    EXPECT_EQ(call("POST", page, t(bob), {{"text", "hi"}}).status, 403) << "a banned admin";
    EXPECT_EQ(call("POST", page, t(alice), {{"text", "hi"}}).status, 200);
}

TEST_F(ChannelPostRoutesTest, ScheduledPostsAreForAdminsAndArrive) {
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    const QString s = c + "/scheduled";
    // Gives a UTC time with milliseconds, counted from the moment of the call. The table's times
    // are therefore fixed when the table is built, not when a row is sent.
    auto at = [](qint64 aheadMs) {
        return QDateTime::currentDateTimeUtc().addMSecs(aheadMs).toString(Qt::ISODateWithMs).toStdString();
    };
    const Json text = {{"content", "later"}};
    struct Case {
        const char* what;
        const api::AuthResult* who;
        Json body;
        int status;
    };
    // Each refused row differs from a valid request in one respect. The two years are 730 *
    // 86,400,000 = 63,072,000,000 ms, too large for a 32-bit int, hence the LL. The accepted post
    // is due in ten minutes, so it does not go out while the test lists and deletes it.
    const Case cases[] = {
        {"a subscriber", &carol, {{"at", at(60'000)}, {"contentType", 101}, {"content", text}}, 403},
        {"a time gone by", &bob, {{"at", at(-60'000)}, {"contentType", 101}, {"content", text}}, 400},
        {"two years ahead", &bob, {{"at", at(730LL * 86'400'000)}, {"contentType", 101}, {"content", text}}, 400},
        {"no time", &bob, {{"contentType", 101}, {"content", text}}, 400},
        {"a voice message", &bob, {{"at", at(60'000)}, {"contentType", 103}, {"content", text}}, 400},
        {"a blank text", &bob, {{"at", at(60'000)}, {"contentType", 101}, {"content", {{"content", "  "}}}}, 400},
        {"a picture without a url", &bob, {{"at", at(60'000)}, {"contentType", 102}, {"content", Json::object()}}, 400},
        {"an admin's text", &bob, {{"at", at(600'000)}, {"contentType", 101}, {"content", text}, {"pushText", "later"}}, 200},
    };
    for (const Case& k : cases) EXPECT_EQ(call("POST", s, t(*k.who), k.body).status, k.status) << k.what;
    EXPECT_EQ(call("GET", s, t(carol)).status, 403);
    // Of the eight requests one was accepted, so one entry is listed. Bob scheduled it, yet alice
    // sees it and may also delete it.
    const ProgramAnswer listed = call("GET", s, t(alice));
    ASSERT_EQ(listed.body["scheduled"].size(), 1u) << listed.body.dump();
    const QString sid = QString::fromStdString(listed.body["scheduled"][0].value("id", ""));
    EXPECT_EQ(call("DELETE", s + "/" + sid, t(carol)).status, 403);
    EXPECT_EQ(call("DELETE", s + "/" + sid, t(alice)).status, 200);
    EXPECT_EQ(call("DELETE", s + "/" + sid, t(alice)).status, 404);

    // A post due in a moment reaches the subscribers as alice's message.
    test::ImTestLink carolLink(backend.port(), carol);
    // Carol's link is opened before the post is scheduled. It is due in 300 ms, and a link opened
    // later could miss it.
    ASSERT_EQ(call("POST", s, t(alice), {{"at", at(300)}, {"contentType", 101}, {"content", {{"content", "on time"}}}}).status, 200);
    test::waitUntil([&] { return carolLink.heard("on time"); }, test::kProgramDeadline);
    EXPECT_TRUE(carolLink.heard("on time"));
    // Once sent, the post has left the list.
    EXPECT_TRUE(call("GET", s, t(alice)).body["scheduled"].empty());
}

// The book's clock is injected: a post goes out at its time, not a tick
// before, and one whose author lost the admin role meanwhile fails.
TEST(ChannelScheduleBookTest, DuePostsGoOutAndDemotedAuthorsFail) {
    Json data = Json::object();
    // The book reads this variable through the clock callback, so the test moves time by changing
    // it and does not have to wait.
    qint64 now = 5'000'000;
    QMap<QString, int> roles{{"alice", 100}, {"bob", 60}};
    QStringList sent;
    // The send callback records the group and text instead of posting. The role callback looks
    // into the map when it is called, so a role changed after add() is seen by sendDue(). The book
    // works on data and the captured locals, which are declared first so that they outlive it.
    backend::ChannelScheduleBook book(
        data, [&] { return now; },
        [&](const QString& group, const Json& e) {
            sent << group + ":" + QString::fromStdString(e["content"]["content"].get<std::string>());
            return QString();
        },
        [&](const QString&, const QString& user) { return roles.value(user); }, [](const QString&) {});
    // add() answers with a Json entry when it takes the post and with a QString when it refuses.
    // The third call is refused because its time is five seconds in the past.
    ASSERT_TRUE(std::holds_alternative<Json>(book.add("g1", "alice", now + 1000, 101, {{"content", "a"}}, "a")));
    ASSERT_TRUE(std::holds_alternative<Json>(book.add("g1", "bob", now + 1000, 101, {{"content", "b"}}, "b")));
    EXPECT_TRUE(std::holds_alternative<QString>(book.add("g1", "bob", now - 5000, 101, {{"content", "c"}}, "")));
    // Both posts are due at 5,001,000. This brings the clock to 5,000,999, one millisecond short,
    // so nothing may go out yet.
    now += 999;
    EXPECT_EQ(book.sendDue(), 0);
    // Bob was an admin when add() took his post and drops to 20 before it is due. This checks that
    // the role is asked for again at sending time.
    roles["bob"] = 20;
    now += 1;
    // Both posts are due now, but the result counts just the one that went out.
    EXPECT_EQ(book.sendDue(), 1);
    EXPECT_EQ(sent, QStringList{"g1:a"});
    // Alice's post was removed when it was sent, while bob's stays in the list marked as failed.
    // It no longer counts as waiting, so it does not keep the book busy.
    const Json left = book.list("g1");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["status"], "failed");
    EXPECT_FALSE(book.anyWaiting());
    EXPECT_EQ(book.sendDue(), 0) << "a failed post is not retried";
}

}  // namespace

// These routes commit only the rows they touch: what each acknowledged is
// still there after the program is killed and started again.
TEST_F(ChannelPostRoutesTest, WhatEachWriteAcknowledgedSurvivesAKill) {
    const qint64 seq = postAsAlice(2);
    const QString post = c + "/posts/" + QString::number(seq);
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    ASSERT_EQ(call("POST", c + "/views", t(carol), {{"seq", seq}}).status, 200);
    ASSERT_EQ(call("POST", post + "/reaction", t(carol), {{"emoji", "👍"}}).status, 200);
    const ProgramAnswer kept = call("POST", post + "/comments", t(carol), {{"text", "kept"}});
    const ProgramAnswer gone = call("POST", post + "/comments", t(bob), {{"text", "gone"}});
    ASSERT_EQ(kept.status, 200);
    ASSERT_EQ(gone.status, 200);
    const QString keptID = QString::fromStdString(kept.body.value("id", ""));
    ASSERT_EQ(call("POST", c + "/comments/" + keptID + "/reaction", t(bob), {{"emoji", "🔥"}}).status, 200);
    ASSERT_EQ(call("DELETE", c + "/comments/" + QString::fromStdString(gone.body.value("id", "")), t(bob)).status, 200);
    // The ban comes after carol's comment because she could not have written it otherwise.
    ASSERT_EQ(call("POST", c + "/comment-bans/" + carol.userID, t(alice)).status, 200);

    // The restart uses the same directory, so what is read afterwards comes from what was stored
    // there. The sign-ins from before the kill are used again, so they have to survive too.
    backend.kill();
    backend.start(dir.path());

    const Json after = stat(alice, seq);
    // Only carol reported a view, so the count is 1. The -1 default keeps a missing counter from
    // looking like a real one.
    EXPECT_EQ(after.value("views", -1), 1);
    EXPECT_EQ(after["reactions"], Json({{"👍", 1}}));
    EXPECT_EQ(after.value("comments", -1), 1) << "one added, one deleted";
    const Json page = call("GET", post + "/comments", t(alice)).body["comments"];
    ASSERT_EQ(page.size(), 1u) << page.dump();
    EXPECT_EQ(page[0].value("text", ""), "kept");
    EXPECT_EQ(page[0]["reactions"], Json({{"🔥", 1}}));
    EXPECT_EQ(call("POST", post + "/comments", t(carol), {{"text", "again"}}).status, 403) << "the ban held";
}
