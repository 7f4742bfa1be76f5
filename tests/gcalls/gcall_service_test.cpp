// The group-call service against the local back end and the fake relay:
// ringing, entering and leaving, restore after a restart, the races its
// generation guards, pull retries, and the reconnect loop on the test's clock.
#include "gcalls/gcall_world.h"
#include "im/session/im_async.h"
#include "services/i18n.h"

namespace fenk::test {
namespace {

using gcalls::GcallEvent;
using gcalls::GcallPhase;

// SetUp numbers the seeded users in order, so alice is u1, bob is u2 and carol is u3 in the track
// keys, notices and book lookups below.
class GcallServiceTest : public GcallWorld {
protected:
    // alice starts in g1 and bob answers; both are active.
    std::pair<GcallParty*, GcallParty*> callOfTwo(const char* media = "voice") {
        // Both parties are linked before the start because the ring reaches bob as a notice over
        // his own socket. A party that links later would have to join by call id instead.
        auto* alice = party("alice", "a-pc");
        auto* bob = party("bob", "b-pc");
        const auto said = await(alice->service->start("g1", media, std::nullopt, QString()));
        EXPECT_FALSE(said) << said->toStdString();
        EXPECT_TRUE(waitPhase(*bob, GcallPhase::incoming));
        const auto answered = await(bob->service->accept());
        EXPECT_FALSE(answered) << answered->toStdString();
        EXPECT_EQ(bob->phase(), GcallPhase::active);
        EXPECT_TRUE(waitPhase(*alice, GcallPhase::active));
        return {alice, bob};
    }
    // The list lookup compares whole entries, so the path must be exactly the call id and the
    // operation: for call X and "leave" it looks for "POST /X/leave".
    bool sentOp(const GcallParty& p, const QString& callID, const char* op) {
        return p.sent.contains(QStringLiteral("POST /") + callID + QLatin1Char('/') + QLatin1String(op));
    }
};

TEST_F(GcallServiceTest, RingAnswerPullAndLeave) {
    auto [alice, bob] = callOfTwo();
    const QString id = alice->service->callID;
    EXPECT_EQ(bob->service->callID, id);
    EXPECT_EQ(bob->alerts, QStringList{"u1"}) << "the ringtone played for the starter";
    // The start passed no name, and the seed calls this group "Team". "group-g1" can therefore
    // only come from the groupOf stub, which shows that the service looked the name up.
    EXPECT_EQ(bob->service->groupName, "group-g1");
    EXPECT_EQ(gcalls::GcallPrefsMine::read(), id);
    // Each pulls the other's audio; audio is heard, never shown.
    ASSERT_TRUE(waitUntil([&] { return sfu.asks.value("u1/audio") > 0 && sfu.asks.value("u2/audio") > 0; }));
    // Having asked for a track does not mean it has arrived. Without this wait the next check
    // would prove little, since remoteStreams is also empty while the pull is still on its way.
    ASSERT_TRUE(waitUntil([&] { return bob->service->midKeys().values().contains("u1/audio"); }));
    EXPECT_TRUE(bob->service->remoteStreams.isEmpty());
    // A camera turned on reaches the other as a stream of its own.
    EXPECT_FALSE(await(alice->service->toggleCamera()));
    EXPECT_TRUE(alice->service->camOn);
    ASSERT_TRUE(waitUntil([&] { return bob->service->remoteStreams.contains("u1/video"); }));
    // Leaving stops the microphone and camera before the request goes.
    auto leaving = alice->service->leave();
    // A QCoro task runs at once up to its first suspension, so this check, made before the task is
    // awaited, sees what leave() does ahead of the server's answer.
    EXPECT_TRUE(alice->engine.allStopped()) << "local media stops at once";
    await(std::move(leaving));
    EXPECT_EQ(alice->phase(), GcallPhase::ended);
    EXPECT_FALSE(gcalls::GcallPrefsMine::read());
    ASSERT_TRUE(waitUntil([&] { return !bob->service->remoteStreams.contains("u1/video"); }))
        << "a participant who left takes their streams along";
    // The ended phase lasts for a while and then falls back to idle on a timer, so the clock has
    // to move before idle can be seen.
    advance(1'500);
    EXPECT_EQ(alice->phase(), GcallPhase::idle);
    await(bob->service->leave());
    // The record comes to bob as a group message over his link, not as an answer to his leave
    // request, so it needs a wait of its own. It counts both people although both have left by
    // now.
    ASSERT_TRUE(waitUntil([&] { return !bob->records().empty(); }));
    EXPECT_EQ(jsafe::integer(bob->records().front(), "count"), 2);
}

TEST_F(GcallServiceTest, RingsOneAtATimeAndTimesOut) {
    // Without a link bob hears nothing from the back end. Each notice here is handed to onNotice()
    // directly, and the calls A, B and C exist nowhere in the server's book.
    auto* bob = party("bob", "b-pc", false);
    int groupEvents = 0;
    QObject::connect(bob->service.get(), &gcalls::GcallService::groupEvent, [&] { ++groupEvents; });
    auto ring = [](const char* id, const char* forUser, int secs) {
        GcallEvent e;
        e.kind = "ring";
        e.callID = id;
        e.groupID = "g1";
        e.from = "u1";
        e.forUser = forUser;
        e.ringSeconds = secs;
        return e;
    };
    bob->service->onNotice(ring("A", "u3", 0));
    EXPECT_EQ(bob->phase(), GcallPhase::idle);
    EXPECT_EQ(groupEvents, 0) << "a notice for another user changes nothing";
    bob->service->onNotice(ring("A", "u2", 20));
    EXPECT_EQ(bob->phase(), GcallPhase::incoming);
    bob->service->onNotice(ring("B", "u2", 0));
    EXPECT_EQ(bob->service->callID, "A") << "a second ring is dropped";
    // Stops half a second short of the limit, and the next advance reaches exactly 20,000 ms.
    // Checking both sides catches a ring that ends too early as well as one that ends too late.
    advance(19'500);
    EXPECT_EQ(bob->phase(), GcallPhase::incoming);
    advance(500);
    EXPECT_EQ(bob->phase(), GcallPhase::idle) << "ringSeconds 20 rings 20 s";
    bob->service->onNotice(ring("C", "u2", 0));
    // 44,750 ms and then one 250 ms step make 45,000 ms, so the default limit is pinned down to a
    // single step of the clock.
    advance(44'750);
    EXPECT_EQ(bob->phase(), GcallPhase::incoming);
    advance(250);
    EXPECT_EQ(bob->phase(), GcallPhase::idle) << "no ringSeconds: 45 s";
    // Two rings ran out, and each has to silence the ringtone. The check is a lower bound because
    // stopping the ringtone more often than that does no harm.
    EXPECT_GE(bob->stops, 2);
}

TEST_F(GcallServiceTest, LeaveWhileTheJoinIsUnderWay) {
    auto* alice = party("alice", "a-pc");
    auto* bob = party("bob", "b-pc");
    ASSERT_FALSE(await(alice->service->start("g1", "voice", std::nullopt, "Team")));
    const QString id = alice->service->callID;
    // Must be set before join() is called: the transport compares the path when the request is
    // made, and parks it before it reaches the server.
    bob->holdPath = "/join";
    auto joining = bob->service->join(id, "g1", "voice", std::nullopt, "Team");
    auto result = std::make_shared<std::optional<QString>>();
    auto done = std::make_shared<bool>(false);
    // Awaiting the join here would block, as its request is held until release(). The lambda
    // captures nothing and takes the task and both pointers as parameters, which are copied into
    // the coroutine's frame and so outlive this statement.
    im_async::spawn([](QCoro::Task<std::optional<QString>> t, auto out, auto flag) -> QCoro::Task<> {
        *out = co_await std::move(t);
        *flag = true;
    }(std::move(joining), result, done));
    ASSERT_TRUE(waitUntil([&] { return bob->holding(); })) << bob->sent.join(", ").toStdString();
    EXPECT_EQ(bob->phase(), GcallPhase::joining);
    await(bob->service->leave());
    EXPECT_EQ(bob->phase(), GcallPhase::ended) << "the end shows at once";
    EXPECT_TRUE(bob->engine.allStopped());
    // Only now does the join request go to the server, so the back end adds bob to a call he has
    // already left. The service has to notice that its reply is out of date and undo the join.
    bob->release();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // The outer pointer is the shared slot and the optional inside it is the join's answer, where
    // a value means an error text. A join overtaken by a leave must report failure, not success.
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, i18n::t("gcall.err.failed"));
    // Alice is still in the call, so the book keeps it and find() has something to return while
    // bob's entry goes away.
    ASSERT_TRUE(waitUntil([&] { return !book().find(id)->member("u2"); })) << "the late reply's call is left";
    advance(1'500);
    EXPECT_EQ(bob->phase(), GcallPhase::idle);
}

TEST_F(GcallServiceTest, RestoreAfterARestart) {
    auto [alice, bob] = callOfTwo();
    const QString id = alice->service->callID;
    (void)bob;
    // The same device after a restart: a rejoin offer, no ringtone.
    alice->newService();
    // Taken as a baseline, since the party's alert list outlives the service and is not cleared by
    // the restart.
    const int alerts = int(alice->alerts.size());
    await(alice->service->restore());
    EXPECT_EQ(alice->phase(), GcallPhase::incoming);
    EXPECT_TRUE(alice->service->rejoin);
    EXPECT_EQ(alice->alerts.size(), alerts);
    // A "joined" notice for me does not take the offer away.
    GcallEvent joined;
    joined.kind = "joined";
    joined.callID = id;
    joined.forUser = "u1";
    alice->service->onNotice(joined);
    EXPECT_EQ(alice->phase(), GcallPhase::incoming);
    // Another device of alice sees the call as elsewhere.
    auto* phone = party("alice", "a-phone", false);
    // The phone has no link, so it learns of the call through restore() alone. It is the same user
    // as before, and the device id is what sets it apart.
    await(phone->service->restore());
    EXPECT_EQ(phone->phase(), GcallPhase::idle);
    EXPECT_EQ(phone->service->elsewhereCall, id);
    // Declining the offer leaves the call and forgets it.
    await(alice->service->decline());
    EXPECT_EQ(alice->phase(), GcallPhase::idle);
    EXPECT_TRUE(sentOp(*alice, id, "leave"));
    EXPECT_FALSE(gcalls::GcallPrefsMine::read());
    EXPECT_FALSE(book().find(id)->member("u1"));
}

TEST_F(GcallServiceTest, BusyRefusedMediaAndTheCameraLimit) {
    auto* carol = party("carol", "c-pc");
    // The inCall dependency reads this flag each time it is asked, so the test can flip it without
    // building a new service.
    carol->oneToOne = true;
    EXPECT_EQ(await(carol->service->start("g1", "voice", std::nullopt, "")), i18n::t("gcall.err.self_busy"));
    carol->oneToOne = false;
    carol->engine.refuseMedia = true;
    EXPECT_EQ(await(carol->service->start("g1", "voice", std::nullopt, "")), i18n::t("gcall.err.media"));
    EXPECT_EQ(carol->phase(), GcallPhase::idle);
    // A refused microphone must leave nothing behind on the server. A call left in the book would
    // also get in the way of the start that follows for the same group.
    EXPECT_FALSE(book().callOfGroup("g1"));
    carol->engine.refuseMedia = false;
    // Two camera slots, both taken: the third joins with the camera off and is told.
    auto [alice, bob] = callOfTwo("video");
    EXPECT_TRUE(alice->service->camOn);
    EXPECT_TRUE(bob->service->camOn);
    // Alice's start rang carol too, as a linked member of g1, and bob's answer does not end her
    // ring.
    ASSERT_TRUE(waitPhase(*carol, GcallPhase::incoming));
    EXPECT_FALSE(await(carol->service->accept()));
    EXPECT_EQ(carol->phase(), GcallPhase::active);
    EXPECT_FALSE(carol->service->camOn);
    // Being refused a camera does not fail the accept, which returned no error above. The reason
    // is put in the service's error field instead, and n is the gcallMaxVideo of 2 from the
    // config.
    EXPECT_EQ(carol->service->error, i18n::t("gcall.err.cam_full", {{"n", 2}}));
    EXPECT_EQ(await(carol->service->toggleCamera()), i18n::t("gcall.err.cam_full", {{"n", 2}}));
    // One screen at a time; no screen at all reports it off again.
    carol->engine.hasScreen = false;
    EXPECT_EQ(await(carol->service->toggleScreen()), i18n::t("gcall.err.screen"));
    // If the book still showed carol sharing, bob's share on the next line would be refused as a
    // second screen.
    EXPECT_FALSE(book().find(carol->service->callID)->member("u3")->screen);
    EXPECT_FALSE(await(bob->service->toggleScreen()));
    // Carol has a screen to share again, so the refusal that follows comes from bob's running
    // share and not from her own engine.
    carol->engine.hasScreen = true;
    EXPECT_EQ(await(carol->service->toggleScreen()), i18n::t("gcall.err.screen_busy"));
}

// Accepting a ring that cannot become a call (busy, microphone refused)
// closes the incoming screen: the screens hear the phase leave "incoming".
TEST_F(GcallServiceTest, AnAcceptThatFailsEarlyClosesTheIncomingScreen) {
    auto* alice = party("alice", "a-pc");
    auto* carol = party("carol", "c-pc");
    ASSERT_FALSE(await(alice->service->start("g1", "voice", std::nullopt, QString())));
    struct Case {
        const char* what;
        bool oneToOne, refuseMedia;
        const char* text;
    };
    for (const Case& c : {Case{"in a one-to-one call", true, false, "gcall.err.self_busy"},
                          Case{"microphone refused", false, true, "gcall.err.media"}}) {
        SCOPED_TRACE(c.what);
        // The first pass answers the ring from the start above the loop, the second the ring from
        // the start at the end of the first pass.
        ASSERT_TRUE(waitPhase(*carol, GcallPhase::incoming));
        std::vector<GcallPhase> heard;
        // Notes the phase at each signal. A service that went idle without emitting changed would
        // pass the plain phase check and still leave the incoming screen open.
        QObject::connect(carol->service.get(), &gcalls::GcallService::changed, carol->service.get(),
                         [&] { heard.push_back(carol->phase()); });
        carol->oneToOne = c.oneToOne;
        carol->engine.refuseMedia = c.refuseMedia;
        EXPECT_EQ(await(carol->service->accept()), i18n::t(c.text));
        EXPECT_EQ(carol->phase(), GcallPhase::idle);
        ASSERT_FALSE(heard.empty()) << "the incoming screen was never told";
        EXPECT_EQ(heard.back(), GcallPhase::idle);
        // The vector lives for one pass and the handler holds a reference to it, so the handler
        // must be gone before the pass ends.
        QObject::disconnect(carol->service.get(), &gcalls::GcallService::changed, carol->service.get(), nullptr);
        carol->oneToOne = false;
        carol->engine.refuseMedia = false;
        // The next ring (a fresh start after the one running ends) comes to an idle screen.
        await(alice->service->leave());
        advance(1'500);
        ASSERT_FALSE(await(alice->service->start("g1", "voice", std::nullopt, QString())));
    }
}

TEST_F(GcallServiceTest, PullsRetryWhileNotReadyAndGiveUpOnOtherErrors) {
    // Set before the call exists, so that bob's very first ask is already answered with "not
    // ready" and the count covers the whole run of retries.
    sfu.notReady.insert("u1/audio");
    auto [alice, bob] = callOfTwo();
    (void)alice;
    // The key carries the time of joining besides user and track, so someone who leaves and joins
    // again gets a fresh key and a fresh set of tries.
    const QString key = QStringLiteral("u1/audio/") + QString::number(bob->service->view->peer("u1")->joinedAt);
    ASSERT_TRUE(waitUntil([&] { return sfu.asks.value("u1/audio") >= 1; }));
    // Forty rounds leave room beyond the 30 expected asks. The loop normally ends when the service
    // drops the key, and the bound keeps a service that never gives up from hanging the test.
    for (int i = 0; i < 40 && bob->service->asked().contains(key); ++i) advance(1'000);
    EXPECT_EQ(sfu.asks.value("u1/audio"), 30) << "not ready: asked about once a second, 30 times";
    EXPECT_FALSE(bob->service->asked().contains(key)) << "given up";
    // Another error: at most 5 times.
    sfu.errors.insert("u2/audio", "boom");
    // Alice pulled bob's audio when the call was set up, so the total is not zero here and only
    // the difference belongs to carol.
    const int before = sfu.asks.value("u2/audio");
    auto* carol = party("carol", "c-pc");
    // Carol was not linked when alice started the call, so she joins by its id rather than by
    // accepting a ring.
    EXPECT_FALSE(await(carol->service->join(bob->service->callID, "g1", "voice", std::nullopt, "Team")));
    const QString bobKey = QStringLiteral("u2/audio/") + QString::number(carol->service->view->peer("u2")->joinedAt);
    for (int i = 0; i < 15 && carol->service->asked().contains(bobKey); ++i) advance(1'000);
    EXPECT_FALSE(carol->service->asked().contains(bobKey));
    EXPECT_EQ(sfu.asks.value("u2/audio") - before, 5) << "another error: five asks, then no more";
}

TEST_F(GcallServiceTest, ReconnectBacksOffThenGivesUp) {
    auto [alice, bob] = callOfTwo();
    (void)alice;
    const QString id = bob->service->callID;
    const int gen = bob->service->generation;
    // Must be set before the failure is reported, or the first rebuild could succeed and end the
    // loop.
    bob->engine.failConnect = true;
    const size_t before = bob->engine.connectTimes.size();
    bob->engine.last->tell(rtc::ConnectionState::failed);
    ASSERT_TRUE(waitUntil([&] { return bob->service->reconnecting; }));
    EXPECT_TRUE(bob->service->remoteStreams.isEmpty());
    // Pings keep the server's side alive meanwhile; advance through the back-off.
    advance(29'000);
    std::vector<qint64> gaps;
    // Starts at the second new attempt, so the time between the original connection and the first
    // rebuild is not taken for a back-off. With before = 1, the first gap is entry 2 minus entry
    // 1.
    for (size_t i = before + 1; i < bob->engine.connectTimes.size(); ++i)
        gaps.push_back(bob->engine.connectTimes[i] - bob->engine.connectTimes[i - 1]);
    ASSERT_GE(gaps.size(), 4u);
    EXPECT_EQ(gaps[0], 1'000);
    EXPECT_EQ(gaps[1], 2'000);
    // The wait doubles up to 4 s and stays there, which puts the tries at 0, 1, 3, 7 and 11 s. The
    // values are exact because each is a multiple of the clock's 250 ms step.
    EXPECT_EQ(gaps[2], 4'000);
    EXPECT_EQ(gaps[3], 4'000);
    EXPECT_EQ(bob->phase(), GcallPhase::active) << "still trying before the 30 s run out";
    // Completes the 30 s that the party's lostSeconds dependency allows.
    advance(1'000, 250);
    EXPECT_EQ(bob->phase(), GcallPhase::ended);
    EXPECT_EQ(bob->service->error, i18n::t("gcall.err.failed"));
    EXPECT_GT(bob->service->generation, gen);
    // The phase changes before the leave request has gone out, so the request is waited for rather
    // than checked at once.
    ASSERT_TRUE(waitUntil([&] { return sentOp(*bob, id, "leave"); }));
    const size_t tries = bob->engine.connectTimes.size();
    // Longer than the longest back-off of 4 s, so a loop still running would have to make another
    // try in this time.
    advance(5'000);
    EXPECT_EQ(bob->engine.connectTimes.size(), tries) << "the loop stops with the call";
}

TEST_F(GcallServiceTest, AConnectionThatComesBackInTimeIsKept) {
    auto [alice, bob] = callOfTwo();
    (void)alice;
    const int connections = bob->engine.connections;
    bob->engine.last->tell(rtc::ConnectionState::disconnected);
    advance(2'000, 250);
    bob->engine.last->tell(rtc::ConnectionState::connected);
    // Runs well past the 3 s counted from the drop, so a rebuild timer that the return had not
    // cancelled would fire here.
    advance(5'000, 250);
    EXPECT_EQ(bob->engine.connections, connections) << "back within 3 s: no rebuild";
    EXPECT_FALSE(bob->service->reconnecting);
    // A rebuild that works: a new connection, the tracks published again, pulls asked anew.
    bob->engine.last->tell(rtc::ConnectionState::failed);
    ASSERT_TRUE(waitUntil([&] { return bob->engine.connections == connections + 1; }));
    ASSERT_TRUE(waitUntil([&] { return !bob->service->reconnecting; }));
    EXPECT_EQ(bob->phase(), GcallPhase::active);
    // The engine's last connection is now the rebuilt one. In a voice call with the camera off,
    // audio is the one track it has to publish again.
    EXPECT_EQ(bob->engine.last->published, QStringList{"audio"});
    ASSERT_TRUE(waitUntil([&] { return bob->service->midKeys().values().contains("u1/audio"); }));
}

}  // namespace
}  // namespace fenk::test
