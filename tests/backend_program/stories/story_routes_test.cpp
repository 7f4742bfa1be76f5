// The story and square routes on the fenk-backend program: the seeded demo
// stories (alice's excludes carol, carol's is on the square), the refusal
// table of rights and limits, a view counted once per viewer, and expiry on
// the book's own clock.
#include "backend_program/im_test_link.h"
#include "backend_program/program_calls.h"

#include "backend/program/local_server.h"
#include "backend/stories/story_book.h"
#include "backend/media/upload_sweep.h"
#include "engine/fake_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace fenk;

namespace {

// A value that is no array, an empty array or a first entry without an id all give "", so callers
// can test one thing: whether the id is empty. The entry itself must be an object, since value()
// throws on other JSON types.
std::string idOfFirst(const Json& list) {
    return list.is_array() && !list.empty() ? list[0].value("id", "") : std::string();
}

// Holds a fresh login of the three demo users for each test. In feeds and request bodies they go
// by id instead: alice is u1001, bob u1002 and carol u1003, which is how the expectations below
// name them.
class StoryRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
        carol = tokenOf("carol", "carol-demo-3");
    }
    // The token decides who owns the stored file, so a picture for alice's story must be uploaded
    // with alice's token. The returned URL is what a story's media must name.
    std::string upload(const QByteArray& token) {
        // One manager is made on the first call, shared by later ones and never deleted, so it is
        // not torn down among the static objects after the application has gone.
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=s.jpg")};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam->post(request, QByteArray("jpeg bytes"));
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        // With exceptions turned off by the last argument, a body that is no JSON becomes a
        // discarded value here instead of a throw from the parser.
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        // The body has been read out by now. deleteLater leaves the deletion to the event loop, as
        // Qt asks for replies, rather than destroying the object while it may still be handling
        // its own signals.
        reply->deleteLater();
        return j["data"]["url"].get<std::string>();
    }
    // The seeded story of alice as its owner sees it.
    std::string alicesStory() {
        // "mine" holds the asker's own stories and the first is taken as the seeded one, so tests
        // fetch this id before they post more stories as alice.
        const Json feed = call("GET", "/biz/stories", alice).body;
        return idOfFirst(feed["mine"]);
    }
    QByteArray alice, bob, carol;
};

// Carol is answered 404 and not 403 wherever she is excluded: a refusal of rights would tell her
// that the story exists. A 403 is kept for users who can see the story but may not do the thing
// asked.
TEST_F(StoryRoutesTest, SeededAudienceIsTheServersRule) {
    const std::string id = alicesStory();
    ASSERT_FALSE(id.empty());
    const QString path = "/biz/stories/" + QString::fromStdString(id);
    // bob, a friend, sees it in his feed and alone; carol, excluded, never does.
    const Json forBob = call("GET", "/biz/stories", bob).body;
    bool bobHas = false;
    // The flag starts false and is set only from alice's group, so a feed without that group fails
    // the check below just as a wrong story id does.
    for (const Json& g : forBob["friends"])
        if (g["user"] == "u1001") bobHas = idOfFirst(g["stories"]) == id;
    EXPECT_TRUE(bobHas) << forBob.dump();
    const Json forCarol = call("GET", "/biz/stories", carol).body;
    for (const Json& g : forCarol["friends"]) EXPECT_NE(g["user"], "u1001") << forCarol.dump();
    const Json seen = call("GET", path, bob).body;
    // The whole object is compared, not just its mode, so a "users" list sent along to bob would
    // fail here.
    EXPECT_EQ(seen["visibility"], Json({{"mode", "exclude"}})) << "the audience list stays alice's";
    EXPECT_EQ(seen["filter"], "warm");
    EXPECT_EQ(call("GET", path, carol).status, 404);
    EXPECT_EQ(call("POST", path + "/view", carol, Json::object()).status, 404);
    EXPECT_EQ(call("POST", path + "/comments", carol, {{"text", "hi"}}).status, 404);
    // The square story of carol shows to strangers through the square only.
    const Json square = call("GET", "/biz/stories/square?sort=fresh&limit=30", alice).body;
    // One item only: alice's own story has mode "exclude" and must not turn up in the square
    // beside carol's. The assertion has to stop the test, as the next line reads items[0].
    ASSERT_EQ(square["items"].size(), 1u) << square.dump();
    EXPECT_EQ(square["items"][0]["user"], "u1003");
    EXPECT_EQ(call("GET", "/biz/stories/square/user/u1003", bob).body["stories"].size(), 1u);
    // A square block hides it both ways.
    EXPECT_EQ(call("POST", "/biz/square/blocks", bob, {{"user", "u1003"}}).status, 200);
    // Carol's is the one story in the square, so blocking her leaves bob an empty feed. Once the
    // block is deleted below, the same request must give the one item again.
    EXPECT_TRUE(call("GET", "/biz/stories/square?limit=30", bob).body["items"].empty());
    EXPECT_EQ(call("GET", "/biz/square/blocks", bob).body["blocks"][0]["user"], "u1003");
    EXPECT_EQ(call("DELETE", "/biz/square/blocks/u1003", bob).status, 200);
    EXPECT_EQ(call("GET", "/biz/stories/square?limit=30", bob).body["items"].size(), 1u);
}

