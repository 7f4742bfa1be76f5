// The Us space on the fenk-backend program: the circle keeps each group's
// chats and only chats of the user's own, and the client's PIN lock (the
// app's UsLock over the REST client) reads the program's answers: defaults,
// wrong tries counting down to a wait, hidden mode, reset by password.
#include "backend_program/im_test_link.h"
#include "backend_program/program_calls.h"

#include "api/auth_api.h"
#include "api/biz_api.h"
#include "im/us_lock/us_lock.h"
#include "services/preferences.h"

#include <QDate>

using namespace fenk;
using test::ProgramAnswer;
using test::await;
using us::PinResult;

namespace {

// Covers the private space from both ends: direct calls check what the program stores and refuses,
// and the app's own lock object is run against the same program to see that it reads the answers
// rightly. Two message links listen while pairs change, to check that both people are told. Much
// of this is a sequence in which each call depends on the state left by the last, such as the
// count of wrong PINs or the stage a pair has reached. Rows in the tables therefore cannot be
// moved freely.
class UsSpaceRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
    }
    // A body with a "chat" goes to the route for a single chat, any other to the circle as a
    // whole. It expects 200 from each call, so refusals are tested with call() directly.
    Json circle(const char* method, const QByteArray& token, const Json& body = {}) {
        const ProgramAnswer a = call(method, QString("/biz/circle") + (body.contains("chat") ? "/chats" : ""), token, body);
        EXPECT_EQ(a.status, 200) << method << " " << body.dump();
        return a.body;
    }
    QByteArray alice, bob;
};

// A group that does not exist and a group without chats both give an empty list.
QStringList chatsOf(const Json& circle, const std::string& group) {
    QStringList out;
    for (const Json& g : circle.value("groups", Json::array()))
        if (g.value("id", std::string()) == group)
            for (const Json& c : g.value("chats", Json::array())) out << QString::fromStdString(c.get<std::string>());
    return out;
}

}  // namespace

