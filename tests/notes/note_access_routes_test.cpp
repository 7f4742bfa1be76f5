// The notebook's back end through the app's REST client: the role computed on
// every request from every rule kind, the trash, the re-sharing switch, the
// snapshot shares, the public page and its password limit, versions.
#include "backend/notes/note_version_routes.h"
#include "notes/delta/note_document.h"
#include "notes/live/live_requests.h"
#include "notes_world.h"

#include <QNetworkRequest>
#include <QUrlQuery>

using namespace fenk;
using test::NotesWorld;
using test::await;

namespace {

// One user's REST client, with refusals turned into plain values so that a test can compare a
// status instead of catching exceptions.
struct Caller {
    std::unique_ptr<api::BizApi> api;
    // The reply, or the failure's status.
    std::variant<Json, int> call(const char* method, const QString& path, Json body = nullptr) {
        try {
            return await(api->_send(method, path, std::move(body)));
        } catch (const api::BizException& e) {
            // Only the client's own exception becomes a status; anything else thrown goes on up
            // and fails the test.
            return e.status;
        }
    }
    int status(const char* method, const QString& path, Json body = nullptr) {
        auto r = call(method, path, std::move(body));
        // Any success counts as 200, since the client hands back a body and no status.
        return std::holds_alternative<int>(r) ? std::get<int>(r) : 200;
    }
    Json json(const char* method, const QString& path, Json body = nullptr) {
        auto r = call(method, path, std::move(body));
        // The message reads the status out of the variant, which would throw on a success, but
        // gtest evaluates the streamed part only when the check fails.
        EXPECT_TRUE(std::holds_alternative<Json>(r)) << method << " " << path.toStdString() << " -> " << std::get<int>(r);
        return std::holds_alternative<Json>(r) ? std::get<Json>(r) : Json();
    }
    // The role the back end gives on opening the note; "none" when refused.
    std::string role(const QString& note) {
        auto r = call("GET", api::BizApi::_n(note));
        // Every failure reads as "none", so where 403 and 404 must be told apart, tests use status
        // instead.
        return std::holds_alternative<Json>(r) ? jsafe::text(std::get<Json>(r), "role") : "none";
    }
};

// The cast that the rules are tried on: alice and bob are friends, bob is an admin and carol a
// plain member of g1, and both are in g2, which counts as dismissed. Alice belongs to neither
// group.
struct World : NotesWorld {
    World() {
        server.data["friends"] = Json::array({Json::array({"u_alice", "u_bob"})});
        server.data["groups"] = Json::array(
            {{{"groupID", "g1"}, {"owner", "u_dave"}, {"admins", {"u_bob"}}, {"members", {"u_dave", "u_bob", "u_carol"}}},
             {{"groupID", "g2"}, {"owner", "u_carol"}, {"members", {"u_carol", "u_bob"}}, {"status", 2}}});
    }
    Caller as(const char* user) { return Caller{bizOf(user)}; }
    // Creates the note directly in the back end, with alice as owner and no access rules passed
    // in. The markup in its text is there for the escaping test of the public page.
    QString bareNote() {
        const Json note = backend::note_book::create(server, "u_alice", "n", notes::Delta().insert("hi <b>\n"));
        return QString::fromStdString(note["id"].get<std::string>());
    }
};

// A plain GET or POST outside "/biz", as a browser would send it.
std::pair<int, QByteArray> browse(const QUrl& url, const QByteArray& form = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    QNetworkReply* reply;
    // The default argument is a null array and means GET. An empty form that isn't null would
    // still be posted.
    if (form.isNull()) {
        reply = nam.get(req);
    } else {
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = nam.post(req, form);
    }
    test::waitUntil([&] { return reply->isFinished(); });
    // Qt keeps the status and the body for refusals such as 401 and 404 too, so they are read like
    // a success. A request that got no HTTP reply gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return {status, body};
}

}  // namespace

