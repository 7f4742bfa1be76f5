// The moments routes on the fenk-backend program: who sees which post (the
// seeded demo posts of alice, bob and carol), the refusal table of the limits
// and rights, the stable feed cursor, inbox notes and notices.
#include "backend_program/im_test_link.h"
#include "backend_program/program_calls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

using namespace fenk;
using fenk::test::await;

namespace {

// Gives the texts in the order the page answered them, so comparing whole lists checks the order
// too. A page without "posts" gives an empty list and a post without "text" gives an empty string;
// a page that is not a JSON object throws.
QStringList texts(const Json& page) {
    QStringList out;
    for (const Json& p : page.value("posts", Json::array())) out << QString::fromStdString(p.value("text", ""));
    return out;
}

// Signs the three demo accounts in before each test and keeps their tokens. upload() and post()
// are the two shortcuts on top of the base's call(): the first supplies media addresses this
// server accepts, the second makes a post that must succeed.
class MomentsRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
        carol = tokenOf("carol", "carol-demo-3");
    }
    // Uploads bytes to the program's own file store; the URL it answers.
    std::string upload(const QByteArray& token) {
        // Made on the first upload and shared by later ones. It is never deleted, so no destructor
        // runs for it while the program shuts down.
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=p.jpg")};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam->post(request, QByteArray("jpeg bytes"));
        // The network reply finishes asynchronously, so its body can be read only after this wait.
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        // The caller owns the reply. The body is already copied into j, so the deferred deletion
        // takes nothing the return still needs.
        reply->deleteLater();
        return j["data"]["url"].get<std::string>();
    }
    // Posts and hands back the stored post, whose "id" the tests build paths from. It uses EXPECT
    // because ASSERT returns without a value and cannot stand in a function that returns one;
    // after a refusal the test therefore goes on with the refusal's body.
    Json post(const QByteArray& token, const Json& body) {
        const auto a = call("POST", "/biz/moments", token, body);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }

    // Session tokens, not account ids. The restart test signs alice and bob in again and
    // overwrites theirs.
    QByteArray alice, bob, carol;
};

// Reads the same seeded posts as three viewers, then checks that the feed, the album page, the
// single post and the like all follow one visibility rule.
TEST_F(MomentsRoutesTest, SeededPostsShowOnlyAsTheirAuthorsAllow) {
    // alice: public hike, include-tag party (carol), private cake; carol: plant, exclude-bob party; bob: coffee.
    const QStringList forBob = texts(call("GET", "/biz/moments/feed", bob).body);
    const QStringList forCarol = texts(call("GET", "/biz/moments/feed", carol).body);
    const QStringList forAlice = texts(call("GET", "/biz/moments/feed", alice).body);
    // Of the six seeded posts bob gets three: the tag party does not include him, the cake is
    // private and carol's party post excludes him. The exact comparison also pins the order of the
    // feed.
    EXPECT_EQ(forBob, (QStringList{"Coffee number three. Deploy day.", "New plant in the office. Naming suggestions welcome.",
                                   "Weekend hike done. Legs gone, views worth it."}));
    EXPECT_TRUE(forCarol.contains("Planning the surprise party. Only for close friends!")) << "carol is in alice's tag";
    EXPECT_FALSE(forCarol.contains("Note to self: buy the cake."));
    EXPECT_TRUE(forAlice.contains("Note to self: buy the cake.")) << "the author sees her private post";
    EXPECT_TRUE(forAlice.contains("Not telling Bob yet: the party is on Friday."));
    // Three of her own, two of carol's and one of bob's: alice is the one viewer here to whom all
    // six are open.
    EXPECT_EQ(forAlice.size(), 6);

    // The same rule on the album page and on a single post, which a hidden post answers as missing.
    EXPECT_EQ(texts(call("GET", "/biz/moments/user/u1001", bob).body),
              QStringList{"Weekend hike done. Legs gone, views worth it."});
    // The id has to come from alice's own album, since bob's answers leave the post out.
    const Json alicesOwn = call("GET", "/biz/moments/user/u1001", alice).body;
    std::string hidden;
    for (const Json& p : alicesOwn["posts"])
        if (p["visibility"]["mode"] == "include") hidden = p["id"];
    // With an empty id the calls below would ask for a different path, and a 404 there would prove
    // nothing about visibility.
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(call("GET", "/biz/moments/" + QString::fromStdString(hidden), bob).status, 404);
    // A like is refused with the same 404 as a read. A 403 would tell bob that the post exists;
    // the refusal table expects 403 only on a post he can see.
    EXPECT_EQ(call("POST", "/biz/moments/" + QString::fromStdString(hidden) + "/like", bob, {{"on", true}}).status, 404);
    const Json seenByCarol = call("GET", "/biz/moments/" + QString::fromStdString(hidden), carol).body;
    // Comparing the whole object makes the check fail if the answer also carried the tags or
    // members alice chose.
    EXPECT_EQ(seenByCarol["visibility"], Json({{"mode", "include"}})) << "who else may see it stays alice's";
}