// A new story is announced at once to those who may see it, so their rings
// show it without waiting for a periodic refresh; an excluded friend hears nothing.
TEST_F(StoryRoutesTest, ANewStoryIsAnnouncedToItsAudienceOnly) {
    api::AuthApi auth(QStringLiteral("device-stories"));
    const api::AuthResult bobWho = test::await(auth.loginWith({"bob", "bob-demo-2", {}, {}}), test::kProgramDeadline);
    const api::AuthResult carolWho = test::await(auth.loginWith({"carol", "carol-demo-3", {}, {}}), test::kProgramDeadline);
    // Both links are opened before anything is posted, since the test counts the notices among the
    // frames each link has gathered.
    test::ImTestLink bobLink(backend.port(), bobWho), carolLink(backend.port(), carolWho);
    // The notice is itself JSON kept as a string, so it is searched as text. The pattern includes
    // the closing quote, which keeps a longer kind that merely starts with "story" from being
    // counted.
    const auto storyNotices = [](const test::ImTestLink& link) {
        int n = 0;
        for (const Json& f : link.frames)
            if (f.is_object() && f.value("notice", std::string()).find(R"("kind":"story")") != std::string::npos) ++n;
        return n;
    };
    const Json picture = {{"type", "img"}, {"url", upload(alice)}, {"w", 720}, {"h", 1280}};
    ASSERT_EQ(call("POST", "/biz/stories", alice, {{"media", picture}, {"visibility", {{"mode", "exclude"}, {"users", {"u1003"}}}}})
                  .status,
              200);
    EXPECT_TRUE(test::waitUntil([&] { return storyNotices(bobLink) == 1; }, test::kProgramDeadline));
    // A story for every friend: carol's first notice is this one.
    const Json again = {{"type", "img"}, {"url", upload(alice)}, {"w", 720}, {"h", 1280}};
    // No visibility is given, so the default audience, every friend, applies and carol is now
    // included.
    ASSERT_EQ(call("POST", "/biz/stories", alice, {{"media", again}}).status, 200);
    // Silence cannot be waited for, so the second story marks the point up to which carol should
    // have heard nothing. With both announced, bob stands at 2 and carol at 1; a notice of the
    // first story would have brought her to 2 as well.
    EXPECT_TRUE(test::waitUntil([&] { return storyNotices(carolLink) == 1 && storyNotices(bobLink) == 2; },
                                test::kProgramDeadline));
}

// Bob posts five views in all, three plain and two with a reaction, and they must fold into one
// viewer entry, one view and one like.
TEST_F(StoryRoutesTest, AViewCountsOncePerViewerAndOnlyTheOwnerSeesViewers) {
    const QString path = "/biz/stories/" + QString::fromStdString(alicesStory());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call("POST", path + "/view", bob, Json::object()).status, 200);
    // The reaction comes after plain views, so it has to be put on the entry bob already has.
    // Sending it a second time shows that a repeat adds no like.
    EXPECT_EQ(call("POST", path + "/view", bob, {{"reaction", "\u2764\uFE0F"}}).status, 200);
    EXPECT_EQ(call("POST", path + "/view", bob, {{"reaction", "\u2764\uFE0F"}}).status, 200);
    const Json viewers = call("GET", path + "/viewers", alice).body;
    ASSERT_EQ(viewers["viewers"].size(), 1u) << viewers.dump();
    EXPECT_EQ(viewers["viewers"][0]["user"], "u1002");
    EXPECT_EQ(viewers["viewers"][0]["reaction"], "\u2764\uFE0F");
    const Json story = call("GET", path, alice).body;
    EXPECT_EQ(story["views"], 1);
    EXPECT_EQ(story["likes"], 1) << "likes count distinct viewers";
    EXPECT_EQ(call("GET", path, bob).body["seen"], true);
    // Bob may see the story, so he gets 403 here, unlike a user outside the audience, who would
    // get 404.
    EXPECT_EQ(call("GET", path + "/viewers", bob).status, 403);
    // The owner's own view is no view.
    call("POST", path + "/view", alice, Json::object());
    EXPECT_EQ(call("GET", path, alice).body["views"], 1);
}

