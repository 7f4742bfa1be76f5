// The back end's group-call rules, asked through the client's own requests:
// who may start and join, the limits, the device rules, the notices, lapsed
// participants and the record at the last leave.
#include "backend/calls/call_book.h"
#include "backend/calls/call_routes.h"
#include "gcalls/gcall_world.h"

namespace fenk::test {
namespace {

using gcalls::GcallApi;
using gcalls::GcallTrack;
using gcalls::gcall_models::gcallErrCode;

// The refusal's code of a request (empty when it went through).
template <typename T>
QString codeOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (...) {
        return gcallErrCode(std::current_exception());
    }
    return {};
}

// The HTTP status of a refused request (0 when it went through).
template <typename T>
int statusOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const api::BizException& e) {
        return e.status;
    }
    return 0;
}

class GcallRoutesTest : public GcallWorld {};

TEST_F(GcallRoutesTest, WhoMayStart) {
    auto* alice = party("alice", "a-pc", false);
    auto* carol = party("carol", "c-pc", false);
    auto* erin = party("erin", "e-pc", false);
    struct Case {
        GcallParty* who;
        const char* group;
        const char* media;
        const char* code;
    };
    const std::vector<Case> refused = {
        {erin, "g3", "voice", "not_member"},
        {alice, "g2", "voice", "channel"},
        {alice, "nope", "voice", ""},  // no such group: a plain 404
        {alice, "g1", "radio", ""},
    };
    for (const Case& c : refused) {
        const QString code = codeOf(c.who->api->start(c.group, c.media));
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.group;
    }
    EXPECT_FALSE(book().callOfGroup("g2"));
    // Admin-only: the owner switches it on; an admin may still start, a member not.
    EXPECT_EQ(codeOf(carol->api->setAdminOnly("g1", true)), "admin_only") << "a member cannot change it";
    await(alice->api->setAdminOnly("g1", true));
    EXPECT_TRUE(await(carol->api->group("g1")).adminOnly);
    EXPECT_FALSE(await(carol->api->group("g1")).canStart);
    EXPECT_EQ(codeOf(carol->api->start("g1", "voice")), "admin_only");
    auto* bob = party("bob", "b-pc", false);
    EXPECT_EQ(codeOf(bob->api->start("g1", "voice")), "") << "an admin starts";
    EXPECT_EQ(codeOf(carol->api->join(book().callOfGroup("g1")->callID)), "") << "members still join";
    // Switched off in the configuration.
    server.pub.config["groupCalls"] = false;
    EXPECT_EQ(codeOf(alice->api->start("g3", "voice")), "disabled");
}