TEST(NoteAccessRoutes, TheRoleIsComputedFromEveryRuleKind) {
    World world;
    Caller alice = world.as("u_alice"), bob = world.as("u_bob"), carol = world.as("u_carol");
    struct Case {
        const char* name;
        Json access;
        const char* bob;
        const char* carol;
    };
    const Json noGroups = Json::array(), noUsers = Json::array();
    const Case cases[] = {
        {"private", Json::object(), "none", "none"},
        {"everyone may view", {{"everyone", "view"}}, "view", "view"},
        {"friends may edit: bob is alice's friend, carol is not", {{"friends", "edit"}}, "edit", "none"},
        {"group: admins edit, members view",
         {{"groups", {{{"id", "g1"}, {"member", "view"}, {"admin", "edit"}}}}}, "edit", "view"},
        {"a dismissed group grants nothing", {{"groups", {{{"id", "g2"}, {"member", "edit"}, {"admin", "edit"}}}}},
         "none", "none"},
        {"the highest rule wins",
         {{"everyone", "view"}, {"users", {{{"id", "u_bob"}, {"role", "edit"}}, {{"id", "u_carol"}, {"role", "view"}}}}},
         "edit", "view"},
        {"unknown roles grant nothing", {{"everyone", "admin"}, {"users", {{{"id", "u_bob"}, {"role", "owner"}}}}},
         "none", "none"},
    };
    for (const Case& c : cases) {
        // Every case starts from a new note, so neither rules nor the title change below carry
        // over.
        const QString note = world.bareNote();
        // Stored as saved: a rule may outlive the owner's place in a group.
        world.server.store.edit("notes", note.toStdString())["access"] = backend::note_book::cleanAccess(c.access);
        EXPECT_EQ(alice.role(note), "owner") << c.name;
        EXPECT_EQ(bob.role(note), c.bob) << c.name;
        EXPECT_EQ(carol.role(note), c.carol) << c.name;
        // Editing follows the same role.
        const int meta = bob.status("PATCH", api::BizApi::_n(note) + "/meta", {{"title", "x"}});
        // A viewer gets 403, because the note is known to them, while someone without any role
        // gets 404, as if the note didn't exist.
        EXPECT_EQ(meta, std::string(c.bob) == "edit" ? 200 : std::string(c.bob) == "view" ? 403 : 404) << c.name;
    }
}