TEST_F(StoryRoutesTest, RefusalTable) {
    const std::string own = upload(alice);
    // A genuine upload on this same server, so the row that has alice post it can be refused only
    // for its owner, not for its address.
    const std::string bobs = upload(bob);
    const Json picture = {{"type", "img"}, {"url", own}, {"w", 720}, {"h", 1280}};
    // One more than the limit. The same array loses one entry after the table and is posted again
    // with 20, which must pass.
    Json overlays21 = Json::array();
    for (int i = 0; i < 21; ++i) overlays21.push_back({{"kind", "text"}, {"text", "x"}});
    const QString story = "/biz/stories/" + QString::fromStdString(alicesStory());
    // Made before the table because two later steps need its id: carol's refused deletion and
    // alice's allowed one.
    const std::string bobsComment = call("POST", story + "/comments", bob, {{"text", "nice"}}).body.value("id", "");
    ASSERT_FALSE(bobsComment.empty());
    // Bob's square is turned off for the row where he posts to it. That row uses his own upload,
    // so the switch is the only thing left to refuse.
    call("PUT", "/biz/square/me", bob, {{"enabled", false}});
    // The token chooses who is asking, and an empty one means nobody is logged in. A body written
    // {} is a null Json, which differs from the empty object that Json::object() gives.
    struct Case {
        const char* name;
        const char* method;
        QString path;
        QByteArray token;
        Json body;
        int status;
    };
    const std::vector<Case> cases = {
        {"no token", "GET", "/biz/stories", "", {}, 401},
        {"no media", "POST", "/biz/stories", alice, Json::object(), 400},
        {"media from elsewhere", "POST", "/biz/stories", alice,
         {{"media", {{"type", "img"}, {"url", "https://evil.example/a.jpg"}}}}, 400},
        {"someone else's upload", "POST", "/biz/stories", alice, {{"media", {{"type", "img"}, {"url", bobs}}}}, 400},
        {"an unknown filter", "POST", "/biz/stories", alice, {{"media", picture}, {"filter", "sepia"}}, 400},
        {"21 overlays", "POST", "/biz/stories", alice, {{"media", picture}, {"overlays", overlays21}}, 400},
        {"include naming nobody", "POST", "/biz/stories", alice,
         {{"media", picture}, {"visibility", {{"mode", "include"}}}}, 400},
        {"exclude naming a stranger", "POST", "/biz/stories", alice,
         {{"media", picture}, {"visibility", {{"mode", "exclude"}, {"users", {"u9999"}}}}}, 400},
        {"square while the square is off", "POST", "/biz/stories", bob,
         {{"media", {{"type", "img"}, {"url", bobs}}}, {"visibility", {{"mode", "square"}}}}, 400},
        {"delete by another", "DELETE", story, bob, {}, 403},
        {"viewers by another", "GET", story + "/viewers", bob, {}, 403},
        {"empty comment", "POST", story + "/comments", bob, {{"text", "  "}}, 400},
        {"201-character comment", "POST", story + "/comments", bob, {{"text", std::string(201, 'c')}}, 400},
        {"a reaction that is no text", "POST", story + "/view", bob, {{"reaction", 5}}, 400},
        {"carol deletes bob's comment", "DELETE", story + "/comments/" + QString::fromStdString(bobsComment), carol,
         {}, 404},
        {"no such story", "GET", "/biz/stories/st404", bob, {}, 404},
        {"block oneself", "POST", "/biz/square/blocks", bob, {{"user", "u1002"}}, 400},
    };
    // The rows share one server and run in order, so a refusal must also change nothing: the story
    // and bob's comment have to outlive the refused deletions for the steps after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << a.body.dump();
    }
    // What is allowed at the edges: 20 overlays, 200 characters, the owner removing a comment.
    overlays21.erase(overlays21.begin());
    const auto posted = call("POST", "/biz/stories", alice, {{"media", picture}, {"overlays", overlays21}});
    EXPECT_EQ(posted.status, 200) << posted.body.dump();
    // The text is plain ASCII, so 200 characters are also 200 bytes; this edge does not show which
    // of the two is counted.
    EXPECT_EQ(call("POST", story + "/comments", bob, {{"text", std::string(200, 'c')}}).status, 200);
    // Alice did not write this comment but owns the story it stands under, which is enough to
    // remove it.
    EXPECT_EQ(call("DELETE", story + "/comments/" + QString::fromStdString(bobsComment), alice).status, 200);
    // Deleted: gone for everyone.
    EXPECT_EQ(call("DELETE", story, alice).status, 200);
    EXPECT_EQ(call("GET", story, bob).status, 404);
}

