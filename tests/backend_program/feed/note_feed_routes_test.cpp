// The notes feed on the fenk-backend program: who sees which seeded note,
// the refusal table (rights, sizes, limits), paging that stays put while
// notes arrive, saves, follows, search and the owner-only collections.
#include "backend_program/program_calls.h"

#include "backend/feed/note_feed_book.h"
#include "backend/store/store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

using namespace fenk;

namespace {

// Exercises the notes feed mostly over HTTP against a seeded backend, with a last test that calls
// NoteFeedBook in process. The fixture signs in alice, bob and carol; content is created through
// the program's own routes, seeded notes are found by title, and a page is reduced to its titles
// so that contents and order can be compared at once. Page marks are opaque: a test takes one from
// an answer, encodes it and sends it back for the next page. bob and carol are alice's friends, so
// tests that need an outsider register dave.
QStringList titles(const Json& page) {
    QStringList out;
    for (const Json& p : page.value("posts", Json::array())) out << QString::fromStdString(p.value("title", ""));
    return out;
}

// Percent-encoding keeps characters such as + or & in a cursor from changing the query it is put
// into. The cursor must be a JSON string, since the conversion throws on null; the tests therefore
// assert that next is a string first.
QString enc(const Json& cursor) {
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(cursor.get<std::string>())));
}

class NoteFeedRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
        carol = tokenOf("carol", "carol-demo-3");
    }
    // dave: a new account, nobody's friend.
    QByteArray stranger() {
        // The answer to the registration already carries a token, so dave needs no separate
        // sign-in.
        api::AuthApi auth(QStringLiteral("device-dave"));
        auto task = auth.registerAccount(
            {.method = "username", .username = "dave", .nickname = "Dave", .password = "dave-demo-4"});
        return test::await(std::move(task), test::kProgramDeadline).imToken.toUtf8();
    }
    // Takes the body by value so that it can add to it: the note flag in every case, and square
    // visibility only where the caller chose none. The status is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value. The answer is the created post,
    // from which tests read its id and its collection.
    Json note(const QByteArray& token, Json body) {
        body["note"] = true;
        if (!body.contains("visibility")) body["visibility"] = {{"mode", "square"}};
        const auto a = call("POST", "/biz/moments", token, body);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
    std::string upload(const QByteArray& token) {
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=n.jpg")};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam->post(request, QByteArray("jpeg bytes"));
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return j["data"]["url"].get<std::string>();
    }
    // Searches the first page of the friends list as this token sees it, which for alice includes
    // her own notes. A note further down is not found, and an unknown title gives an empty string.
    std::string idOf(const QByteArray& token, const QString& title) {
        const Json page = call("GET", "/biz/moments/notes/friends", token).body;
        for (const Json& p : page["posts"])
            if (QString::fromStdString(p.value("title", "")) == title) return p["id"];
        return {};
    }

    QByteArray alice, bob, carol;
};

TEST_F(NoteFeedRoutesTest, SeededNotesReachWhomTheyShould) {
    // Discover holds square notes only; alice's friends-only party note reaches her friends (bob, carol)
    // through the friends list and nobody through discover.
    const auto answer = call("GET", "/biz/moments/notes/discover?cursor=&limit=20", bob);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json discover = answer.body;
    EXPECT_FALSE(titles(discover).contains("Friends only: party plans"));
    EXPECT_TRUE(titles(discover).contains("Sunset run by the river"));
    EXPECT_TRUE(titles(call("GET", "/biz/moments/notes/friends", bob).body).contains("Friends only: party plans"));
    // Videos: square notes with a video, newest first.
    const Json videos = call("GET", "/biz/moments/notes/videos?cursor=&limit=20", carol).body;
    // The whole list is compared, so a video that should not be shown fails the test just as a
    // wrong order does.
    EXPECT_EQ(titles(videos), (QStringList{"Dusk on the bridge", "Morning clip", "City lights"}));
    // alice's clip has no sound of its own and plays with music.
    EXPECT_EQ(videos["posts"][0]["music"]["id"], "t03");
    // The seeded pictures are served by this program, with their sizes for placement.
    const Json& first = discover["posts"][0];
    ASSERT_FALSE(first["media"].empty());
    // A match at position 0 means that the address begins with this program's origin.
    EXPECT_EQ(first["media"][0]["url"].get<std::string>().rfind(backend.origin().toStdString(), 0), 0u);
    EXPECT_GT(first["media"][0]["w"].get<int>(), 0);
    // A seeded collection: the place of each of its notes.
    const std::string second = idOf(alice, "Second lap");
    const Json seen = call("GET", "/biz/moments/" + QString::fromStdString(second), bob).body;
    // Places in a collection count from 1, so the second of two notes has index 2 and not 1.
    EXPECT_EQ(seen["coll"]["index"], 2);
    EXPECT_EQ(seen["coll"]["total"], 2);
    EXPECT_EQ(seen["coll"]["name"], "Evening runs");
    EXPECT_FALSE(seen.contains("music")) << "only notes with music carry it";
    // Topics from the text and the chips.
    const Json topic = call("GET", "/biz/moments/notes/topic/running?", carol).body;
    EXPECT_EQ(titles(topic), (QStringList{"Second lap", "Sunset run by the river"}));
}