// Each row breaks one rule and names the status it must get. The accepted calls at the end sit on
// the edge of the same limits, so a limit moved by one in either direction shows up.
TEST_F(MomentsRoutesTest, RefusalTable) {
    // Uploaded to this server so that the picture rows are refused for their count or mix, not for
    // their address.
    const std::string own = upload(alice);
    const Json picture = {{"type", "img"}, {"url", own}};
    Json nine = Json::array();
    for (int i = 0; i < 9; ++i) nine.push_back(picture);
    Json ten = nine;
    ten.push_back(picture);
    // One more than the 50 allowed, each with its own id so the duplicate rule cannot be what
    // refuses them.
    Json manyTags = Json::array();
    for (int i = 0; i < 51; ++i) manyTags.push_back({{"id", "t" + std::to_string(i)}, {"name", "n"}});
    const QString longText(2001, 'x');
    // Posted without a visibility, and bob and carol can still reach it: the rows on it expect
    // 400, 403 or 413, not the 404 of a hidden post.
    const Json okPost = post(alice, {{"text", "refusal target"}});
    const QString target = "/biz/moments/" + QString::fromStdString(okPost["id"]);
    // Written by carol on alice's post, so bob is neither the comment's author nor the post's and
    // gets 403, while alice may remove it at the end.
    const Json carolsComment = call("POST", target + "/comments", carol, {{"text", "hi"}}).body;
    const QString carolComment = target + "/comments/" + QString::fromStdString(carolsComment["id"]);
    // One request and the status it must answer. In a row, {} as the body is a null Json, while
    // Json::object() is an object that merely lacks its fields.
    struct Case {
        const char* name;
        const char* method;
        QString path;
        QByteArray token;
        Json body;
        int status;
    };
    // Too long a text or comment and too many tags answer 413, yet ten pictures and a 13-character
    // tag name answer 400. The rows share one server and must change nothing: the target post and
    // carol's comment are still needed after the loop.
    const std::vector<Case> cases = {
        {"no token", "GET", "/biz/moments/feed", "", {}, 401},
        {"empty post", "POST", "/biz/moments", alice, {{"text", "   "}}, 400},
        {"2001 UTF-16 units", "POST", "/biz/moments", alice, {{"text", longText.toStdString()}}, 413},
        {"ten pictures", "POST", "/biz/moments", alice, {{"media", ten}}, 400},
        {"a video beside a picture", "POST", "/biz/moments", alice,
         {{"media", {picture, {{"type", "video"}, {"url", own}}}}}, 400},
        {"media from elsewhere", "POST", "/biz/moments", alice,
         {{"media", {{{"type", "img"}, {"url", "https://evil.example/x.jpg"}}}}}, 400},
        {"a poster from elsewhere", "POST", "/biz/moments", alice,
         {{"media", {{{"type", "video"}, {"url", own}, {"thumb", "http://127.0.0.2/x.jpg"}}}}}, 400},
        {"unknown mode", "POST", "/biz/moments", alice, {{"text", "x"}, {"visibility", {{"mode", "friends"}}}}, 400},
        {"include naming nobody", "POST", "/biz/moments", alice, {{"text", "x"}, {"visibility", {{"mode", "include"}}}}, 400},
        {"someone else's tag", "POST", "/biz/moments", bob,
         {{"text", "x"}, {"visibility", {{"mode", "include"}, {"tags", {"tclose"}}}}}, 400},
        {"mentions not ids", "POST", "/biz/moments", alice, {{"text", "x"}, {"mentions", {1, 2}}}, 400},
        {"delete by another", "DELETE", target, bob, {}, 403},
        {"like without on", "POST", target + "/like", bob, Json::object(), 400},
        {"empty comment", "POST", target + "/comments", bob, {{"text", " "}}, 400},
        {"301-unit comment", "POST", target + "/comments", bob, {{"text", std::string(301, 'c')}}, 413},
        {"reply to nobody", "POST", target + "/comments", bob, {{"text", "x"}, {"replyTo", "u404"}}, 400},
        {"bob deletes carol's comment on alice's post", "DELETE", carolComment, bob, {}, 403},
        {"no such post", "GET", "/biz/moments/m404", bob, {}, 404},
        {"bad cursor", "GET", "/biz/moments/feed?before=zzz", bob, {}, 400},
        {"51 tags", "PUT", "/biz/moments/tags", alice, {{"tags", manyTags}}, 413},
        {"a 13-character tag", "PUT", "/biz/moments/tags", alice,
         {{"tags", {{{"id", "t1"}, {"name", "abcdefghijklm"}, {"members", Json::array()}}}}}, 400},
        {"a duplicate tag id", "PUT", "/biz/moments/tags", alice,
         {{"tags", {{{"id", "t1"}, {"name", "a"}}, {{"id", "t1"}, {"name", "b"}}}}}, 400},
        {"bad range", "PUT", "/biz/moments/settings", alice, {{"range", "1y"}}, 400},
        {"a cover from elsewhere", "PUT", "/biz/moments/settings", alice, {{"cover", "https://evil.example/c.jpg"}}, 400},
        {"bad search type", "GET", "/biz/moments/notes/search?type=x&q=a", alice, {}, 400},
    };
    // EXPECT lets the remaining rows run after a failure, and the trace puts the row's name into
    // the message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << a.body.dump();
    }
    // What is allowed at the edges: nine pictures, one video, 2000 units, the post's author removing a comment.
    post(alice, {{"media", nine}});
    post(alice, {{"media", {{{"type", "video"}, {"url", own}, {"thumb", own}, {"dur", 3}}}}});
    post(alice, {{"text", QString(2000, 'x').toStdString()}});
    // The comment goes before the post it hangs on. Both 200s also show that bob's refused deletes
    // in the table removed nothing.
    EXPECT_EQ(call("DELETE", carolComment, alice).status, 200) << "the post's author removes any comment";
    EXPECT_EQ(call("DELETE", target, alice).status, 200);
}