// Expiry on the book's own clock: a story is gone for all after 24 hours.
TEST(StoryBookTest, ExpiryAndAudienceRules) {
    // The book's storage in this test. The edit and erase hooks below write into the same object
    // that is handed to the book, and they hold it by reference, so it must outlive them.
    Json data = Json::object();
    qint64 now = 1'000'000;
    backend::StoryBook::Env env;
    // Everyone but "stranger" is a friend, including "blocked", so in the table below only the
    // blacklist can turn that viewer away.
    env.friends = [](const QString& a, const QString& b) { return a != "stranger" && b != "stranger"; };
    env.friendIDs = [](const QString&) { return QStringList(); };
    // True in one direction only, with alice first and "blocked" second, so the order in which the
    // book passes owner and viewer matters.
    env.blacklisted = [](const QString& a, const QString& b) { return a == "alice" && b == "blocked"; };
    // Ownership is spelled out in the address: "own:alice" belongs to alice and nobody else, which
    // is why the story published below uses that URL.
    env.ownUpload = [](const QString& url, const QString& user) { return url == "own:" + user; };
    // The clock is captured by reference, so assigning to now in the loop moves the book's time
    // without building a new book.
    env.now = [&now] { return now; };
    env.nameOf = [](const QString& u) { return u; };
    // The return type must be written out: without it the lambda would return a copy and the
    // book's changes would be lost. Indexing creates a missing kind or key as null, so a first
    // write needs no preparation.
    env.edit = [&data](const char* kind, const std::string& key) -> Json& { return data[kind][key]; };
    env.erase = [&data](const char* kind, const std::string& key) { data[kind].erase(key); };
    env.origin = [] { return QStringLiteral("http://127.0.0.1"); };
    backend::StoryBook book(data, env);
    const auto posted = book.publish("alice", {{"media", {{"type", "img"}, {"url", "own:alice"}}}});
    ASSERT_EQ(posted.status, 200) << posted.body.dump();
    // A story that was not stored becomes a null Json here, which the next assertion catches
    // before the table uses it.
    const Json stored = book.stored(QString::fromStdString(posted.body["id"].get<std::string>())).value_or(Json());
    ASSERT_TRUE(stored.is_object());
    struct Case {
        const char* name;
        qint64 at;
        const char* viewer;
        bool admitted;
    };
    // The life is a half-open span. Published at 1'000'000, the story is still admitted at
    // 1'000'000 + kLifeMs - 1, the last millisecond, and refused at exactly 1'000'000 + kLifeMs,
    // for its owner too.
    const Case cases[] = {
        {"owner", 1'000'000, "alice", true},     {"friend", 1'000'000, "bob", true},
        {"stranger", 1'000'000, "stranger", false}, {"blacklisted", 1'000'000, "blocked", false},
        {"a minute before expiry", 1'000'000 + backend::StoryBook::kLifeMs - 1, "bob", true},
        {"expired", 1'000'000 + backend::StoryBook::kLifeMs, "bob", false},
        {"expired for its owner too", 1'000'000 + backend::StoryBook::kLifeMs, "alice", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = c.at;
        EXPECT_EQ(book.admits(stored, c.viewer), c.admitted);
    }
    // This relies on the loop having left now at its last row, the moment of expiry. Bob was
    // admitted before then, so the 404 comes from the time and not from his rights.
    EXPECT_EQ(book.story("bob", QString::fromStdString(stored["id"])).status, 404);
}

// The back end comes back on another port after a restart (run.sh asks for any
// free one): the seeded demo picture and an uploaded story picture must still
// load, at addresses on the new origin.
TEST_F(StoryRoutesTest, MediaAddressesFollowTheServerAcrossARestart) {
    const std::string uploaded = upload(alice);
    ASSERT_EQ(call("POST", "/biz/stories", alice, {{"media", {{"type", "img"}, {"url", uploaded}}}}).status, 200);
    // Collects addresses from two places, the asker's own stories and carol's square page. A story
    // without a url adds an empty string, so it still counts towards the expected number.
    const auto mediaOf = [&](const QByteArray& token) {
        QStringList urls;
        const Json feed = call("GET", "/biz/stories", token).body;
        for (const Json& s : feed["mine"]) urls << QString::fromStdString(s["media"].value("url", ""));
        const Json square = call("GET", "/biz/stories/square/user/u1003", token).body;
        for (const Json& s : square["stories"]) urls << QString::fromStdString(s["media"].value("url", ""));
        return urls;
    };
    // The first callback replaces alice's token with one from a new login, and the second uses
    // that token for its requests, so the login has to come first.
    acrossARestart([&] { alice = tokenOf("alice", "alice-demo-1"); }, [&] {
        // An ASSERT inside this lambda returns from the lambda only, which is enough to keep a
        // wrong count from reaching the check of the addresses.
        const QStringList urls = mediaOf(alice);
        // alice's seeded story and her upload, then carol's seeded square story.
        ASSERT_EQ(urls.size(), 3) << urls.join(' ').toStdString();
        expectServedHere(urls, alice);
    });
}

// A story video is at most 100 MiB, counted from the stored upload (the file
// store itself takes chat videos up to its own, larger, limit).
TEST(StoryBookTest, AStoryVideoOver100MiBIsRefused) {
    Json data = Json::object();
    backend::StoryBook::Env env;
    env.friends = [](const QString&, const QString&) { return true; };
    env.friendIDs = [](const QString&) { return QStringList(); };
    env.blacklisted = [](const QString&, const QString&) { return false; };
    env.ownUpload = [](const QString&, const QString&) { return true; };
    // The URL doubles as the file size: "104857600" is an upload of 100 MiB. Sizes can thus be
    // tested without storing any such file.
    env.uploadBytes = [](const QString& url) { return url.toLongLong(); };
    env.now = [] { return qint64(1'000'000); };
    env.nameOf = [](const QString& u) { return u; };
    env.edit = [&data](const char* kind, const std::string& key) -> Json& { return data[kind][key]; };
    env.erase = [&data](const char* kind, const std::string& key) { data[kind].erase(key); };
    env.origin = [] { return QStringLiteral("http://127.0.0.1"); };
    backend::StoryBook book(data, env);
    struct Case {
        const char* type;
        qint64 bytes;
        int status;
    };
    constexpr qint64 kMiB = 1024 * 1024;
    // The limit itself passes: 104857600 bytes give 200 and 104857601 give 400. The picture of 101
    // MiB passes as well, which shows that the limit belongs to videos and not to story media in
    // general.
    for (const Case c : {Case{"video", 100 * kMiB, 200}, Case{"video", 101 * kMiB, 400},
                         Case{"video", 100 * kMiB + 1, 400}, Case{"img", 101 * kMiB, 200}}) {
        const auto posted = book.publish("alice", {{"media", {{"type", c.type}, {"url", std::to_string(c.bytes)}}}});
        EXPECT_EQ(posted.status, c.status) << c.type << " of " << c.bytes << " bytes: " << posted.body.dump();
    }
}

// The stories row's "following" feed holds followed users' square stories as
// well as friends': carol, a stranger to alice, shows once alice follows her.
TEST(StoryBookTest, TheFollowingFeedHoldsFollowedUsers) {
    Json data = Json::object();
    // Read through a reference by the follows hook, so the test can start the following halfway
    // without touching the book or the story.
    bool following = false;
    backend::StoryBook::Env env;
    // Nobody is a friend of anybody here, so following is the only thing that can bring carol into
    // the feed.
    env.friends = [](const QString&, const QString&) { return false; };
    // Following has a direction: the follower comes first and the followed user second. Swapped
    // arguments would answer false and leave the feed empty.
    env.follows = [&following](const QString& me, const QString& user) {
        return following && me == "alice" && user == "carol";
    };
    env.friendIDs = [](const QString&) { return QStringList(); };
    env.blacklisted = [](const QString&, const QString&) { return false; };
    env.ownUpload = [](const QString&, const QString&) { return true; };
    env.uploadBytes = [](const QString&) { return qint64(1000); };
    env.now = [] { return qint64(1'000'000); };
    env.nameOf = [](const QString& u) { return u; };
    env.edit = [&data](const char* kind, const std::string& key) -> Json& { return data[kind][key]; };
    env.erase = [&data](const char* kind, const std::string& key) { data[kind].erase(key); };
    env.origin = [] { return QStringLiteral("http://127.0.0.1"); };
    backend::StoryBook book(data, env);
    const auto posted =
        book.publish("carol", {{"media", {{"type", "img"}, {"url", "1"}}}, {"visibility", {{"mode", "square"}}}});
    ASSERT_EQ(posted.status, 200) << posted.body.dump();
    // The last argument picks the feed: true keeps only authors the viewer is connected to, false
    // gives the whole square. The second call proves that the story is there and was merely
    // filtered out of the first.
    EXPECT_TRUE(book.squareFeed("alice", 30, true).body["items"].empty()) << "neither friend nor followed";
    EXPECT_EQ(book.squareFeed("alice", 30, false).body["items"].size(), 1u) << "the plain square feed";
    // The story was published before this changed, so the feed must ask about following at each
    // request rather than settle it when a story is posted.
    following = true;
    const Json items = book.squareFeed("alice", 30, true).body["items"];
    ASSERT_EQ(items.size(), 1u) << items.dump();
    EXPECT_EQ(items[0]["user"], "carol");
}

// Uploads of stories and moments that nothing names are removed a day after
// they came in, on the server's hourly sweep; named ones, young ones and chat
// files stay.
TEST(UploadSweepTest, UnnamedStoryUploadsGoAfterADay) {
    // Declared before the server so that the fake time is in place when the server is built and,
    // as locals are destroyed in reverse order, is still there when the server goes.
    ScopedFakeClock time;
    backend::LocalServer server;
    server.loadData();
    const qint64 start = time.clock.nowMs();
    // Writes only the record of an upload, with the arrival time given by the caller, so a file of
    // any age can be set up without sending one.
    const auto file = [&](const std::string& id, const char* name, qint64 at) {
        server.store.put(".files", id, {{"name", name}, {"size", 10}, {"owner", "u1001"}, {"at", at}});
    };
    const std::string used(32, 'a'), left(32, 'b'), chat(32, 'c'), young(32, 'd');
    file(used, "moment-1.jpg", start);
    file(left, "moment-2.webm", start);
    file(chat, "photo.jpg", start);
    // The story outlasts the test, expiring after three days while the clock moves 25 hours, so
    // its picture stays named throughout. The address has an origin of its own, so the sweep has
    // to recognise the file by its id and not by the server's address.
    server.store.edit("stories", "s1") = {{"id", "s1"}, {"owner", "u1001"}, {"at", start}, {"expires", start + 3 * 24 * 3600'000LL},
                                          {"media", {{"url", "http://127.0.0.1:1/im-api/third/files/" + used + "/moment-1.jpg"}}}};
    time.clock.advance(20LL * 3600 * 1000);
    // Added at hour 20, so it is 5 hours old at the last check, when the first three files are 25
    // hours old. Like the removed file it is named by nothing; only its age keeps it.
    file(young, "moment-3.jpg", time.clock.nowMs());
    EXPECT_TRUE(server.store.record(".files", left)) << "not yet a day old at the 20th sweep";
    time.clock.advance(5LL * 3600 * 1000);
    EXPECT_FALSE(server.store.record(".files", left)) << "named by nothing after a day";
    EXPECT_TRUE(server.store.record(".files", used)) << "a story names it";
    EXPECT_TRUE(server.store.record(".files", chat)) << "not a story or moment upload";
    EXPECT_TRUE(server.store.record(".files", young));

    QSet<QString> ids;
    // The joined pieces put an id in the middle of a longer text, inside an array, next to a
    // nested object holding a number. The search must find ids at any such place and pass over
    // values that are not strings.
    backend::upload_sweep::collectFileIds(Json::parse(R"({"a":["x /im-api/third/files/)" + young +
                                                      R"(/n.jpg y"],"b":{"c":5}})"),
                                          ids);
    EXPECT_EQ(ids, QSet<QString>{QString::fromStdString(young)});
}

}  // namespace