// Prepares one object for each kind of refusal: a hidden note, a collection of alice's with one
// note in it, a note of bob's and a user without friends. Every row then sends one request and
// compares only the status, and the end of the test looks at whether the collection is as it was.
TEST_F(NoteFeedRoutesTest, RefusalTable) {
    const std::string partyID = idOf(alice, "Friends only: party plans");
    ASSERT_FALSE(partyID.empty());
    const Json mine = note(alice, {{"title", "mine"}, {"text", "alice's note"}, {"collection", {{"name", "Mine"}}}});
    // Posting a note with a collection name creates the collection, and its id comes back inside
    // the post.
    const std::string collID = mine["coll"]["id"];
    const QString coll = "/biz/moments/notes/collections/" + QString::fromStdString(collID);
    const Json bobs = note(bob, {{"title", "bob's"}, {"text", "bob's note"}});
    // dave is nobody's friend: alice's friends-only note is hidden from him.
    const QByteArray dave = stranger();
    struct Case {
        const char* name;
        const char* method;
        QString path;
        QByteArray token;
        Json body;
        int status;
    };
    // Sizes are tried just outside their range: limit 0 and 21 are refused, while other tests here
    // page with 20. A hidden note answers 404 exactly as the unknown m404 does, so dave does not
    // learn that it exists. Another user's collection can be read, so changing it answers 403
    // instead. In the row that puts another's note in, the caller is the owner, so the 403 comes
    // from bob's note and not from the collection.
    const std::vector<Case> cases = {
        {"no token", "GET", "/biz/moments/notes/discover", "", {}, 401},
        {"limit 21", "GET", "/biz/moments/notes/discover?cursor=&limit=21", bob, {}, 400},
        {"limit 0", "GET", "/biz/moments/notes/videos?cursor=&limit=0", bob, {}, 400},
        {"limit not a number", "GET", "/biz/moments/notes/discover?limit=x", bob, {}, 400},
        {"a forged cursor", "GET", "/biz/moments/notes/discover?cursor=zzz", bob, {}, 400},
        {"a forged before", "GET", "/biz/moments/notes/saves?before=zzz", bob, {}, 400},
        {"following oneself", "POST", "/biz/moments/notes/follow/u1002", bob, {}, 400},
        {"following nobody", "POST", "/biz/moments/notes/follow/u404", bob, {}, 404},
        {"saving a hidden note", "POST", "/biz/moments/notes/saves/" + QString::fromStdString(partyID), dave, {}, 404},
        {"saving nothing", "POST", "/biz/moments/notes/saves/m404", bob, {}, 404},
        {"a 101-unit title", "POST", "/biz/moments", bob,
         {{"note", true}, {"text", "x"}, {"title", std::string(101, 't')}}, 400},
        {"eleven topics", "POST", "/biz/moments", bob,
         {{"note", true}, {"text", "x"}, {"topics", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}}}, 400},
        {"a topic of spaces", "POST", "/biz/moments", bob, {{"note", true}, {"text", "x"}, {"topics", {"  #  "}}}, 400},
        {"music without a track", "POST", "/biz/moments", bob, {{"note", true}, {"text", "x"}, {"music", {{"vol", 5}}}}, 400},
        {"into someone else's collection", "POST", "/biz/moments", bob,
         {{"note", true}, {"text", "x"}, {"collection", {{"id", collID}}}}, 400},
        {"a collection name of 31", "POST", "/biz/moments", bob,
         {{"note", true}, {"text", "x"}, {"collection", {{"name", std::string(31, 'n')}}}}, 400},
        {"reordering another's collection", "PUT", coll, bob, {{"items", {mine["id"]}}}, 403},
        {"renaming another's collection", "PUT", coll, bob, {{"name", "taken"}}, 403},
        {"deleting another's collection", "DELETE", coll, bob, {}, 403},
        {"removing from another's collection", "DELETE", coll + "/items/" + QString::fromStdString(mine["id"]), bob, {},
         403},
        {"putting another's note in", "PUT", coll, alice, {{"items", {mine["id"], bobs["id"]}}}, 403},
        {"an item twice", "PUT", coll, alice, {{"items", {mine["id"], mine["id"]}}}, 400},
        {"a blank name", "PUT", coll, alice, {{"name", "   "}}, 400},
        {"no such collection", "GET", "/biz/moments/notes/collections/c404", alice, {}, 404},
        {"bad search type", "GET", "/biz/moments/notes/search?type=x&q=a", alice, {}, 400},
        {"an empty query", "GET", "/biz/moments/notes/search?type=notes&q=%20", alice, {}, 400},
        {"a 31-character query", "GET", "/biz/moments/notes/search?type=notes&q=" + QString(31, 'q'), alice, {}, 400},
    };
    // All rows run against the same backend one after another, so a row that wrongly succeeded
    // could change what later rows meet.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << a.body.dump();
    }
    // Nothing refused changed the collection.
    const Json after = call("GET", coll, bob).body;
    // The old name shows that no rename got through. The single post below shows that the refused
    // removal took nothing out and that the list mixing alice's note with bob's was not applied in
    // part.
    EXPECT_EQ(after["name"], "Mine");
    ASSERT_EQ(after["posts"].size(), 1u);
    EXPECT_EQ(after["owner"], "u1001");
}