TEST_F(UsSpaceRoutesTest, CircleKeepsChatsInTheirGroupsAndOnlyTheUsersOwn) {
    EXPECT_EQ(circle("GET", alice), Json({{"groups", Json::array()}})) << "a new circle has no group";
    // Moving the first chat in names the default group; a one-to-one chat with
    // an existing user counts before any message.
    Json c = circle("POST", alice, {{"chat", "si_u1001_u1002"}, {"group", "main"}, {"name", ""}});
    // A one-to-one chat's id is built from its two user ids; alice is u1001, so this chat is one
    // of hers.
    EXPECT_EQ(chatsOf(c, "main"), QStringList{"si_u1001_u1002"});
    c = circle("POST", alice, {{"chat", "si_u1001_u1002"}, {"group", "gnew"}, {"name", "Family"}});
    EXPECT_TRUE(chatsOf(c, "main").isEmpty()) << "a chat sits in one group";
    EXPECT_EQ(chatsOf(c, "gnew"), QStringList{"si_u1001_u1002"});
    // Index 1, because the emptied "main" stays in the list as the first group.
    EXPECT_EQ(c["groups"][1].value("name", std::string()), "Family");

    // The 404 rows name a chat that alice does not have: one between two others, one with an
    // unknown user, one with herself. The 400 rows use her own id or no chat at all, and fail on
    // the name's length or on a repeated group id. The same ownership rule has to hold for a whole
    // save as for a single move.
    struct Refusal {
        const char* what;
        const char* method;
        const char* path;
        Json body;
        int status;
    } refusals[] = {
        {"another pair's chat", "POST", "/biz/circle/chats", {{"chat", "si_u1002_u1003"}, {"group", "main"}, {"name", ""}}, 404},
        {"a chat with nobody", "POST", "/biz/circle/chats", {{"chat", "si_u1001_u9999"}, {"group", "main"}, {"name", ""}}, 404},
        {"a chat with oneself", "POST", "/biz/circle/chats", {{"chat", "si_u1001_u1001"}, {"group", "main"}, {"name", ""}}, 404},
        {"a group's name past the limit", "POST", "/biz/circle/chats",
         {{"chat", "si_u1001_u1003"}, {"group", "g2"}, {"name", std::string(41, 'x')}}, 400},
        {"a stranger's chat smuggled in by a save", "PUT", "/biz/circle",
         {{"groups", {{{"id", "main"}, {"name", ""}, {"chats", {"si_u1002_u1003"}}}}}}, 404},
        {"two groups with one id", "PUT", "/biz/circle",
         {{"groups", {{{"id", "a"}, {"name", ""}, {"chats", Json::array()}}, {{"id", "a"}, {"name", ""}, {"chats", Json::array()}}}}}, 400},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(call(r.method, r.path, alice, r.body).status, r.status) << r.what;

    // A save keeps the chats already there and drops a deleted group's chats.
    c = circle("PUT", alice, {{"groups", {{{"id", "gnew"}, {"name", "Home"}, {"chats", {"si_u1001_u1002"}}}}}});
    // A save replaces the whole list: "main" was left out of it and is gone, while "gnew" takes
    // its new name.
    EXPECT_EQ(c["groups"].size(), 1u);
    EXPECT_EQ(chatsOf(c, "gnew"), QStringList{"si_u1001_u1002"});
    // No group is named: the chat sits in one group at most, so its id is enough to find it.
    c = circle("DELETE", alice, {{"chat", "si_u1001_u1002"}});
    EXPECT_TRUE(chatsOf(c, "gnew").isEmpty());
    EXPECT_EQ(circle("GET", bob), Json({{"groups", Json::array()}})) << "each user's own";
}

TEST_F(UsSpaceRoutesTest, TheAppsLockReadsTheProgramsAnswers) {
    api::BizApi biz([this] { return QString::fromUtf8(alice); }, [] { return QString(); });
    FilePreferences prefs(dir.path() + "/prefs.json");
    // The lambda spells out its return type because it would otherwise return a copy of the client
    // instead of a reference. The client and the preferences are declared first, so they outlive
    // the lock that uses them.
    us::UsLock lock(us::UsLockApi::over([&biz]() -> api::BizApi& { return biz; }), prefs);
    // The lock's state is read only after this load, which fetches it for the given user.
    await(lock.load("u1001"), test::kProgramDeadline);
    EXPECT_FALSE(lock.state.get().on);
    EXPECT_EQ(lock.state.get().autoLock, 60) << "a new lock waits a minute";
    EXPECT_EQ(test::bizStatus(lock.setHidden(true)), 409) << "hidden mode needs a PIN";

    ASSERT_TRUE(await(lock.setPin("2468"), test::kProgramDeadline).isOk());
    EXPECT_TRUE(lock.state.get().on);
    EXPECT_TRUE(lock.unlocked.get()) << "who just chose the PIN is inside";
    // Looks at what the lock keeps on the device under this user's key.
    EXPECT_FALSE(prefs.getString("usLock.u1001").contains("2468")) << "the PIN is never stored";
    const ProgramAnswer raw = call("GET", "/biz/circle/lock", alice);
    EXPECT_FALSE(raw.body.contains("hash")) << "nor sent back";
    // Choosing the PIN left the space open, so it has to be closed before the tries below mean
    // anything.
    lock.lock();

    // Five wrong PINs are allowed, the fifth starting the wait. The first two rows must not use
    // any up: had they been sent, "1111" would leave 2 tries and not 4.
    struct Try {
        const char* pin;
        PinResult::Kind kind;
        std::optional<int> left;
    } tries[] = {
        {"12a4", PinResult::Kind::wrong, std::nullopt},     // not a PIN: never sent
        {"1234567", PinResult::Kind::wrong, std::nullopt},  // seven digits: never sent
        {"1111", PinResult::Kind::wrong, 4},
        {"1112", PinResult::Kind::wrong, 3},
        {"1113", PinResult::Kind::wrong, 2},
        {"1114", PinResult::Kind::wrong, 1},
        {"1115", PinResult::Kind::wait, std::nullopt},
        {"2468", PinResult::Kind::wait, std::nullopt},  // even the right one waits
    };
    for (const Try& t : tries) {
        const PinResult r = await(lock.unlock(t.pin), test::kProgramDeadline);
        EXPECT_EQ(r.kind, t.kind) << t.pin;
        EXPECT_EQ(r.left, t.left) << t.pin;
        if (r.kind == PinResult::Kind::wait) {
            EXPECT_GT(r.wait, 0);
        }
        // Holds for each row, the right PIN included: during the wait it must not open the space
        // on the device either.
        EXPECT_TRUE(lock.locked()) << t.pin;
    }
    // The login password proves the user: a wrong one is refused, the right
    // one sets a new PIN, ends the wait and opens the space.
    EXPECT_EQ(await(lock.resetPin(api::md5Hex("nope"), "1357"), test::kProgramDeadline).kind, PinResult::Kind::wrong);
    EXPECT_TRUE(await(lock.resetPin(api::md5Hex("alice-demo-1"), "1357"), test::kProgramDeadline).isOk());
    EXPECT_FALSE(lock.locked());
    // Closed again to show that the new PIN really opens the space and that no wait is left over.
    lock.lock();
    EXPECT_TRUE(await(lock.unlock("1357"), test::kProgramDeadline).isOk());

    // The same call was refused with 409 before there was a PIN.
    await(lock.setHidden(true), test::kProgramDeadline);
    // 0 differs from the default of 60, so the check below cannot pass on an unchanged value.
    await(lock.setAutoLock(0), test::kProgramDeadline);
    EXPECT_TRUE(lock.hidden());
    EXPECT_EQ(lock.state.get().autoLock, 0);
    // Turning the lock off asks for the PIN as well, and a wrong one leaves it on.
    EXPECT_EQ(await(lock.turnOff("0000"), test::kProgramDeadline).kind, PinResult::Kind::wrong);
    EXPECT_TRUE(await(lock.turnOff("1357"), test::kProgramDeadline).isOk());
    EXPECT_FALSE(lock.state.get().on);
    EXPECT_FALSE(lock.hidden()) << "turning off ends hidden mode";
    EXPECT_FALSE(lock.unlocked.get());
}

// A pair's change reaches both people at once: a couple tip in their chat and
// the pairs notice that makes each side reload.
TEST_F(UsSpaceRoutesTest, PairChangesTellBothPeople) {
    api::AuthApi auth(QStringLiteral("device-pairs"));
    const api::AuthResult a = await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), test::kProgramDeadline);
    const api::AuthResult b = await(auth.loginWith({"bob", "bob-demo-2", {}, {}}), test::kProgramDeadline);
    test::ImTestLink aliceLink(backend.port(), a), bobLink(backend.port(), b);
    const QByteArray at = a.imToken.toUtf8(), bt = b.imToken.toUtf8();
    // The steps follow one pair through its life: a proposal needs an accepted pair, and ending it
    // needs one too. The expected texts hold backslashes because the tip is JSON carried as a
    // string inside the frame's own JSON, so its quotes arrive escaped.
    struct Step {
        const char* what;
        const QByteArray* token;
        const char* method;
        const char* path;
        Json body;
        int status;
        const char* op;  // the tip's op both must hear; nullptr: nothing is told
        const char* carries = nullptr;  // and what the tip carries besides
    } steps[] = {
        {"invite oneself", &at, "POST", "/biz/pairs/invite", {{"to", "u1001"}, {"kind", "couple"}}, 404, nullptr},
        {"invite", &at, "POST", "/biz/pairs/invite", {{"to", "u1002"}, {"kind", "couple"}}, 200, "invite",
         R"(\"kind\":\"couple\")"},
        {"accept", &bt, "POST", "/biz/pairs/accept", {{"from", "u1001"}, {"public", false}}, 200, "accept"},
        // "to" is the kind a proposal asks for, never a user id.
        {"propose", &bt, "POST", "/biz/pairs/u1001/propose", {{"kind", "family"}}, 200, "propose",
         R"(\"to\":\"family\")"},
        {"end", &at, "DELETE", "/biz/pairs/u1002", {}, 200, "end", R"(\"kind\":\"couple\")"},
    };
    for (const Step& s : steps) {
        // Emptied before each call, so that a notice left from an earlier step cannot satisfy this
        // one.
        aliceLink.frames.clear();
        bobLink.frames.clear();
        EXPECT_EQ(call(s.method, s.path, *s.token, s.body).status, s.status) << s.what;
        // The refused invitation has only its status to check; there is no frame to wait for.
        if (!s.op) continue;
        const std::string tip = std::string(R"(fenk.couple\",\"op\":\")") + s.op;
        // Both links are checked, so the person who made the change has to be told as well as the
        // other.
        for (test::ImTestLink* link : {&aliceLink, &bobLink}) {
            EXPECT_TRUE(test::waitUntil([&] { return link->heard("tavro.pairs") && link->heard(tip); }, test::kProgramDeadline))
                << s.what;
            // Needs no wait of its own: these words travel in the same tip that was just heard.
            if (s.carries) {
                EXPECT_TRUE(link->heard(s.carries)) << s.what;
            }
            // The start "u100" matches both users' ids. The invitation's request did have a user
            // in its "to", and the tip must not pass that on.
            EXPECT_FALSE(link->heard(R"(\"to\":\"u100)")) << s.what << ": the tip names no user in \"to\"";
        }
    }
    // The ended pair's record runs from its start to its end.
    const ProgramAnswer history = call("GET", "/biz/pairs/history?tz=0", at, {});
    ASSERT_EQ(history.status, 200);
    const Json& ended = history.body["ended"];
    ASSERT_TRUE(ended.is_array() && !ended.empty());
    const Json& marks = ended.back()["milestones"];
    // Two marks at least, the start and the end; others may lie between them.
    ASSERT_TRUE(marks.is_array() && marks.size() >= 2);
    EXPECT_EQ(marks.front()["type"], "start");
    EXPECT_EQ(marks.back()["type"], "end");
}