namespace {

// Reports of stories and their comments: only what the reporter can see,
// never one's own, and a comment's author and text are the server's, not
// what the report claims.
TEST_F(StoryRoutesTest, StoryReportsAreChecked) {
    const std::string id = alicesStory();
    const QString story = QString::fromStdString(id);
    const std::string bobsComment =
        call("POST", "/biz/stories/" + story + "/comments", bob, {{"text", "nice"}}).body.value("id", "");
    ASSERT_FALSE(bobsComment.empty());
    // A comment is addressed as the story's id, a slash and the comment's id, since comments are
    // looked up within their story.
    const std::string commentTarget = id + "/" + bobsComment;
    struct Case {
        const char* name;
        QByteArray token;
        Json body;
        int status;
    };
    // Someone who cannot see the target gets 404, the same as for an id that does not exist, while
    // reporting one's own gets 400. Alice's report with a false sender and summary is still
    // accepted: the claims are replaced, not refused.
    const std::vector<Case> cases = {
        {"a friend reports the story", bob, {{"type", "story"}, {"targetID", id}, {"reason", "spam"}}, 200},
        {"the owner reports her own", alice, {{"type", "story"}, {"targetID", id}, {"reason", "spam"}}, 400},
        {"excluded carol cannot see it", carol, {{"type", "story"}, {"targetID", id}, {"reason", "spam"}}, 404},
        {"no such story", bob, {{"type", "story"}, {"targetID", "st999999"}, {"reason", "spam"}}, 404},
        {"the owner reports bob's comment", alice,
         {{"type", "story_comment"}, {"targetID", commentTarget}, {"senderID", "u1003"}, {"summary", "forged"},
          {"reason", "abuse"}}, 200},
        {"bob reports his own comment", bob,
         {{"type", "story_comment"}, {"targetID", commentTarget}, {"reason", "abuse"}}, 400},
        {"carol cannot see the story", carol,
         {{"type", "story_comment"}, {"targetID", commentTarget}, {"reason", "abuse"}}, 404},
        {"no such comment", alice,
         {{"type", "story_comment"}, {"targetID", id + "/sc0"}, {"reason", "abuse"}}, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call("POST", "/biz/reports", c.token, c.body).status, c.status);
    }
    // What is kept names the comment's real author and text, not the claim.
    Json data = Json::object();
    // The route above shows only a status, so what would be kept is checked on a separate book,
    // called directly with a report object the test can look at afterwards.
    backend::StoryBook::Env env;
    env.friends = [](const QString&, const QString&) { return true; };
    env.friendIDs = [](const QString&) { return QStringList(); };
    env.blacklisted = [](const QString&, const QString&) { return false; };
    env.ownUpload = [](const QString&, const QString&) { return true; };
    env.now = [] { return qint64(1'000'000); };
    env.nameOf = [](const QString& u) { return u; };
    env.edit = [&data](const char* kind, const std::string& key) -> Json& { return data[kind][key]; };
    env.erase = [&data](const char* kind, const std::string& key) { data[kind].erase(key); };
    env.origin = [] { return QStringLiteral("http://127.0.0.1"); };
    backend::StoryBook book(data, env);
    const auto posted = book.publish("alice", {{"media", {{"type", "img"}, {"url", "own"}}}});
    const QString sid = QString::fromStdString(posted.body.value("id", ""));
    const auto said = book.addComment("bob", sid, {{"text", "nice"}});
    // Passed to checkReport and rewritten there in place. It starts with a false author and text
    // so that leaving either untouched would show.
    Json kept = {{"senderID", "u1003"}, {"summary", "forged"}};
    const std::string target = sid.toStdString() + "/" + said.body.value("id", "");
    EXPECT_EQ(book.checkReport("alice", "story_comment", target, kept).status, 200);
    // Comparing the whole object checks both replaced fields and also that nothing else was added
    // to the report.
    EXPECT_EQ(kept, (Json{{"senderID", "bob"}, {"summary", "nice"}}));
}

}  // namespace
