// What a plain member, an admin short of a right, a stranger or a guesser is
// refused by the fenk-backend program, as a real server refuses it: one table
// of steps over the demo data, each with the status (HTTP, or the IM relay's
// errCode) it must end with, run in order against the running program.
#include "im_test_link.h"

#include "backend/program/local_server.h"
#include "engine/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <functional>

using namespace fenk;
using test::ProgramAnswer;
using test::await;
using test::waitUntil;

namespace {

// Demo data: g2001 alice (owner), bob, carol; g2002 alice and bob; g2003 bob
// alone, made a channel below with carol as a subscriber.
class RightsRefusalsTest : public test::ProgramRoutesTest {
protected:
    // Each call builds its own AuthApi and waits for the task to end, so the API object outlives
    // the login it runs. The password is given as plain text here, whereas loginCode() below posts
    // the MD5 itself.
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-rights"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), test::kProgramDeadline);
    }
    // Needs a running program, and comes after restartWithChannel() where that is used, since that
    // one removes the state the program kept. A test that restarts the program later signs in
    // again whoever it goes on with.
    void signInAll() {
        alice = signIn("alice", "alice-demo-1");
        bob = signIn("bob", "bob-demo-2");
        carol = signIn("carol", "carol-demo-3");
    }
    QByteArray t(const api::AuthResult& who) const { return who.imToken.toUtf8(); }
    // Starts from an object that names all six rights as false, so a grant also says what is
    // withheld: rightsWith({"banUsers"}) sends banUsers true and the other five false. A misspelt
    // name would add a seventh key and leave the right it meant at false.
    static Json rightsWith(std::initializer_list<const char*> on) {
        Json r = {{"changeInfo", false}, {"deleteMessages", false}, {"banUsers", false},
                  {"inviteUsers", false}, {"addAdmins", false},     {"pinMessages", false}};
        for (const char* k : on) r[k] = true;
        return r;
    }
    // The password routes are sent the hex MD5 of a password, so even a wrong guess has the form
    // of a real one.
    static std::string md5(const char* password) { return api::md5Hex(password).toStdString(); }
    // The relay's errCode for a frame sent over a link.
    int relay(test::ImTestLink& link, Json frame) {
        // The id is raised before use, so the first frame sent this way has id 101 and no two
        // frames of a test share one, whichever link they go over.
        const Json answer = link.request(std::move(frame), ++frameID);
        // An answer without an errCode counts as -1, so it cannot pass for the 0 of a success.
        return answer.value("errCode", -1);
    }
    // The groupID decides the kind of message: with one, sessionType is 3 and recvID stays empty;
    // without one, it is 1 and `to` names the receiver. `ex` is passed as JSON text, for example
    // {"burn":30} for a burning message.
    static Json text(const api::AuthResult& from, const std::string& id, const std::string& body,
                     const char* groupID = nullptr, const char* to = nullptr, const std::string& ex = {}) {
        return {{"type", "send"},
                {"message",
                 {{"clientMsgID", id},
                  {"sendID", from.userID.toStdString()},
                  {"recvID", to ? to : ""},
                  {"groupID", groupID ? groupID : ""},
                  {"sessionType", groupID ? 3 : 1},
                  {"contentType", 101},
                  {"ex", ex},
                  {"textElem", {{"content", body}}}}}};
    }
    // Starts afresh from a seed where g2003 is a channel owned by bob with
    // carol subscribed, as a later channel feature would keep it.
    void restartWithChannel() {
        // The program is stopped before its files are removed, so it can neither hold them nor
        // write them again. Both the state folder and state.json go, which leaves the start below
        // nothing older than the seed.
        backend.stop();
        QDir(dir.path() + "/state").removeRecursively();
        QFile::remove(dir.path() + "/state.json");
        QFile demo(test_paths::sourceDir() + "/backend/seed/demo.json");
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        Json seed = Json::parse(demo.readAll().toStdString());
        for (Json& g : seed["groups"])
            if (g["groupID"] == "g2003") {
                // `ex` is a string that holds JSON, not a nested object, hence the raw literal.
                g["ex"] = R"({"channel":true})";
                // Two plain strings in braces make a JSON array. The library builds an object only
                // when each element is itself a pair that begins with a string, as in the request
                // bodies of this file.
                g["members"] = {"u1002", "u1003"};
            }
        QFile f(dir.path() + "/seed.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(seed.dump()));
        // Closed before the start, so the whole seed is on disk when the program reads it.
        f.close();
        backend.start(dir.path(), dir.path() + "/seed.json");
    }
    // Posts to the login route directly instead of using signIn(), because the tests need the
    // errCode of a refused login. With `data` given, the answer's data is copied out too, which is
    // where the remaining wait is read.
    int loginCode(const char* user, const char* password, Json* data = nullptr) {
        const ProgramAnswer a = call("POST", "/chat-api/account/login", {},
                                     {{"identifier", user}, {"password", md5(password)},
                                      {"deviceID", "device-guess"}, {"platform", 3}});
        if (data) *data = a.body.value("data", Json());
        return a.body.value("errCode", -1);
    }

    api::AuthResult alice, bob, carol;
    int frameID = 100;
};

// One row of the table. `run` gives an HTTP status, a relay errCode, a number of results or a 0/1
// flag, and `expected` is in the same terms; `row` is printed when the two differ.
struct Step {
    const char* row;
    std::function<int()> run;
    int expected;
};

// The steps build on one another: c-1 is posted before bob tries to revoke it, and the bot is made
// before it is refused and deleted. Moving or removing a step can therefore change the result of
// later ones. They are checked with EXPECT, so the table runs on after a mismatch.
TEST_F(RightsRefusalsTest, EveryRightIsCheckedByTheServer) {
    // Comes before the sign-ins and the links, which need the tokens and the port of the restarted
    // program.
    restartWithChannel();
    signInAll();
    test::ImTestLink aliceLink(backend.port(), alice), bobLink(backend.port(), bob), carolLink(backend.port(), carol);
    // The ids and the seq are known only once a step has run. The lambdas capture these variables
    // by reference and build their paths and bodies when called, so a later step sees what an
    // earlier one stored.
    std::string botID;
    qint64 dmSeq = 0;
    // A direct conversation is named by "si_" and both user ids, a group's by "sg_" and the group
    // id. Alice is u1001, bob u1002 and carol u1003.
    const QString dm = "si_u1001_u1002";
    std::string inviteID;

    const std::vector<Step> steps = {
        // Revoking others' messages takes the deleteMessages right, not only the admin role.
        {"owner makes bob an admin without deleteMessages",
         [&] { return call("PUT", "/biz/groups/g2001/admins/u1002", t(alice),
                           {{"rights", rightsWith({"banUsers"})}, {"title", ""}}).status; }, 200},
        {"carol posts in the group", [&] { return relay(carolLink, text(carol, "c-1", "hello", "g2001")); }, 0},
        {"bob revokes carol's message without the right",
         [&] { return relay(bobLink, {{"type", "revoke"}, {"conversationID", "sg_g2001"}, {"clientMsgID", "c-1"}}); },
         backend::relay_code::kNoRight},
        {"bob cannot pin for everyone without pinMessages",
         [&] { return call("POST", "/biz/msgs/pin", t(bob),
                           {{"conversationID", "sg_g2001"}, {"clientMsgID", "c-1"}, {"forAll", true}}).status; }, 403},
        {"owner grants deleteMessages",
         [&] { return call("PUT", "/biz/groups/g2001/admins/u1002", t(alice),
                           {{"rights", rightsWith({"banUsers", "deleteMessages"})}, {"title", ""}}).status; }, 200},
        {"now bob revokes it",
         [&] { return relay(bobLink, {{"type", "revoke"}, {"conversationID", "sg_g2001"}, {"clientMsgID", "c-1"}}); }, 0},
        // Invite links need inviteUsers.
        {"a member makes no invite link",
         [&] { return call("POST", "/biz/groups/g2001/invites", t(carol), {{"expiresInHours", 24}}).status; }, 403},
        {"an admin without inviteUsers makes none",
         [&] { return call("POST", "/biz/groups/g2001/invites", t(bob), {{"expiresInHours", 24}}).status; }, 403},
        {"the owner does", [&] { return call("POST", "/biz/groups/g2001/invites", t(alice), Json::object()).status; }, 200},
        // A consent invitation stands only while its inviter may invite.
        {"carol asks to be asked", [&] { return call("PUT", "/biz/me/prefs", t(carol), {{"groupInviteApproval", true}}).status; }, 200},
        {"bob invites carol to g2002",
         [&] { return call("POST", "/biz/groups/g2002/members/invite", t(bob), {{"userIDs", {"u1003"}}}).status; }, 200},
        {"carol sees the invitation",
         [&] {
             // Gives 1 only when exactly one invitation is waiting and it has an id. The id is
             // kept for the step that accepts it after bob has been removed.
             const ProgramAnswer a = call("GET", "/biz/me/group-invites", t(carol));
             if (a.body["invites"].size() == 1) inviteID = a.body["invites"][0].value("id", "");
             return inviteID.empty() ? 0 : 1;
         }, 1},
        {"alice removes bob from g2002",
         [&] { return relay(aliceLink, {{"type", "groupKick"}, {"groupID", "g2002"}, {"userIDs", {"u1002"}}}); }, 0},
        {"carol's acceptance is refused: bob left",
         [&] { return call("POST", QString::fromStdString("/biz/group-invites/" + inviteID + "/accept"), t(carol)).status; }, 403},
        // Bots: channels, groups switched off, names.
        {"a bot may not take a user's name, whatever the case",
         [&] { return call("POST", "/biz/bots/mine", t(bob), {{"name", "x"}, {"username", "ALICE"}}).status; }, 409},
        {"bob makes a bot",
         [&] {
             // The name is made in mixed case on purpose: later steps call it helper_bot and then
             // HELPER_BOT, so they also show that case makes no difference. The id is kept for the
             // steps that invite, look up and delete the bot.
             const ProgramAnswer a = call("POST", "/biz/bots/mine", t(bob), {{"name", "Helper"}, {"username", "Helper_bot"}});
             botID = a.body["bot"].value("id", "");
             return a.status;
         }, 200},
        {"a subscriber adds no bot to someone's channel",
         [&] { return call("POST", "/biz/bots/add-to-chat", t(carol), {{"bot", "helper_bot"}, {"groupID", "g2003"}}).status; }, 403},
        {"bob switches groups off for it",
         [&] { return call("PUT", QString::fromStdString("/biz/bots/mine/" + botID), t(bob), {{"noGroups", true}}).status; }, 200},
        {"the relay's invite refuses the bot",
         [&] { return relay(aliceLink, {{"type", "groupInvite"}, {"groupID", "g2001"}, {"userIDs", {botID}}}); },
         backend::relay_code::kNoRight},
        {"the members route refuses the bot",
         [&] { return call("POST", "/biz/groups/g2001/members/invite", t(alice), {{"userIDs", {botID}}}).status; }, 403},
        {"a new group refuses the bot",
         [&] { return relay(aliceLink, {{"type", "groupCreate"}, {"group", {{"groupName", "With bot"}}}, {"memberIDs", {botID}}}); },
         backend::relay_code::kNoRight},
        {"deleting the bot frees its name",
         [&] { return call("DELETE", QString::fromStdString("/biz/bots/mine/" + botID), t(bob)).status; }, 200},
        {"the name is free again, in any case",
         [&] { return call("POST", "/biz/bots/mine", t(carol), {{"name", "Mine"}, {"username", "HELPER_BOT"}}).status; }, 200},
        {"the deleted bot's account is gone",
         [&] { return call("GET", QString::fromStdString("/biz/presence/" + botID), t(alice)).status; }, 404},
        // Channels: the server owns the mark; only owner and admins post.
        {"a subscriber does not post in a channel", [&] { return relay(carolLink, text(carol, "c-2", "hi", "g2003")); },
         backend::relay_code::kNoRight},
        {"the owner does", [&] { return relay(bobLink, text(bob, "b-1", "news", "g2003")); }, 0},
        {"a client's edit keeps the channel mark",
         [&] {
             // The edit's own answer is not looked at, only its effect. Its `ex` has a theme and
             // no channel key, so if it simply replaced the stored one, g2003 would become a plain
             // group and carol's post would end with 0.
             relay(bobLink, {{"type", "groupSetInfo"}, {"groupID", "g2003"}, {"info", {{"ex", R"({"theme":1})"}}}});
             return relay(carolLink, text(carol, "c-3", "still no", "g2003"));
         }, backend::relay_code::kNoRight},
        {"a client cannot create a channel",
         [&] {
             // Sent with request() instead of relay(), because the new group's id is needed from
             // the answer. Bob is a plain member there, and a channel takes posts only from its
             // owner and admins, so his 0 shows that the mark in `ex` did not take effect.
             const Json made = aliceLink.request(
                 {{"type", "groupCreate"}, {"group", {{"groupName", "Mine"}, {"ex", R"({"channel":true,"k":2})"}}},
                  {"memberIDs", {"u1002"}}}, ++frameID);
             const std::string id = made["data"]["group"].value("groupID", "");
             return relay(bobLink, text(bob, "b-2", "a group after all", id.c_str()));
         }, 0},
        // Blocks stop nudges both ways.
        {"bob blocks alice", [&] { return relay(bobLink, {{"type", "black"}, {"userID", "u1001"}, {"add", true}}); }, 0},
        {"alice cannot nudge bob", [&] { return call("POST", "/biz/nudge", t(alice), {{"to", "u1002"}}).status; }, 403},
        {"nor bob alice", [&] { return call("POST", "/biz/nudge", t(bob), {{"to", "u1001"}}).status; }, 403},
        {"bob unblocks alice", [&] { return relay(bobLink, {{"type", "black"}, {"userID", "u1001"}, {"add", false}}); }, 0},
        // Pins name a message of the conversation by its own seq.
        {"alice writes to bob",
         [&] {
             // The whole answer is needed here for the message's seq. The pin, delete and readers
             // steps use it, and dmSeq + 50 serves as a seq that is not this message's.
             const Json sent = aliceLink.request(text(alice, "a-1", "findme plain", nullptr, "u1002"), ++frameID);
             dmSeq = sent["data"].value("seq", qint64(0));
             return sent.value("errCode", -1);
         }, 0},
        {"a pin with another message's seq",
         [&] { return call("POST", "/biz/msgs/pin", t(alice),
                           {{"conversationID", dm.toStdString()}, {"clientMsgID", "a-1"}, {"seq", dmSeq + 50}}).status; }, 404},
        {"a pin with its own seq",
         [&] { return call("POST", "/biz/msgs/pin", t(alice),
                           {{"conversationID", dm.toStdString()}, {"clientMsgID", "a-1"}, {"seq", dmSeq}}).status; }, 200},
        // Search leaves out what the caller deleted and what burns.
        {"a burning message", [&] { return relay(aliceLink, text(alice, "a-2", "findme burning", nullptr, "u1002", R"({"burn":30})")); }, 0},
        {"bob deletes the plain one for himself",
         [&] { return call("POST", "/biz/msgs/delete", t(bob), {{"conversationID", dm.toStdString()}, {"seqs", {dmSeq}}, {"both", false}}).status; }, 200},
        {"bob finds neither",
         [&] { return int(call("GET", "/biz/msgs/search?conv=" + dm + "&q=findme", t(bob)).body["messages"].size()); }, 0},
        {"alice finds the plain one only",
         [&] { return int(call("GET", "/biz/msgs/search?conv=" + dm + "&q=findme", t(alice)).body["messages"].size()); }, 1},
        // Readers come with their read time.
        {"bob reads the chat", [&] { return relay(bobLink, {{"type", "read"}, {"conversationID", dm.toStdString()}}); }, 0},
        {"alice sees when bob read",
         [&] {
             // readAt maps a reader's id to a time. An entry missing for bob reads as 0 and so
             // gives 0, not the expected 1.
             const ProgramAnswer a = call("GET", "/biz/msgs/readers?conversationID=" + dm + "&seq=" + QString::number(dmSeq), t(alice));
             return a.body["readAt"].value("u1002", qint64(0)) > 0 ? 1 : 0;
         }, 1},
        // Preferences stay bounded in total, not only per write.
        {"preferences grow by writes of 30 KB until the bound",
         [&] {
             // Each round adds 30 values of 1000 characters, about 30 KB, so four rounds would
             // come to about 120 KB. The loop ends at the first status other than 200, and that
             // must be the 413; if all four writes went through, the step would return 200 and
             // fail.
             int status = 200;
             for (int round = 0; round < 4 && status == 200; ++round) {
                 Json body = Json::object();
                 // The round is part of the key (k0_0 to k0_29, then k1_0 and on), so each write
                 // adds to the preferences. With the same keys again, it would only replace the
                 // earlier values and the total would not grow.
                 for (int k = 0; k < 30; ++k) body["k" + std::to_string(round) + "_" + std::to_string(k)] = std::string(1000, 'x');
                 status = call("PUT", "/biz/me/prefs", t(alice), body).status;
             }
             return status;
         }, 413},
        // Hidden mode of the Us lock needs a PIN.
        {"hidden mode without a PIN", [&] { return call("PUT", "/biz/circle/lock", t(alice), {{"hidden", true}}).status; }, 409},
        {"a PIN first", [&] { return call("POST", "/biz/circle/lock", t(alice), {{"pin", "2468"}}).status; }, 200},
        {"then hidden mode", [&] { return call("PUT", "/biz/circle/lock", t(alice), {{"hidden", true}}).status; }, 200},
    };
    // The table was complete before this loop; the requests themselves go out here, one step at a
    // time.
    for (const Step& s : steps) EXPECT_EQ(s.run(), s.expected) << s.row;
}

// Five wrong passwords, then a wait: per account and route, through a restart.
TEST_F(RightsRefusalsTest, PasswordsAreGuessedFiveTimesThenWait) {
    signInAll();
    const std::string wrong = md5("nope");
    // One entry per route that asks for the account password. The two bodies of an entry differ in
    // the password, so a refusal of the right one can come only from the wait. The password change
    // sets the same password again, so it would leave alice's login as it was even if it went
    // through.
    const struct {
        const char* route;
        const char* method;
        const char* path;
        Json wrongBody;
        Json rightBody;
    } routes[] = {
        {"password change", "PUT", "/biz/me/password", {{"password", wrong}, {"newPassword", md5("new-1")}},
         {{"password", md5("alice-demo-1")}, {"newPassword", md5("alice-demo-1")}}},
        {"two-step", "PUT", "/biz/me/twostep", {{"on", false}, {"password", wrong}},
         {{"on", false}, {"password", md5("alice-demo-1")}}},
        {"contact change", "PUT", "/biz/me/contact", {{"email", "new@example.org"}, {"password", wrong}},
         {{"email", "new@example.org"}, {"password", md5("alice-demo-1")}}},
        {"Us PIN reset", "POST", "/biz/circle/lock/reset", {{"password", wrong}, {"pin", "1357"}},
         {{"password", md5("alice-demo-1")}, {"pin", "1357"}}},
    };
    // Alice makes the wrong tries on each route in turn with one token. The second route begins at
    // 4 left again although the first is already waiting, which shows that the routes are counted
    // apart.
    for (const auto& r : routes) {
        // Tries 1 to 4 are plain refusals that tell how many are left: 4, 3, 2, then 1.
        for (int i = 1; i <= 4; ++i) {
            const ProgramAnswer a = call(r.method, r.path, t(alice), r.wrongBody);
            EXPECT_EQ(a.status, 403) << r.route << " try " << i;
            EXPECT_EQ(a.body.value("left", -1), 5 - i) << r.route;
        }
        // The fifth wrong try is itself answered with the wait, and not first with a 403 that has
        // 0 left.
        const ProgramAnswer fifth = call(r.method, r.path, t(alice), r.wrongBody);
        EXPECT_EQ(fifth.status, 429) << r.route;
        EXPECT_GT(fifth.body.value("wait", 0), 0) << r.route;
        EXPECT_EQ(call(r.method, r.path, t(alice), r.rightBody).status, 429) << r.route << ": the right one waits too";
        // The same wrong body from bob gets a 403 and no 429, so the count belongs to the account
        // and not to the route as a whole.
        EXPECT_EQ(call(r.method, r.path, t(bob), r.wrongBody).status, 403) << r.route << ": another account still tries";
    }
    // Sign-in: the sixth try is refused even with the right password.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(loginCode("carol", "wrong"), 20002) << i;
    // Four wrong logins gave 20002; the code changes on the fifth, as the status does on the
    // routes above.
    EXPECT_EQ(loginCode("carol", "wrong"), 20008) << "the fifth wrong try starts the wait";
    Json data;
    EXPECT_EQ(loginCode("carol", "carol-demo-3", &data), 20008);
    EXPECT_GT(data.value("wait", 0), 0);
    EXPECT_EQ(loginCode("bob", "bob-demo-2"), 0) << "other accounts sign in";

    // Started on the same folder with no seed given, so the counts and waits must come from what
    // the program kept there.
    backend.stop();
    backend.start(dir.path());
    bob = signIn("bob", "bob-demo-2");
    EXPECT_EQ(loginCode("carol", "carol-demo-3"), 20008) << "the wait outlives a restart";
    // Alice waits on four routes, but not at sign-in, which has its own count. She can therefore
    // get a token to try the password change with.
    alice = signIn("alice", "alice-demo-1");
    EXPECT_EQ(call("PUT", "/biz/me/password", t(alice), routes[0].rightBody).status, 429);
}

// The Us PIN's wrong tries count on the same limiter as passwords (route
// "usPin", per user): kept through restarts, answered as the lock answers.
TEST_F(RightsRefusalsTest, UsPinTriesAreLimitedPerUserThroughRestarts) {
    signInAll();
    // Reads `alice` at each call, so after a restart it uses the token of her new sign-in.
    auto verify = [&](const char* pin) { return call("POST", "/biz/circle/lock/verify", t(alice), {{"pin", pin}}); };
    // An ASSERT, because without a PIN the tries below would not be counted at all: verify answers
    // 409 then, as bob's does further down.
    ASSERT_EQ(call("POST", "/biz/circle/lock", t(alice), {{"pin", "2468"}}).status, 200);
    // Two of the five tries are used before the restart, leaving 4 and then 3. The next one must
    // answer 2; a count lost in the restart would answer 4.
    for (int i = 1; i <= 2; ++i) {
        const ProgramAnswer a = verify("1111");
        EXPECT_EQ(a.status, 403) << i;
        EXPECT_EQ(a.body.value("left", -1), 5 - i);
        EXPECT_EQ(a.body.value("error", std::string()), "wrong PIN");
    }
    backend.stop();
    backend.start(dir.path());
    alice = signIn("alice", "alice-demo-1");
    bob = signIn("bob", "bob-demo-2");
    EXPECT_EQ(verify("1111").body.value("left", -1), 2) << "the count outlives a restart";
    EXPECT_EQ(verify("1111").body.value("left", -1), 1);
    const ProgramAnswer locked = verify("1111");
    EXPECT_EQ(locked.status, 429) << "the fifth wrong PIN starts the wait";
    EXPECT_EQ(locked.body.value("error", std::string()), "too many wrong PINs");
    EXPECT_GT(locked.body.value("wait", 0), 0);
    EXPECT_EQ(verify("2468").status, 429) << "the right PIN waits too";
    EXPECT_EQ(call("DELETE", "/biz/circle/lock", t(alice), {{"pin", "2468"}}).status, 429) << "so does turning it off";
    // A 409 means the request got as far as looking for a PIN. Were the wait shared between users,
    // bob would get 429 here.
    EXPECT_EQ(call("POST", "/biz/circle/lock/verify", t(bob), {{"pin", "2468"}}).status, 409)
        << "another user is not held back (and has no PIN)";

    // The first restart came in the middle of the count; this one comes during the wait, which has
    // to be kept as well.
    backend.stop();
    backend.start(dir.path());
    alice = signIn("alice", "alice-demo-1");
    EXPECT_EQ(verify("2468").status, 429) << "the wait outlives a restart";
    // A new PIN set with the account password ends the wait; the password's
    // own count is apart from the PIN's.
    EXPECT_EQ(call("POST", "/biz/circle/lock/reset", t(alice), {{"password", md5("alice-demo-1")}, {"pin", "1357"}}).status,
              200);
    EXPECT_EQ(verify("1357").status, 200);
    // One wrong try out of a fresh five leaves 4, so neither the old count nor the old wait is
    // carried over to the new PIN.
    EXPECT_EQ(verify("0000").body.value("left", -1), 4) << "counted afresh";
}

// The server's own limits: slow or silent connections cannot keep the app out,
// unsigned IM links close, uploads are judged by their head.
TEST_F(RightsRefusalsTest, ConnectionsAndUploadsAreJudgedEarly) {
    signInAll();
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // The connections are all begun before any is waited for, so they are set up side by side
    // instead of one after another.
    for (int i = 0; i < 140; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, backend.port());
        slow.push_back(std::move(s));
    }
    for (auto& s : slow) {
        ASSERT_TRUE(s->waitForConnected(test::kDeadline));
        // A single byte begins a request that never gets its end, so the server has something to
        // wait for on each of these connections.
        s->write("G");
        s->flush();
    }
    EXPECT_EQ(call("GET", "/biz/me/session", t(alice)).status, 200) << "the app gets through 140 stalled links";
    // Destroying the sockets closes them, so the checks below do not run beside 140 stalled
    // connections.
    slow.clear();