// Reads one page, lets a post arrive, then reads on from the cursor. A page counted by offset
// would shift by one here and begin with b2 again.
TEST_F(MomentsRoutesTest, FeedCursorIsStableWhilePostsArrive) {
    for (int i = 0; i < 5; ++i) post(bob, {{"text", "b" + std::to_string(i)}});
    const Json first = call("GET", "/biz/moments/feed?limit=3", alice).body;
    // Stops here if there is no cursor, because the next request reads "next" as a string.
    ASSERT_TRUE(first["next"].is_string());
    EXPECT_EQ(texts(first), (QStringList{"b4", "b3", "b2"}));
    post(bob, {{"text", "newer"}});  // lands above the cursor, not inside the next page
    // The cursor is encoded because it travels inside a query string, where reserved characters
    // would change its meaning.
    const Json second = call("GET", "/biz/moments/feed?limit=3&before=" +
                                        QUrl::toPercentEncoding(QString::fromStdString(first["next"])), alice).body;
    // Five posts in pages of three leave b1 and b0, so the third place falls to the newest seeded
    // post alice may see.
    EXPECT_EQ(texts(second), (QStringList{"b1", "b0", "Not telling Bob yet: the party is on Friday."}));
}

TEST_F(MomentsRoutesTest, LikesAndCommentsReachTheAuthorsInboxAndNotice) {
    // Signs in through the API instead of tokenOf because the test link needs the whole sign-in
    // result, not just a token.
    api::AuthApi auth(QStringLiteral("device-moments"));
    const api::AuthResult who = await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), test::kProgramDeadline);
    // Connected before the like and the comment, so their notices find alice's link open.
    test::ImTestLink link(backend.port(), who);
    const Json mine = post(QByteArray(who.imToken.toUtf8()), {{"text", "like me"}});
    const QString path = "/biz/moments/" + QString::fromStdString(mine["id"]);
    ASSERT_EQ(call("POST", path + "/like", bob, {{"on", true}}).status, 200);
    ASSERT_EQ(call("POST", path + "/comments", carol, {{"text", "nice"}}).status, 200);
    // The answers to bob and carol do not show that alice's link has been told, so both notices
    // are waited for before the inbox is read.
    EXPECT_TRUE(test::waitUntil([&] { return link.heard("tavro.moments") && link.heard("reply"); }, test::kProgramDeadline));
    const QByteArray token = who.imToken.toUtf8();
    const Json badge = call("GET", "/biz/moments/badge", token).body;
    // One note for bob's like and one for carol's comment; alice's own post adds none.
    EXPECT_EQ(badge["unread"], 2);
    // A single note is asked for to show the order: the comment came after the like, so it has to
    // be the one returned.
    const Json inbox = call("GET", "/biz/moments/inbox?limit=1", token).body;
    ASSERT_EQ(inbox["notes"].size(), 1u);
    EXPECT_EQ(inbox["notes"][0]["kind"], "reply");
    EXPECT_EQ(inbox["notes"][0]["actor"], "u1003");
    EXPECT_EQ(call("POST", "/biz/moments/inbox/read", token).status, 200);
    // Marking as read covers the whole inbox, including the like's note that the one-note page did
    // not show.
    EXPECT_EQ(call("GET", "/biz/moments/badge", token).body["unread"], 0);
    // Unliking twice is harmless; the post answers with the change.
    const Json unliked = call("POST", path + "/like", bob, {{"on", false}}).body;
    EXPECT_TRUE(unliked["likes"].empty());
}