TEST_F(GcallRoutesTest, BusyFullRateAndOneCallPerGroup) {
    server.pub.config["gcallMaxPeople"] = 3;
    auto* alice = party("alice", "a-pc", false);
    auto* bob = party("bob", "b-pc", false);
    auto* carol = party("carol", "c-pc", false);
    auto* dave = party("dave", "d-pc", false);
    const Json first = await(alice->api->start("g1", "video"));
    const QString callID = QString::fromStdString(jsafe::text(jsafe::member(first, "call"), "callID"));
    ASSERT_FALSE(callID.isEmpty());
    EXPECT_EQ(jsafe::integer(first, "iceTTL"), 3600);
    EXPECT_TRUE(jsafe::flag(first, "camAllowed"));
    // A second start in the group joins the running call.
    const Json second = await(bob->api->start("g1", "voice"));
    EXPECT_EQ(jsafe::text(jsafe::member(second, "call"), "callID"), callID.toStdString());
    EXPECT_EQ(jsafe::text(jsafe::member(second, "call"), "media"), "video");
    // In a call already: no other group call.
    EXPECT_EQ(codeOf(alice->api->start("g3", "voice")), "self_busy");
    await(carol->api->join(callID));
    try {
        await(dave->api->join(callID));
        ADD_FAILURE() << "a fourth person joined a call of three";
    } catch (const api::BizException& e) {
        EXPECT_EQ(gcallErrCode(std::current_exception()), "full");
        EXPECT_EQ(jsafe::integer(*e.data, "max"), 3) << "the limit rides along for the text";
    }
    // Starting too often: five starts a minute, then "rate".
    auto* dave2 = party("dave", "d-pc2", false);
    QString code;
    for (int i = 0; i < 6 && code.isEmpty(); ++i) {
        code = codeOf(dave2->api->start("g3", "voice"));
        if (code.isEmpty()) await(dave2->api->op(book().callOfGroup("g3")->callID, "leave"));
    }
    EXPECT_EQ(code, "rate");
    clock.clock.advance(61'000);
    EXPECT_EQ(codeOf(dave2->api->start("g3", "voice")), "");
}

TEST_F(GcallRoutesTest, OneToOneCallMakesBusy) {
    auto* alice = party("alice", "a-pc");
    auto* bob = party("bob", "b-pc");
    auto& calls = backend::callBookOf(server);
    calls.now = [this] { return clock.clock.nowMs(); };
    // alice and bob are friends and both online: a one-to-one call rings.
    const auto dialled = calls.dial("u1", "a-pc", "u2", "voice");
    ASSERT_TRUE(std::holds_alternative<Json>(dialled));
    EXPECT_EQ(codeOf(alice->api->start("g1", "voice")), "self_busy");
    EXPECT_EQ(codeOf(bob->api->start("g1", "voice")), "self_busy");
}

TEST_F(GcallRoutesTest, DevicesCamerasAndScreens) {
    auto* alice = party("alice", "a-pc", false);
    auto* alicePhone = party("alice", "a-phone", false);
    auto* bob = party("bob", "b-pc", false);
    auto* carol = party("carol", "c-pc", false);
    const QString id =
        QString::fromStdString(jsafe::text(jsafe::member(await(alice->api->start("g1", "video")), "call"), "callID"));
    // The same user on another device is told so, and every step of this call is refused there.
    EXPECT_EQ(codeOf(alicePhone->api->join(id)), "other_device");
    EXPECT_EQ(codeOf(alicePhone->api->start("g1", "voice")), "other_device");
    EXPECT_EQ(codeOf(alicePhone->api->op(id, "ping")), "other_device");
    EXPECT_EQ(codeOf(alicePhone->api->state(id, {.cam = true})), "other_device");
    const auto mine = await(alicePhone->api->mine());
    ASSERT_TRUE(mine.call);
    EXPECT_EQ(mine.device, "a-pc");
    // A device header that is not the token's own is refused.
    GcallApi liar(GcallApi::bizTransport(*alicePhone->biz), [] { return QStringLiteral("a-pc"); });
    EXPECT_EQ(statusOf(liar.op(id, "leave")), 403) << "the phone cannot leave for the computer";
    EXPECT_TRUE(book().find(id)->member("u1"));
    // Two camera slots.
    await(bob->api->join(id));
    await(carol->api->join(id));
    EXPECT_TRUE(await(alice->api->state(id, {.cam = true})));
    await(bob->api->state(id, {.cam = true}));
    try {
        await(carol->api->state(id, {.cam = true}));
        ADD_FAILURE() << "a third camera in a call of two slots";
    } catch (const api::BizException& e) {
        EXPECT_EQ(gcallErrCode(std::current_exception()), "cam_full");
        EXPECT_EQ(jsafe::integer(*e.data, "maxVideo"), 2);
    }
    const Json third = await(carol->api->join(id));
    EXPECT_FALSE(jsafe::flag(third, "camAllowed", true)) << "a rejoin sees the slots taken";
    // One screen at a time.
    await(bob->api->state(id, {.screen = true}));
    EXPECT_EQ(codeOf(carol->api->state(id, {.screen = true})), "screen_busy");
    const auto v = await(bob->api->state(id, {.screen = false}));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->sharer());
    EXPECT_EQ(codeOf(carol->api->state(id, {.screen = true})), "");
    // The relay's routes refuse outsiders like the rest.
    auto* erin = party("erin", "e-pc", false);
    EXPECT_EQ(codeOf(erin->api->pull(id, {})), "not_member");
}