    QWebSocket unsigned_;
    bool closed = false;
    QObject::connect(&unsigned_, &QWebSocket::disconnected, [&] { closed = true; });
    // Nothing is sent after the upgrade, so the only thing that can end this wait in time is the
    // server closing the link.
    unsigned_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(backend.port())));
    EXPECT_TRUE(waitUntil([&] { return closed; }, test::kDeadline)) << "a link that never logs in is closed";
    // The counterpart: a link that has logged in is still connected.
    test::ImTestLink signedIn(backend.port(), bob);
    EXPECT_EQ(signedIn.socket.state(), QAbstractSocket::ConnectedState);

    QTcpSocket upload;
    upload.connectToHost(QHostAddress::LocalHost, backend.port());
    ASSERT_TRUE(upload.waitForConnected(test::kDeadline));
    // The head announces 60 MB, but no byte of the body follows. A server that read the body
    // before checking the token would not answer, and the wait below would run out.
    upload.write("POST /im-api/third/upload?name=a.bin HTTP/1.1\r\nHost: x\r\ntoken: not-a-token\r\n"
                 "Content-Length: 60000000\r\n\r\n");
    upload.flush();
    QByteArray answer;
    EXPECT_TRUE(waitUntil([&] {
        // Added up over the calls, since the answer may arrive in pieces and the code could be
        // split between two reads.
        answer += upload.readAll();
        return answer.contains("1501");
    }, test::kDeadline)) << "refused from the head, before any body: " << answer.toStdString();
}

}  // namespace