TEST_F(NoteFeedRoutesTest, PagesStayPutWhileNotesArrive) {
    // The notes are made in the order n0 to n24 and listed newest first, so a page of twenty runs
    // from n24 down to n5.
    for (int i = 0; i < 25; ++i) note(carol, {{"title", "n" + std::to_string(i)}, {"text", "paging"}});
    const Json first = call("GET", "/biz/moments/notes/discover?cursor=&limit=20", bob).body;
    ASSERT_EQ(first["posts"].size(), 20u);
    ASSERT_TRUE(first["next"].is_string());
    EXPECT_EQ(titles(first).first(), "n24");
    // Posted between the two page requests on purpose: it lands at the top of the list while bob
    // holds a cursor further down.
    note(carol, {{"title", "newer"}, {"text", "lands above the cursor"}});
    const Json second =
        call("GET", "/biz/moments/notes/discover?limit=20&cursor=" + enc(first["next"]), bob).body;
    ASSERT_FALSE(second["posts"].empty());
    // The first page ended at n5, so n4 comes next. Paging by count would skip twenty from the new
    // top, where the newer note now stands, and would show n5 a second time.
    EXPECT_EQ(titles(second).first(), "n4") << "the next page starts right after the last one shown";
    EXPECT_FALSE(titles(second).contains("newer"));
    // The friends list pages by before the same way.
    const Json friendsFirst = call("GET", "/biz/moments/notes/friends", alice).body;
    // A string here means that there is more to load, and enc below depends on it.
    ASSERT_TRUE(friendsFirst["next"].is_string());
    const Json friendsNext =
        call("GET", "/biz/moments/notes/friends?before=" + enc(friendsFirst["next"]), alice).body;
    // Nothing on the second page may have been on the first.
    for (const QString& t : titles(friendsNext)) {
        EXPECT_FALSE(titles(friendsFirst).contains(t)) << t.toStdString();
    }
}