TEST(NoteAccessRoutes, OnlyTheOwnerChangesAccessAndTheTrashIsTheOwnersOnly) {
    World world;
    Caller alice = world.as("u_alice"), bob = world.as("u_bob");
    const QString note = world.bareNote();
    const QString path = api::BizApi::_n(note);
    const Json rules = {{"users", {{{"id", "u_bob"}, {"role", "edit"}}}}};
    ASSERT_EQ(alice.status("PUT", path + "/access", {{"access", rules}}), 200);
    // An editor may not widen the rules, switch sharing or delete.
    EXPECT_EQ(bob.status("PUT", path + "/access", {{"access", {{"everyone", "edit"}}}}), 403);
    EXPECT_EQ(bob.status("PUT", path + "/sharing", {{"off", true}}), 403);
    EXPECT_EQ(bob.status("DELETE", path), 403);
    // A person who doesn't exist makes the request invalid, 400; the rules further down that name
    // real people or groups out of alice's reach give 403.
    EXPECT_EQ(alice.status("PUT", path + "/access", {{"access", {{"users", {{{"id", "u_nobody"}, {"role", "view"}}}}}}}), 400);
    // A group's documents take notes of its members only, and a person's shared
    // list those of people they know who are not blocked.
    auto put = [&](Caller& who, const QString& p, Json access) { return who.status("PUT", p + "/access", {{"access", access}}); };
    const Json inG1 = {{"groups", {{{"id", "g1"}, {"member", "view"}, {"admin", "view"}}}}};
    // Alice is not a member of g1, so she can't file her note there, although the group exists.
    EXPECT_EQ(put(alice, path, inG1), 403);
    // Carol is neither alice's friend nor in a group with her.
    EXPECT_EQ(put(alice, path, {{"users", {{{"id", "u_carol"}, {"role", "view"}}}}}), 403);
    EXPECT_EQ(put(alice, path, {{"groups", {{{"id", "g9"}, {"member", "view"}, {"admin", "view"}}}}}), 400);
    const QString bobs = QString::fromStdString(
        backend::note_book::create(world.server, "u_bob", "b", notes::Delta().insert("x\n"))["id"].get<std::string>());
    // The same rule that alice was refused passes for bob, who belongs to g1.
    EXPECT_EQ(put(bob, api::BizApi::_n(bobs), inG1), 200);
    // Bob and carol aren't friends in this world; g1, which they share, is enough for him to know
    // her. The request replaces the whole rule set, so the g1 rule from the line above is gone.
    EXPECT_EQ(put(bob, api::BizApi::_n(bobs), {{"users", {{{"id", "u_carol"}, {"role", "view"}}}}}), 200);
    // Carol's block list now holds bob.
    world.server.data["blacks"]["u_carol"] = Json::array({"u_bob"});
    EXPECT_EQ(put(bob, api::BizApi::_n(bobs), {{"users", {{{"id", "u_carol"}, {"role", "edit"}}}}}), 200)
        << "a rule the note already had stays changeable";
    // Clearing the rules removes the existing entry that let the last change through, so naming
    // carol again counts as new and is refused.
    EXPECT_EQ(put(bob, api::BizApi::_n(bobs), Json::object()), 200);
    EXPECT_EQ(put(bob, api::BizApi::_n(bobs), {{"users", {{{"id", "u_carol"}, {"role", "view"}}}}}), 403);
    // The rules are the owner's to read.
    EXPECT_TRUE(alice.json("GET", path)["access"]["users"].size() == 1);
    // An editor gets the note itself, but the rules come back empty.
    EXPECT_TRUE(bob.json("GET", path)["access"].empty());

    // A plain delete only moves the note to the trash. Bob, an editor until now, gets the answers
    // of a missing note, 404, even for sharing and restoring.
    ASSERT_EQ(alice.status("DELETE", path), 200);
    EXPECT_EQ(bob.role(note), "none");
    EXPECT_EQ(bob.status("POST", path + "/share"), 404);
    const Json trash = alice.json("GET", "/notes?limit=200&offset=0&trash=1");
    ASSERT_EQ(trash["notes"].size(), 1u);
    EXPECT_GT(jsafe::integer(trash["notes"][0], "deletedAt"), 0);
    // The normal list leaves trashed notes out; they show only when trash=1 is asked for.
    EXPECT_TRUE(alice.json("GET", "/notes?limit=200&offset=0")["notes"].empty());
    EXPECT_EQ(bob.status("POST", path + "/restore"), 404);
    ASSERT_EQ(alice.status("POST", path + "/restore"), 200);
    // The rules stayed with the note in the trash, so restoring it gives bob his old role without
    // a new access request.
    EXPECT_EQ(bob.role(note), "edit");
    // With forever=1 the note skips the trash, and afterwards even its owner finds nothing to
    // restore.
    ASSERT_EQ(alice.status("DELETE", path + "?forever=1"), 200);
    EXPECT_EQ(alice.role(note), "none");
    EXPECT_EQ(alice.status("POST", path + "/restore"), 404);
}

TEST(NoteAccessRoutes, AnAccessChangeEndsOrRestartsTheStreamsItConcerns) {
    World world;
    Caller alice = world.as("u_alice");
    const QString note = world.makeNote();
    auto bobApi = world.bizOf("u_bob"), carolApi = world.bizOf("u_carol");
    notes::BizLiveTransport bob(*bobApi), carol(*carolApi);
    test::StreamProbe b, c;
    b.open(bob, note, "cb");
    c.open(carol, note, "cc");
    // Both must have their hello before the rules change, since the test is about streams that are
    // already open.
    ASSERT_TRUE(b.waitFor<notes::LiveHello>());
    ASSERT_TRUE(c.waitFor<notes::LiveHello>());
    // Bob drops to view: his stream ends so that his next hello says so;
    // carol loses the note: bye.
    const Json rules = {{"users", {{{"id", "u_bob"}, {"role", "view"}}}}};
    // The new rules replace the old ones completely: bob is named as a viewer, and carol, who
    // isn't named, loses the note.
    ASSERT_EQ(alice.status("PUT", api::BizApi::_n(note) + "/access", {{"access", rules}}), 200);
    ASSERT_TRUE(c.waitFor<notes::LiveBye>());
    // It doesn't matter whether the close shows up as an end or as an error; either one makes a
    // client connect again.
    ASSERT_TRUE(test::waitUntil([&] { return b.ended || b.error; }));
    // Bye is kept for losing the note. Bob still has it, so his stream closes without one.
    EXPECT_TRUE(b.all<notes::LiveBye>().empty());
    test::StreamProbe again;
    again.open(bob, note, "cb", 0);
    ASSERT_TRUE(again.waitFor<notes::LiveHello>());
    EXPECT_EQ(again.all<notes::LiveHello>()[0].role, "view");
}