namespace {

// An IM link counts against the server's connection limits from its upgrade
// until it closes, and one that never logs in closes by itself.
TEST(RelayLinkLimits, UnsignedLinksCountUntilTheirLoginDeadlineCloses) {
    // Made before the server, so that the server's timers run on the fake clock. The server lives
    // in the test's own process here, because the clock of a separate program could not be moved
    // from the test.
    ScopedFakeClock fake;
    backend::LocalServer server;
    server.loadData();
    ASSERT_TRUE(server.listen());
    QWebSocket link;
    bool closed = false;
    QObject::connect(&link, &QWebSocket::disconnected, [&] { closed = true; });
    link.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(server.http.port())));
    ASSERT_TRUE(waitUntil([&] { return link.state() == QAbstractSocket::ConnectedState; }, test::kDeadline));
    EXPECT_EQ(server.http.openConnections(), 1) << "the upgraded link is counted";
    // One millisecond short of the deadline the link must still be open. Events are processed
    // before the check, so that a close made too early would have a chance to show.
    fake.clock.advance(server.relay.loginDeadlineMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed) << "a link has its deadline to log in";
    fake.clock.advance(1);
    // The deadline is reached on the fake clock, but the close travels over a real socket and has
    // to be waited for.
    EXPECT_TRUE(waitUntil([&] { return closed; }, test::kDeadline));
    // Waited for separately: the client may see the close before the server has taken the link off
    // its count.
    EXPECT_TRUE(waitUntil([&] { return server.http.openConnections() == 0; }, test::kDeadline));
}

}  // namespace