TEST_F(NoteFeedRoutesTest, SavesFollowsAndSearch) {
    const std::string sunset = idOf(alice, "Sunset run by the river");
    const QString save = "/biz/moments/notes/saves/" + QString::fromStdString(sunset);
    // The answer carries the note's total of saves, so the count can be followed through saving,
    // saving again and removing.
    EXPECT_EQ(call("POST", save, bob).body["saves"], 1);
    EXPECT_EQ(call("POST", save, bob).body["saves"], 1) << "saving twice counts once";
    const Json saved = call("GET", "/biz/moments/notes/saves?", bob).body;
    ASSERT_EQ(saved["posts"].size(), 1u);
    EXPECT_EQ(saved["posts"][0]["saved"], true);
    // Has to run while bob's save still stands: carol looks at the same note and must not see his
    // mark as hers.
    EXPECT_EQ(call("GET", "/biz/moments/" + QString::fromStdString(sunset), carol).body["saved"], false)
        << "saved is the viewer's own";
    EXPECT_EQ(call("DELETE", save, bob).body["saves"], 0);
    EXPECT_TRUE(call("GET", "/biz/moments/notes/saves?", bob).body["posts"].empty());

    // Asked before the follow as well, so that the true on the next line can only come from the
    // follow.
    EXPECT_EQ(call("GET", "/biz/moments/notes/follow/u1001", bob).body["following"], false);
    EXPECT_EQ(call("POST", "/biz/moments/notes/follow/u1001", bob).body["following"], true);
    const Json following = call("GET", "/biz/moments/notes/following", bob).body;
    EXPECT_EQ(following["users"], Json({"u1001"}));
    EXPECT_EQ(following["profiles"]["u1001"]["nickname"], "Alice");
    EXPECT_EQ(call("DELETE", "/biz/moments/notes/follow/u1001", bob).body["following"], false);

    // Search: notes by title/text/topic, users by name (exact by id), topics with counts.
    const Json notes = call("GET", "/biz/moments/notes/search?type=notes&q=SUNSET", bob).body;
    // The query is in capitals and the title is not, so the search has to ignore case.
    EXPECT_EQ(titles(notes), QStringList{"Sunset run by the river"});
    const Json users = call("GET", "/biz/moments/notes/search?type=users&q=u1001", bob).body;
    ASSERT_EQ(users["users"].size(), 1u);
    // The query is the user's id and not part of a name, which is what the exact mark reports.
    EXPECT_EQ(users["users"][0]["exact"], true);
    const Json topics = call("GET", "/biz/moments/notes/search?type=topics&q=run", bob).body;
    ASSERT_EQ(topics["topics"].size(), 1u);
    // The query is only the beginning of the topic running, which two seeded notes carry, so one
    // topic comes back with a count of 2.
    EXPECT_EQ(topics["topics"][0]["count"], 2);
    // The friends-only note's topic is not found by a stranger, but is by a friend.
    const QByteArray dave = stranger();
    // dave and bob send the same query and get different answers: the search leaves out what the
    // one asking may not see.
    EXPECT_TRUE(call("GET", "/biz/moments/notes/search?type=notes&q=party", dave).body["posts"].empty());
    EXPECT_FALSE(call("GET", "/biz/moments/notes/search?type=notes&q=party", bob).body["posts"].empty());
    const Json hot = call("GET", "/biz/moments/notes/hot-topics", bob).body;
    ASSERT_FALSE(hot["topics"].empty());
    EXPECT_EQ(hot["topics"][0]["name"], "city") << "two notes, the first by name among the most used";
}