TEST(NoteAccessRoutes, ListsFoldersTagsAndAStaleMoveConflicts) {
    World world;
    Caller alice = world.as("u_alice"), bob = world.as("u_bob");
    const QString a = world.bareNote(), b = world.bareNote();
    const Json folder = alice.json("POST", "/note-folders", {{"name", "Work"}});
    const std::string fid = jsafe::text(folder, "id");
    ASSERT_FALSE(fid.empty());
    // Another person's folder answers as if it didn't exist.
    EXPECT_EQ(bob.status("PUT", "/note-folders/" + QString::fromStdString(fid), {{"name", "x"}}), 404);
    const Json record = alice.json("GET", api::BizApi::_n(a));
    const qint64 v = jsafe::integer(record, "version");
    // The update must carry the version the note has now. The refused attempts here and on the
    // next line change nothing, so v is still right for the third.
    EXPECT_EQ(alice.status("PUT", api::BizApi::_n(a), {{"version", v + 1}, {"folder", fid}}), 409);
    EXPECT_EQ(alice.status("PUT", api::BizApi::_n(a), {{"version", v}, {"folder", "not-mine"}}), 400);
    ASSERT_EQ(alice.status("PUT", api::BizApi::_n(a), {{"version", v}, {"folder", fid}}), 200);
    // "#Plan" and "plan" are one tag once the hash and the case are evened out, which leaves two
    // tags in the count below, and the filter tag=plan finds the note.
    ASSERT_EQ(alice.status("PATCH", api::BizApi::_n(b) + "/meta", {{"tags", {"#Plan", "plan", "x"}}}), 200);

    auto ids = [](const Json& reply) {
        std::vector<std::string> out;
        for (const Json& n : jsafe::list(reply, "notes")) out.push_back(jsafe::text(n, "id"));
        return out;
    };
    EXPECT_EQ(ids(alice.json("GET", "/notes?limit=200&offset=0&folder=" + QString::fromStdString(fid))),
              std::vector<std::string>{a.toStdString()});
    // An empty folder value asks for the unfiled notes, not for all of them: a is filed by now and
    // only b comes back.
    EXPECT_EQ(ids(alice.json("GET", "/notes?limit=200&offset=0&folder=")), std::vector<std::string>{b.toStdString()});
    EXPECT_EQ(ids(alice.json("GET", "/notes?limit=200&offset=0&tag=plan")), std::vector<std::string>{b.toStdString()});
    EXPECT_EQ(alice.json("GET", "/note-tags")["tags"].size(), 2u);
    EXPECT_TRUE(ids(bob.json("GET", "/notes/shared?q=&tag=")).empty());
    // "everyone" reaches people with the link, not everyone's shared list.
    ASSERT_EQ(alice.status("PUT", api::BizApi::_n(a) + "/access", {{"access", {{"everyone", "view"}}}}), 200);
    EXPECT_TRUE(ids(bob.json("GET", "/notes/shared?q=&tag=")).empty());
    ASSERT_EQ(alice.status("PUT", api::BizApi::_n(a) + "/access", {{"access", {{"friends", "view"}}}}), 200);
    // The friends rule does put the note on a friend's shared list, unlike "everyone" just before.
    EXPECT_EQ(ids(bob.json("GET", "/notes/shared?q=&tag=")), std::vector<std::string>{a.toStdString()});
    // Deleting the folder unfiles its notes.
    ASSERT_EQ(alice.status("DELETE", "/note-folders/" + QString::fromStdString(fid)), 200);
    // Note a is back beside b among the unfiled ones; deleting a folder doesn't delete what was in
    // it.
    EXPECT_EQ(ids(alice.json("GET", "/notes?limit=200&offset=0&folder=")).size(), 2u);
    EXPECT_TRUE(alice.json("GET", "/note-folders")["folders"].empty());
}