TEST_F(UsSpaceRoutesTest, APairsStartDayLiesBetween1970AndToday) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Three days ahead is more than time zones can differ, so the day is in the future whatever
    // zone the program counts in.
    const QString later = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    // 1969-12-31 and 1970-01-01 lie on the two sides of the lower limit. The others fail on form:
    // a month 13, a month and day without leading zeros, a word. The one good day comes last, and
    // it leaves the invitation that bob accepts below.
    const struct {
        QString since;
        int status;
    } cases[] = {
        {"0001-01-01", 400}, {"1969-12-31", 400}, {later, 400},   {"2024-13-01", 400},
        {"2024-1-1", 400},   {"yesterday", 400},  {"1970-01-01", 200},
    };
    for (const auto& c : cases) {
        const ProgramAnswer a = call("POST", "/biz/pairs/invite", alice,
                                     {{"to", "u1002"}, {"kind", "bestie"}, {"since", c.since.toStdString()}});
        EXPECT_EQ(a.status, c.status) << c.since.toStdString();
    }
    // A proposed new day follows the same rule.
    ASSERT_EQ(call("POST", "/biz/pairs/accept", bob, {{"from", "u1001"}, {"public", false}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/pairs/u1001/propose", bob, {{"since", "0001-01-01"}}).status, 400);
    // Today itself is still allowed, so the upper limit is inclusive.
    EXPECT_EQ(call("POST", "/biz/pairs/u1001/propose", bob, {{"since", today.toStdString()}}).status, 200);
    // The proposal has not been answered yet, which does not keep the pair from being ended.
    EXPECT_EQ(call("DELETE", "/biz/pairs/u1002", alice, {}).status, 200);
}