// Takes one collection through its whole life: created with the first note, extended, reordered
// and renamed, reduced by one note and deleted. Each step starts from the state the last one left,
// so the steps cannot be moved around.
TEST_F(NoteFeedRoutesTest, OnlyTheOwnerShapesACollection) {
    const Json a = note(alice, {{"title", "a"}, {"text", "1"}, {"collection", {{"name", "Trip"}}}});
    // The first note creates the collection by name; the next two join it by this id and are
    // appended in the order they are posted.
    const std::string collID = a["coll"]["id"];
    const Json b = note(alice, {{"title", "b"}, {"text", "2"}, {"collection", {{"id", collID}}}});
    const Json c = note(alice, {{"title", "c"}, {"text", "3"}, {"collection", {{"id", collID}}}});
    const QString coll = "/biz/moments/notes/collections/" + QString::fromStdString(collID);
    EXPECT_EQ(titles(call("GET", coll, bob).body), (QStringList{"a", "b", "c"}));
    // The list holds exactly the collection's own notes, so the only reason left for a refusal is
    // that bob is not the owner.
    EXPECT_EQ(call("PUT", coll, bob, {{"items", {b["id"], a["id"], c["id"]}}}).status, 403);
    // One request may carry the new order and the new name together, and the answer is the
    // collection as it stands afterwards.
    const auto reordered = call("PUT", coll, alice, {{"items", {b["id"], a["id"], c["id"]}}, {"name", "Trip 2"}});
    ASSERT_EQ(reordered.status, 200) << reordered.body.dump();
    EXPECT_EQ(titles(reordered.body), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(reordered.body["name"], "Trip 2");
    // b was second and is now first. The note is fetched by itself here, so its place must follow
    // the new order there too and not only in the collection's own list.
    EXPECT_EQ(call("GET", "/biz/moments/" + QString::fromStdString(b["id"]), bob).body["coll"]["index"], 1);
    ASSERT_EQ(call("DELETE", coll + "/items/" + QString::fromStdString(a["id"]), alice).status, 200);
    EXPECT_EQ(call("GET", "/biz/moments/" + QString::fromStdString(a["id"]), bob).body.contains("coll"), false);
    const Json shelf = call("GET", "/biz/moments/notes/collections/user/u1001", bob).body;
    // alice also has a seeded collection, so this one is looked up by id. Without the flag, a
    // shelf that did not list it would pass, because the count inside the loop would never be
    // checked.
    bool found = false;
    for (const Json& s : shelf["collections"])
        if (s["id"] == collID) {
            found = true;
            // Three notes were put in and one was taken out, so two are left.
            EXPECT_EQ(s["count"], 2);
        }
    EXPECT_TRUE(found);
    ASSERT_EQ(call("DELETE", coll, alice).status, 200);
    EXPECT_EQ(call("GET", coll, alice).status, 404);
    // c was still in the collection when that was deleted, so its reference has to go along with
    // the collection.
    EXPECT_FALSE(call("GET", "/biz/moments/" + QString::fromStdString(c["id"]), alice).body.contains("coll"));
}

// The back end comes back on another port after a restart (run.sh asks for
// any free one): seeded and uploaded note media and a collection's cover must
// still load, at addresses on the new origin.
TEST_F(NoteFeedRoutesTest, MediaAddressesFollowTheServerAcrossARestart) {
    // This address carries the origin of the process running now. Only its path can still be
    // compared once another process has taken over.
    const std::string uploaded = upload(alice);
    note(alice, {{"title", "upload"}, {"media", {{{"type", "img"}, {"url", uploaded}}}}, {"collection", {{"name", "Up"}}}});
    // Collects the address and thumbnail of each medium on the first discover page, and then the
    // covers of alice's own collections. It captures by reference and asks the server anew on
    // every call, so after a restart it uses the renewed token and the new origin.
    const auto addresses = [&] {
        QStringList urls;
        const Json feed = call("GET", "/biz/moments/notes/discover?cursor=&limit=20", alice).body;
        for (const Json& p : feed["posts"])
            for (const Json& m : p["media"])
                for (const char* key : {"url", "thumb"})
                    if (m.contains(key)) urls << QString::fromStdString(m[key].get<std::string>());
        const Json shelf = call("GET", "/biz/moments/notes/collections", alice).body;
        for (const Json& c : shelf["collections"]) urls << QString::fromStdString(c.value("cover", ""));
        return urls;
    };
    // The first callback renews alice's token, which the requests in addresses read. The second
    // holds the checks and fetches its own list, because a list taken from an earlier process
    // would name the old origin.
    acrossARestart([&] { alice = tokenOf("alice", "alice-demo-1"); }, [&] {
        const QStringList urls = addresses();
        // The path of the uploaded file is put on the origin of the moment, so the check holds
        // whichever port the program is on.
        EXPECT_TRUE(urls.contains(backend.origin() + QUrl(QString::fromStdString(uploaded)).path())) << "the upload";
        EXPECT_TRUE(urls.contains(backend.origin() + "/media/demo/v01.webm")) << "the seeded video";
        expectServedHere(urls, alice);
    });
}

// Rows kept by an older state hold full addresses of the port of their day;
// they are answered on today's origin, and another host's file stays as it is.
TEST(NoteFeedBookTest, StoredAddressesAreAnsweredOnTodaysOrigin) {
    Json data = Json::object();
    backend::Store store;  // in memory
    backend::MomentsBook moments(data, store, {});
    backend::NoteFeedBook::Env env;
    // The port differs from the 5001 in the stored rows, so an address that was left alone cannot
    // be mistaken for one that was moved.
    env.origin = [] { return QStringLiteral("http://127.0.0.1:7002"); };
    backend::NoteFeedBook book(data, moments, env);
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Files under /media/ and /im-api/third/files/ move to the present origin, whether they were
    // stored with an old port or as a bare path. The last row has the old local address but
    // another path and stays as it is, so the host alone does not decide. An address on another
    // host is not touched either.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:5001/media/story/s01.jpg", "http://127.0.0.1:7002/media/story/s01.jpg"},
        {"/media/demo/v01.webm", "http://127.0.0.1:7002/media/demo/v01.webm"},
        {"http://127.0.0.1:5001/im-api/third/files/ab/c.jpg", "http://127.0.0.1:7002/im-api/third/files/ab/c.jpg"},
        {"https://cdn.example.org/pic.jpg", "https://cdn.example.org/pic.jpg"},
        {"http://127.0.0.1:5001/other/x.jpg", "http://127.0.0.1:5001/other/x.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const Json post = {{"id", "m1"}, {"note", true}};
        // Not const, because decorate changes the view in place. The same stored address goes in
        // as url and as thumb, to show that both are treated alike.
        Json view = {{"media", {{{"type", "video"}, {"url", c.stored}, {"thumb", c.stored}}}}};
        book.decorate("alice", post, view);
        EXPECT_EQ(view["media"][0]["url"], c.shown);
        EXPECT_EQ(view["media"][0]["thumb"], c.shown);
    }
}

}  // namespace