// A note made inside a folder is filed there from the start, and only in a
// folder of its maker's own; a refused folder makes no note at all.
TEST(NoteAccessRoutes, ANewNoteIsFiledOnlyInTheMakersOwnFolder) {
    World world;
    Caller alice = world.as("u_alice"), bob = world.as("u_bob");
    const std::string mine = jsafe::text(alice.json("POST", "/note-folders", {{"name", "Work"}}), "id");
    const std::string bobs = jsafe::text(bob.json("POST", "/note-folders", {{"name", "Bob's"}}), "id");
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(bobs.empty());
    // Counts what alice sees in a folder, whoever owns it, so a refused create can be checked for
    // leftovers under the very folder id it named.
    const auto listed = [&](const std::string& folder) {
        return jsafe::list(alice.json("GET", "/notes?limit=200&offset=0&folder=" + QString::fromStdString(folder)),
                           "notes")
            .size();
    };
    struct Case {
        const char* name;
        std::string folder;
        int status;
    };
    const std::vector<Case> cases = {
        {"her own folder", mine, 200},
        {"no folder: unfiled", "", 200},
        {"bob's folder", bobs, 400},
        {"a folder that does not exist", "f-none", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = listed(c.folder);
        // createNote returns the note and no status, so 200 stands unless the client throws.
        int status = 200;
        Json made;
        try {
            made = await(notes::live_requests::createNote(*alice.api, "n", QString::fromStdString(c.folder),
                                                          R"({"ops":[{"insert":"\n"}]})", "", "", std::nullopt));
        } catch (const api::BizException& e) {
            status = e.status;
        }
        EXPECT_EQ(status, c.status);
        if (status != 200) {
            // Made stays null after a refusal, so the checks on its fields are skipped.
            EXPECT_EQ(listed(c.folder), before) << "nothing made";
            continue;
        }
        // The folder is checked in three places: in the reply to the create, in the note read
        // afresh, and in the folder's list, which must have grown by exactly one.
        EXPECT_EQ(jsafe::text(made, "folder"), c.folder);
        EXPECT_EQ(jsafe::text(alice.json("GET", api::BizApi::_n(QString::fromStdString(jsafe::text(made, "id")))),
                              "folder"),
                  c.folder);
        EXPECT_EQ(listed(c.folder), before + 1);
    }
    // Sent as a raw request because createNote takes the folder as a string and couldn't send a
    // number.
    EXPECT_EQ(alice.status("POST", "/notes", {{"title", "n"}, {"folder", 7}}), 400) << "a folder that is not text";
}

TEST(NoteAccessRoutes, SharingOffStopsSharesSnapshotsAndThePublicLinkAtOnce) {
    World world;
    Caller alice = world.as("u_alice"), bob = world.as("u_bob"), carol = world.as("u_carol");
    const QString note = world.bareNote();
    const QString path = api::BizApi::_n(note);
    ASSERT_EQ(alice.status("PUT", path + "/access", {{"access", {{"users", {{{"id", "u_bob"}, {"role", "view"}}}}}}}), 200);
    EXPECT_EQ(bob.status("POST", path + "/share"), 403);  // viewers do not send it on
    const Json card = alice.json("POST", path + "/share");
    const std::string shareID = jsafe::text(card, "shareID");
    EXPECT_EQ(shareID.size(), 32u);
    // Carol has no role on the note; knowing the snapshot's id is enough to open it.
    EXPECT_EQ(jsafe::text(carol.json("GET", "/note-shares/" + QString::fromStdString(shareID)), "title"), "n");
    // A null password means none, so the page opens at once with a plain GET.
    const Json link = alice.json("PUT", path + "/publink", {{"on", true}, {"expiry", "never"}, {"password", nullptr}, {"showAuthor", true}});
    const QUrl url(QString::fromStdString(jsafe::text(link, "url")));
    EXPECT_EQ(browse(url).first, 200);

    ASSERT_EQ(alice.status("PUT", path + "/sharing", {{"off", true}}), 200);
    // The switch binds the owner too: she can't share the note or turn the link on until sharing
    // is allowed again.
    EXPECT_EQ(alice.status("POST", path + "/share"), 403);
    EXPECT_EQ(carol.status("GET", "/note-shares/" + QString::fromStdString(shareID)), 404);
    EXPECT_EQ(browse(url).first, 404);
    EXPECT_EQ(alice.status("PUT", path + "/publink", {{"on", true}, {"password", nullptr}, {"showAuthor", true}}), 403);
    // Who may open the note does not change.
    EXPECT_EQ(bob.role(note), "view");
    ASSERT_EQ(alice.status("PUT", path + "/sharing", {{"off", false}}), 200);
    // The address and the snapshot id from before work again, so switching sharing off only
    // suspends them and doesn't delete them.
    EXPECT_EQ(browse(url).first, 200);
    EXPECT_EQ(carol.status("GET", "/note-shares/" + QString::fromStdString(shareID)), 200);
    // Snapshots are whole copies: a note keeps only its newest ones.
    std::string last;
    // With the first one that makes 26 snapshots, of which the newest 20 stay, so the first is
    // gone and the last still opens.
    for (int i = 0; i < 25; ++i) last = jsafe::text(alice.json("POST", path + "/share"), "shareID");
    size_t kept = 0;
    // Each comparison adds 1 or 0, so only this note's snapshots are counted.
    for (const auto& [id, share] : world.server.data["noteShares"].items()) kept += jsafe::text(share, "note") == note.toStdString();
    EXPECT_EQ(kept, 20u);
    EXPECT_EQ(carol.status("GET", "/note-shares/" + QString::fromStdString(shareID)), 404);
    EXPECT_EQ(carol.status("GET", "/note-shares/" + QString::fromStdString(last)), 200);
}

TEST(NoteAccessRoutes, ThePublicPageEscapesExpiresAndLimitsPasswordTries) {
    World world;
    Caller alice = world.as("u_alice");
    const QString note = world.bareNote();
    const QString path = api::BizApi::_n(note);
    ASSERT_EQ(alice.status("PATCH", path + "/meta", {{"title", "<script>alert(1)</script>"}}), 200);
    // A password with letters in it is refused, and no link comes of it; the digits on the next
    // line are accepted.
    EXPECT_EQ(alice.status("PUT", path + "/publink", {{"on", true}, {"password", "12ab"}, {"showAuthor", true}}), 400);
    Json link = alice.json("PUT", path + "/publink", {{"on", true}, {"expiry", "never"}, {"password", "2468"}, {"showAuthor", true}});
    EXPECT_TRUE(jsafe::flag(link, "hasPassword"));
    const QUrl url(QString::fromStdString(jsafe::text(link, "url")));
    EXPECT_FALSE(url.path().startsWith("/biz"));
    // The password is kept salted and hashed, never as sent.
    EXPECT_EQ(world.server.data["notePublinks"].dump().find("2468"), std::string::npos);

    // Without a password the page answers 401; the password travels as the form field pw in a POST
    // to the same address.
    EXPECT_EQ(browse(url).first, 401);
    auto [status, body] = browse(url, "pw=2468");
    EXPECT_EQ(status, 200);
    // Both the title and the note's text must come out escaped: the script tag sits in the title,
    // the bold tag in the body.
    EXPECT_TRUE(body.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(body.contains("<script>"));
    EXPECT_TRUE(body.contains("hi &lt;b&gt;"));

    // All kTries wrong guesses still get a plain 401, so neither the GET without a password nor
    // the successful opening before them has used one up. The lock shows on the request after
    // them.
    for (int i = 0; i < backend::GuessLimiter::kTries; ++i) EXPECT_EQ(browse(url, "pw=0000").first, 401) << i;
    // Locked out now, even with the right password.
    EXPECT_EQ(browse(url, "pw=2468").first, 429);
    // Only the one successful opening counts as a view; the requests answered 401 or 429 don't.
    EXPECT_EQ(jsafe::integer(alice.json("GET", path + "/publink"), "views"), 1);

    // Regenerating ends the old address at once.
    link = alice.json("POST", path + "/publink/regenerate");
    EXPECT_EQ(browse(url).first, 404);
    const QUrl fresh(QString::fromStdString(jsafe::text(link, "url")));
    EXPECT_NE(fresh, url);
    // The password carries over to the new address, but the lock from the wrong guesses doesn't.
    EXPECT_EQ(browse(fresh, "pw=2468").first, 200);
    // Expired links do not open.
    world.server.store.edit("notePublinks", note.toStdString())["expiresAt"] = 1000;
    // An expired link answers 404 even to the right password, just like an address that was
    // replaced.
    EXPECT_EQ(browse(fresh, "pw=2468").first, 404);
    // The opening shows in the log.
    const Json log = alice.json("GET", path + "/log?offset=0&limit=50");
    ASSERT_FALSE(log["items"].empty());
    EXPECT_EQ(jsafe::text(log["items"][0], "kind"), "public");
}

TEST(NoteAccessRoutes, ARestoredVersionAndAnAppendReachOpenEditorsAsOps) {
    World world;
    Caller alice = world.as("u_alice"), carol = world.as("u_carol");
    const QString note = world.makeNote(QStringLiteral("first\n"));
    const QString path = api::BizApi::_n(note);
    // Saves a version whose text differs from the note's, so that restoring it has something to
    // change.
    backend::note_versions::save(world.server, note, notes::Delta().insert("old\n"));
    const Json versions = alice.json("GET", path + "/versions");
    ASSERT_EQ(versions["versions"].size(), 1u);
    const QString vid = QString::fromStdString(jsafe::text(versions["versions"][0], "id"));
    EXPECT_EQ(alice.status("GET", path + "/versions/nope"), 404);
    // Carol gets 403 and not 404: she may see the note but not change it.
    EXPECT_EQ(carol.status("POST", path + "/versions/" + vid + "/restore"), 403);

    auto bobApi = world.bizOf("u_bob");
    notes::BizLiveTransport bob(*bobApi);
    test::StreamProbe b;
    b.open(bob, note, "cb");
    ASSERT_TRUE(b.waitFor<notes::LiveHello>());
    ASSERT_EQ(alice.status("POST", path + "/versions/" + vid + "/restore"), 200);
    // The open editor receives the restore as an ordinary op on its stream and needs no new
    // connection.
    ASSERT_TRUE(b.waitFor<notes::LiveOp>());
    EXPECT_EQ(notes::documentPlainText(world.serverDoc(note)), "old");
    // The content before the restore is kept as a version of its own.
    EXPECT_EQ(alice.json("GET", path + "/versions")["versions"].size(), 2u);

    const QString added = notes::documentToStoredText(notes::Delta().insert("clip\n"));
    ASSERT_EQ(alice.status("POST", path + "/append", {{"delta", added.toStdString()}, {"text", "clip"}}), 200);
    // Asks for two ops in all, since the one from the restore is already counted; asking for one
    // would return before the append arrived.
    ASSERT_TRUE(b.waitFor<notes::LiveOp>(2));
    EXPECT_EQ(notes::documentPlainText(world.serverDoc(note)), "old\nclip");
    EXPECT_EQ(carol.status("POST", path + "/append", {{"delta", added.toStdString()}}), 403);
}

TEST(NoteAccessRoutes, AReaderLearnsOnlyThePeopleTheirRulesShowThem) {
    World world;
    Caller alice = world.as("u_alice"), carol = world.as("u_carol");
    const QString note = world.bareNote();
    // Reads the people list as the given caller gets it, in the reply's order, which the
    // comparisons below depend on.
    auto people = [&](Caller& who) {
        std::vector<std::string> out;
        const Json record = who.json("GET", api::BizApi::_n(note));
        for (const Json& id : jsafe::list(record, "people")) out.push_back(id.get<std::string>());
        return out;
    };
    using V = std::vector<std::string>;
    // Carol reaches the note through the link alone: the owner, nobody else.
    world.server.store.edit("notes", note.toStdString())["access"] = {{"everyone", "view"},
                                                                      {"users", {{{"id", "u_bob"}, {"role", "edit"}}}}};
    // Bob is named in the rules, yet a reader who comes in through "everyone" isn't told about
    // him.
    EXPECT_EQ(people(carol), (V{"u_alice"}));
    EXPECT_EQ(people(alice), (V{"u_alice", "u_bob"}));
    // Through a group she is in: its members and the people named.
    world.server.store.edit("notes", note.toStdString())["access"]["groups"] =
        Json::array({{{"id", "g1"}, {"member", "view"}, {"admin", "view"}}});
    // The order is the owner, then the people named, then the group's members in their stored
    // order. G1 holds dave, bob and carol; bob is already listed, so only dave and carol are
    // added.
    EXPECT_EQ(people(carol), (V{"u_alice", "u_bob", "u_dave", "u_carol"}));
}