// Covers both directions: what alice keeps from bob on her side, and what bob chooses not to see
// on his.
TEST_F(MomentsRoutesTest, SettingsHideAndLimitWhatFriendsSee) {
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"hideFrom", {"u1002"}}}).status, 200);
    EXPECT_TRUE(texts(call("GET", "/biz/moments/user/u1001", bob).body).isEmpty());
    // This body leaves out "hideFrom", and bob sees alice's album again below: a PUT replaces the
    // settings as a whole, and a field left out returns to its default.
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"range", "3d"}}).status, 200);
    const QStringList recent = texts(call("GET", "/biz/moments/user/u1001", bob).body);
    EXPECT_EQ(recent, QStringList{"Weekend hike done. Legs gone, views worth it."}) << "two days old is within three";
    ASSERT_EQ(call("PUT", "/biz/moments/settings", bob, {{"hideThem", {"u1003"}}}).status, 200);
    const QStringList feed = texts(call("GET", "/biz/moments/feed", bob).body);
    EXPECT_FALSE(feed.contains("New plant in the office. Naming suggestions welcome."));
    const Json settings = call("GET", "/biz/moments/settings", bob).body;
    // The exact object pins the defaults of the fields bob never sent, and that no "cover" appears
    // while none is set.
    EXPECT_EQ(settings, Json({{"hideFrom", Json::array()}, {"hideThem", {"u1003"}}, {"range", ""}, {"strangerTen", false}}));
}

TEST_F(MomentsRoutesTest, MusicLibraryIsTheDemoMedia) {
    // The music library is the generated demo media's (feed_media_routes_test).
    EXPECT_TRUE(call("GET", "/biz/music", bob).body["tracks"].is_array());
    // Feed notes keep to their own lists: the friends' timeline shows moments only.
    const Json feed = call("GET", "/biz/moments/feed", alice).body;
    for (const Json& p : feed["posts"]) {
        EXPECT_FALSE(p.contains("note"));
    }
}

// Posts keep this server's files by path: after a restart on another port a
// moment's pictures, a video with its cover, a note's video and the album
// cover are all answered on the new origin and load from it.
TEST_F(MomentsRoutesTest, MediaAddressesFollowTheServerAcrossARestart) {
    const std::string picture = upload(alice), video = upload(alice), still = upload(alice), cover = upload(alice);
    const Json pictures = post(alice, {{"text", "two pictures"}, {"media", {{{"url", picture}}, {{"url", still}}}}});
    const Json clip = post(alice, {{"text", "a clip"}, {"media", {{{"type", "video"}, {"url", video}, {"thumb", still}}}}});
    // A note appears in the notes' video listing and not in the friends' feed, so it needs a
    // listing of its own in the collection below.
    post(alice, {{"note", true},
                 {"title", "a video note"},
                 {"visibility", {{"mode", "square"}}},
                 {"media", {{{"type", "video"}, {"url", video}, {"thumb", still}}}}});
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"cover", cover}}).status, 200);
    // Collects media addresses from the feed, the video notes, the single posts, the album page
    // and the settings, so a route that still answered the old origin would be noticed. Called
    // after the restart, it reads alice and bob through the fixture and so uses their new tokens.
    const auto addresses = [&] {
        QStringList urls;
        const auto addMedia = [&](const Json& p) {
            for (const Json& m : p.value("media", Json::array()))
                for (const char* key : {"url", "thumb"})
                    if (m.contains(key)) urls << QString::fromStdString(m[key].get<std::string>());
        };
        for (const char* path : {"/biz/moments/feed", "/biz/moments/notes/videos?cursor=&limit=20"})
            for (const Json& p : call("GET", path, bob).body.value("posts", Json::array())) addMedia(p);
        for (const Json& p : {pictures, clip})
            addMedia(call("GET", "/biz/moments/" + QString::fromStdString(p["id"].get<std::string>()), bob).body);
        const Json mine = call("GET", "/biz/moments/user/u1001", alice).body;
        urls << QString::fromStdString(mine.value("cover", ""));
        urls << QString::fromStdString(call("GET", "/biz/moments/settings", alice).body.value("cover", ""));
        return urls;
    };
    // Renews only the two tokens that the collection and the loading check use.
    const auto signIn = [&] {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
    };
    acrossARestart(signIn, [&] {
        const QStringList urls = addresses();
        // Only the path of the old address is kept and the present origin put before it: the file
        // is the same, while the port in front of it has changed.
        for (const std::string& file : {picture, video, still, cover})
            EXPECT_TRUE(urls.contains(backend.origin() + QUrl(QString::fromStdString(file)).path())) << file;
        expectServedHere(urls, alice);
    });
}

}  // namespace