// The relay sends each member at most a set number of tracks: the camera
// limit shrinks so that everyone's sound, the cameras and a screen fit.
TEST_F(GcallRoutesTest, CameraLimitKeepsEveryMembersTracksWithinTheRelays) {
    auto* alice = party("alice", "a-pc", false);
    struct Case {
        int people, cameras, expected;
    };
    for (const Case c : {Case{9, 6, 6}, Case{50, 50, 8}, Case{30, 40, 28}}) {
        server.pub.config["gcallMaxPeople"] = c.people;
        server.pub.config["gcallMaxVideo"] = c.cameras;
        const auto g = await(alice->api->group("g1"));
        EXPECT_EQ(g.maxVideo, c.expected) << c.people << " people";
        EXPECT_LE(c.people + g.maxVideo, backend::GcallBook::kRelayTracksPerMember);
    }
}

TEST_F(GcallRoutesTest, NoticesLapsesAndTheRecord) {
    auto* alice = party("alice", "a-pc");
    auto* bob = party("bob", "b-pc");
    auto* carol = party("carol", "c-pc");
    const QString id =
        QString::fromStdString(jsafe::text(jsafe::member(await(alice->api->start("g1", "voice")), "call"), "callID"));
    ASSERT_TRUE(waitUntil([&] {
        const auto n = bob->notices();
        return std::any_of(n.begin(), n.end(), [](const auto& e) { return e.kind == "ring"; });
    }));
    for (const auto& e : bob->notices())
        if (e.kind == "ring") {
            EXPECT_EQ(e.forUser, "u2");
            EXPECT_EQ(e.from, "u1");
            EXPECT_EQ(e.ringSeconds, 45);
        }
    const auto aliceRings = alice->notices();
    EXPECT_TRUE(std::none_of(aliceRings.begin(), aliceRings.end(), [](const auto& e) { return e.kind == "ring"; }))
        << "the starter is not rung";
    await(bob->api->join(id));
    await(carol->api->op(id, "decline"));
    ASSERT_TRUE(waitUntil([&] {
        const auto n = carol->notices();
        return std::any_of(n.begin(), n.end(), [](const auto& e) { return e.kind == "declined" && e.forUser == "u3"; });
    }));
    // Pings keep a participant in; one whose pings lapse is removed.
    advance(20'000, 5'000);
    await(bob->api->op(id, "ping"));
    advance(15'000, 5'000);
    sweep();
    ASSERT_TRUE(book().find(id));
    EXPECT_FALSE(book().find(id)->member("u1")) << "alice sent no ping for 35 s";
    EXPECT_TRUE(book().find(id)->member("u2"));
    EXPECT_EQ(codeOf(alice->api->op(id, "ping")), "not_member");
    clock.clock.advance(5'000);
    await(bob->api->op(id, "leave"));
    EXPECT_FALSE(book().find(id));
    EXPECT_EQ(codeOf(bob->api->op(id, "ping")), "ended") << "410 for an ended call";
    // The record went into the group, as the starter's, once.
    ASSERT_TRUE(waitUntil([&] { return !carol->records().empty(); }));
    const Json record = carol->records().front();
    EXPECT_EQ(jsafe::text(record, "callID"), id.toStdString());
    EXPECT_EQ(jsafe::integer(record, "count"), 2);
    EXPECT_EQ(jsafe::integer(record, "secs"), 40);
    EXPECT_EQ(carol->records().size(), 1u);
    const auto n = carol->notices();
    EXPECT_TRUE(std::any_of(n.begin(), n.end(), [](const auto& e) { return e.kind == "ended"; }));
}

// A member removed from the group is out of its call at once: every step
// they try is refused, they and the others hear it (the relay's side is in
// the media tests); a dismissed group's call ends for everyone without a record.
TEST_F(GcallRoutesTest, LeavingTheGroupLeavesItsCall) {
    auto* alice = party("alice", "a-pc");
    auto* bob = party("bob", "b-pc");
    auto* carol = party("carol", "c-pc");
    const QString id =
        QString::fromStdString(jsafe::text(jsafe::member(await(alice->api->start("g1", "video")), "call"), "callID"));
    ASSERT_FALSE(await(carol->service->join(id, "g1", "video", std::nullopt, QString())));
    ASSERT_FALSE(await(bob->service->join(id, "g1", "video", std::nullopt, QString())));
    ASSERT_TRUE(waitUntil([&] { return book().find(id)->members.size() == 3; }));

    const Json kicked = server.relay.groupFrame("u1", "groupKick", {{"groupID", "g1"}, {"userIDs", {"u3"}}});
    ASSERT_EQ(jsafe::integer(kicked, "errCode"), 0) << kicked.dump();
    EXPECT_FALSE(book().find(id)->member("u3")) << "carol is out of the call the moment she is out of the group";
    for (const char* step : {"ping", "leave"}) EXPECT_EQ(codeOf(carol->api->op(id, step)), "not_member") << step;
    EXPECT_EQ(codeOf(carol->api->state(id, {.mic = false})), "not_member");
    EXPECT_EQ(codeOf(carol->api->ice(id)), "not_member");
    EXPECT_EQ(codeOf(carol->api->pull(id, {GcallTrack{{}, "u1", "audio"}})), "not_member");
    EXPECT_EQ(codeOf(carol->api->join(id)), "not_member");
    // Her call screen ends; bob's list no longer shows her.
    EXPECT_TRUE(waitUntil([&] { return carol->phase() != gcalls::GcallPhase::active; }));
    EXPECT_TRUE(waitUntil([&] {
        if (!bob->service->view) return false;
        const auto& people = bob->service->view->participants;
        return people.size() == 2 &&
               std::none_of(people.begin(), people.end(), [](const auto& p) { return p.uid == "u3"; });
    }));

    // Dismissed: the call ends for the others too, and no record goes into a gone group.
    const Json dismissed = server.relay.groupFrame("u1", "groupDismiss", {{"groupID", "g1"}});
    ASSERT_EQ(jsafe::integer(dismissed, "errCode"), 0) << dismissed.dump();
    EXPECT_FALSE(book().find(id));
    EXPECT_EQ(codeOf(bob->api->op(id, "ping")), "ended");
    EXPECT_TRUE(waitUntil([&] {
        return alice->phase() != gcalls::GcallPhase::active && bob->phase() != gcalls::GcallPhase::active;
    }));
    processEvents();
    EXPECT_TRUE(bob->records().empty());
}

// Each state change goes to every member of the group: a participant may make
// a bounded number per 10 s; their pings are not counted.
TEST_F(GcallRoutesTest, StateChangesAreRateLimited) {
    auto* alice = party("alice", "a-pc", false);
    const QString id =
        QString::fromStdString(jsafe::text(jsafe::member(await(alice->api->start("g1", "voice")), "call"), "callID"));
    for (int i = 0; i < backend::GcallBook::kStatesPer10s; ++i)
        ASSERT_EQ(codeOf(alice->api->state(id, {.mic = i % 2 == 0})), "") << i;
    EXPECT_EQ(codeOf(alice->api->state(id, {.mic = true})), "rate");
    EXPECT_EQ(codeOf(alice->api->op(id, "ping")), "");
    clock.clock.advance(10'000);
    EXPECT_EQ(codeOf(alice->api->state(id, {.mic = true})), "");
}

}  // namespace
}  // namespace fenk::test