namespace {

// Frame fields of another type than expected are read as missing: the request
// goes through (or is refused for its content), never with the JSON library's
// own error text.
TEST_F(RightsRefusalsTest, WronglyTypedFrameFieldsAreReadAsMissing) {
    signInAll();
    test::ImTestLink carolLink(backend.port(), carol);
    int id = 100;
    // The type and groupID are right, so the request can be carried out; reqMsg is an object,
    // joinSource a word and `ex` an array where other types are expected. The errCode must still
    // be 0.
    const Json join = carolLink.request({{"type", "groupJoin"}, {"groupID", "g2002"},
                                         {"reqMsg", {{"not", "text"}}}, {"joinSource", "three"},
                                         {"ex", Json::array({1, 2})}}, ++id);
    EXPECT_EQ(join.value("errCode", -1), 0) << join.dump();
    EXPECT_EQ(join.dump().find("json.exception"), std::string::npos) << join.dump();
    // Only the error text is checked here, as the remark may be refused for its content. The JSON
    // library begins its messages with "[json.exception.", which is why that text is searched for.
    const Json remark = carolLink.request({{"type", "friendRemark"}, {"userID", "u1001"},
                                           {"remark", 42}}, ++id);
    EXPECT_EQ(remark.dump().find("json.exception"), std::string::npos) << remark.dump();
}

}  // namespace
