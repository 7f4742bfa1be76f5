// Two users call each other through the back end with the fake media engine:
// the whole road of a call, the callee's second device, the refusals, a
// restart after a crash and a call the server lost.
#include "call_world.h"

#include "api/errors.h"
#include "calls/call_api.h"
#include "services/i18n.h"

#include <QThread>

#include <atomic>
#include <future>

using namespace fenk;
using namespace fenk::test;
using calls::CallPhase;

namespace {

bool stopped(const rtc::StreamPtr& s) {
    if (!s) return false;
    for (const auto& t : s->tracks())
        if (!t->stopped()) return false;
    return true;
}

}  // namespace

TEST_F(CallWorld, DialAcceptHangUpWritesRecordsInBothChats) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    connectCall(*alice, *bob, "video");
    EXPECT_EQ(bob->service->peerName, "name-u1");
    EXPECT_EQ(prefs.getString("fenk.call.mine"), alice->service->state().callID);
    // The media went over the signals: the callee answered the caller's offer.
    auto* aPeer = alice->engine.lastPeer();
    auto* bPeer = bob->engine.lastPeer();
    ASSERT_TRUE(aPeer && bPeer);
    EXPECT_EQ(aPeer->offers, 1);
    EXPECT_EQ(bPeer->answers, 1);
    EXPECT_FALSE(aPeer->config.relayOnly);  // policy "all" for loopback
    EXPECT_TRUE(waitUntil([&] { return !bPeer->added.empty() && !aPeer->added.empty(); }));

    // Mute reaches the peer as a control signal.
    alice->service->toggleMute();
    EXPECT_TRUE(waitUntil([&] { return bob->service->peerMuted; }));

    const rtc::StreamPtr mic = alice->service->local();
    clock.clock.advance(65'000);  // a minute on the call
    await(alice->service->hangup());
    // Local media stops at once, before the request returns.
    EXPECT_TRUE(stopped(mic));
    EXPECT_EQ(alice->phase(), CallPhase::ended);
    EXPECT_EQ(alice->service->state().reason, "done");
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
    EXPECT_EQ(bob->service->state().reason, "done");
    ASSERT_TRUE(waitUntil([&] { return !alice->records().isEmpty() && !bob->records().isEmpty(); }));
    EXPECT_EQ(alice->records(), QStringList{"done"});
    EXPECT_EQ(bob->records(), QStringList{"done"});
    EXPECT_FALSE(prefs.contains("fenk.call.mine"));
    // The end screen returns to idle 1.5 s later.
    clock.clock.advance(1'500);
    EXPECT_EQ(alice->phase(), CallPhase::idle);
    EXPECT_EQ(book().count(), 0);
}

// A media stack without webrtcbin cannot connect a call: the answer ends it
// for both and says why. Without the media library at all a call is refused
// before it rings; it never runs silent on the stand-in engine.
TEST_F(CallWorld, MissingMediaPartsEndTheCallAndSayWhy) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    ASSERT_NO_FATAL_FAILURE(ring(*alice, *bob));
    bob->engine.missingPart = QStringLiteral("no element \"webrtcbin\"");
    await(bob->service->accept());
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
    EXPECT_TRUE(bob->service->error.contains("webrtcbin")) << bob->service->error.toStdString();
    ASSERT_TRUE(waitPhase(*alice, CallPhase::ended)) << "the caller waits on a callee that cannot connect";
    clock.clock.advance(1'500);

    alice->service->setEngine(nullptr);
    rtc::setEngineProblem(QStringLiteral("libfenk_media.so: cannot open shared object file"));
    const auto said = await(alice->service->start(bob->userID, QStringLiteral("voice")));
    rtc::setEngineProblem({});
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->contains("libfenk_media.so")) << said->toStdString();
    EXPECT_EQ(alice->phase(), CallPhase::idle);
    EXPECT_EQ(book().count(), 0) << "nothing rang";
}

TEST_F(CallWorld, TheCalleesOtherDeviceIsTaken) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bobPc = party("bob", "bob-pw", "b-pc");
    auto bobLaptop = party("bob", "bob-pw", "b-laptop");
    ring(*alice, *bobPc);
    ASSERT_TRUE(waitPhase(*bobLaptop, CallPhase::incoming));
    EXPECT_FALSE(await(bobPc->service->accept()).has_value());
    ASSERT_TRUE(waitPhase(*bobLaptop, CallPhase::ended));
    EXPECT_EQ(bobLaptop->service->state().reason, "taken");
    ASSERT_TRUE(waitPhase(*alice, CallPhase::active));
    EXPECT_EQ(bobPc->phase(), CallPhase::active);
    // The laptop's own late accept is refused as taken.
    EXPECT_EQ(bobLaptop->engine.peers.size(), 0u);
}

TEST_F(CallWorld, DeclineStopsTheRingingAndRecords) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    ring(*alice, *bob);
    await(bob->service->decline());
    EXPECT_EQ(bob->phase(), CallPhase::ended);
    ASSERT_TRUE(waitPhase(*alice, CallPhase::ended));
    EXPECT_EQ(alice->service->state().reason, "declined");
    EXPECT_TRUE(stopped(alice->engine.opened.back()));
    ASSERT_TRUE(waitUntil([&] { return alice->records() == QStringList{"declined"}; }));
}

TEST_F(CallWorld, RefusalsAnswerTheirTexts) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    auto carol = party("carol", "carol-pw", "c-pc", false);  // not online
    auto dave = party("dave", "dave-pw", "d-pc");            // blocked alice

    EXPECT_EQ(await(alice->service->start("u3", "voice")).value_or(""), i18n::t("call.err.offline"));
    EXPECT_TRUE(stopped(alice->engine.opened.back()));  // the opened microphone is released
    EXPECT_EQ(alice->phase(), CallPhase::idle);

    auto stranger = party("carol", "carol-pw", "c-pc2");
    server.data["friends"] = Json::array({Json::array({"u1", "u2"}), Json::array({"u1", "u4"})});
    EXPECT_EQ(await(stranger->service->start("u2", "voice")).value_or(""), i18n::t("call.err.not_friend"));
    EXPECT_FALSE(await(dave->service->start("u1", "voice")).value_or("").isEmpty());

    ring(*alice, *bob);
    // Both ends busy: the caller itself, and anyone calling into the call.
    EXPECT_EQ(await(alice->service->start("u2", "voice")).value_or(""), i18n::t("call.err.self_busy"));
    server.data["friends"].push_back(Json::array({"u4", "u2"}));
    server.data["blacks"] = Json::object();
    EXPECT_EQ(await(dave->service->start("u2", "voice")).value_or(""), i18n::t("call.err.busy"));
    ASSERT_TRUE(waitUntil([&] { return dave->records().contains("busy"); }));

    await(alice->service->hangup());
    server.pub.config["calls"] = false;
    clock.clock.advance(2'000);
    EXPECT_EQ(await(alice->service->start("u2", "voice")).value_or(""), i18n::t("call.err.disabled"));
    (void)carol;
}

TEST_F(CallWorld, AnUnansweredRingEndsAsMissed) {
    server.pub.config["callLostSeconds"] = 120;  // only the ring's own time counts here
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    ring(*alice, *bob);
    clock.clock.advance(44'000);
    sweep();
    EXPECT_EQ(bob->phase(), CallPhase::incoming);
    clock.clock.advance(1'000);
    sweep();
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
    ASSERT_TRUE(waitPhase(*alice, CallPhase::ended));
    EXPECT_EQ(alice->service->state().reason, "missed");
    ASSERT_TRUE(waitUntil([&] { return bob->records() == QStringList{"missed"}; }));
}

TEST_F(CallWorld, RestoreAfterACrash) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    ring(*alice, *bob);
    // Bob's app crashes while it rings and starts again: the ring comes back.
    bob->newService();
    await(bob->service->restore());
    EXPECT_EQ(bob->phase(), CallPhase::incoming);
    EXPECT_EQ(bob->service->peerName, "name-u1");
    // Alice's app crashes during her outgoing call: the next login cancels it.
    alice->newService();
    await(alice->service->restore());
    EXPECT_EQ(alice->phase(), CallPhase::idle);
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
    EXPECT_EQ(bob->service->state().reason, "canceled");
    EXPECT_EQ(book().count(), 0);

    // An answered call left behind by this device is hung up.
    connectCall(*alice, *bob);
    alice->newService();
    await(alice->service->restore());
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
    EXPECT_EQ(bob->service->state().reason, "done");
}

TEST_F(CallWorld, ALostCallEndsByPing) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    connectCall(*alice, *bob);
    // Bob's device goes silent (no hang-up, no pings) and Alice hears no notices.
    bob->service.reset();
    alice->link.abort();
    clock.clock.advance(31'000);
    sweep();
    EXPECT_EQ(book().count(), 0);
    // Alice's next ping is answered 410 with the server's reason.
    clock.clock.advance(10'000);
    ASSERT_TRUE(waitPhase(*alice, CallPhase::ended));
    EXPECT_EQ(alice->service->state().reason, "lost");
}

TEST_F(CallWorld, SignalQueuesAreBounded) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    ring(*alice, *bob);
    const QString id = bob->service->state().callID;
    // Before the callee has a connection, a flood of signals keeps only the newest.
    for (int i = 0; i < 500; ++i) {
        calls::CallEvent e;
        e.kind = "signal";
        e.callID = id;
        e.type = "ice";
        e.data = QString::fromStdString(Json{{"candidate", "candidate:" + std::to_string(i)}}.dump());
        await(bob->service->onNotice(e));
    }
    EXPECT_EQ(bob->service->pendingSignals(), calls::CallService::kMaxPendingSignals);
    // An oversized description is dropped, not decoded.
    calls::CallEvent big;
    big.kind = "signal";
    big.callID = id;
    big.type = "offer";
    big.data = QString::fromStdString(Json{{"sdp", std::string(70'000, 'x')}, {"type", "offer"}}.dump());
    await(bob->service->onNotice(big));
    EXPECT_FALSE(await(bob->service->accept()).has_value());
    ASSERT_TRUE(waitPhase(*alice, CallPhase::active));
    EXPECT_LE(bob->service->pendingIce(), calls::CallService::kMaxPendingIce);
}

// A party flooding its peer with signals is refused once past the limit of
// the window; the window passes and signals go through again.
TEST_F(CallWorld, SignalsAreRateLimitedPerCallAndParty) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    connectCall(*alice, *bob);
    const QString id = alice->service->state().callID;
    const Json ice = {{"type", "ice"}, {"data", R"({"candidate":"candidate:1 1 udp 1 127.0.0.1 9 typ host"})"}};
    int refusedAt = -1;
    for (int i = 0; i <= backend::CallBook::kSignalsPer10s && refusedAt < 0; ++i) {
        try {
            await(calls::call_api::callOp(*alice->biz, id, QStringLiteral("signal"), ice));
        } catch (const api::BizException& e) {
            EXPECT_EQ(e.status, 429);
            refusedAt = i;
        }
    }
    EXPECT_GE(refusedAt, backend::CallBook::kSignalsPer10s - 5) << "the connection's own signals already count";
    EXPECT_GE(refusedAt, 0) << "no limit";
    // The peer's own signals are counted apart.
    EXPECT_NO_THROW(await(calls::call_api::callOp(*bob->biz, id, QStringLiteral("signal"), ice)));
    clock.clock.advance(10'000);
    EXPECT_NO_THROW(await(calls::call_api::callOp(*alice->biz, id, QStringLiteral("signal"), ice)));
}

// Two friends dial each other at once: the back end takes the first dial and
// the second is the busy one. Its device rings for the first call instead of
// showing an error, whichever of the two dialled first: one call, nothing orphaned.
TEST_F(CallWorld, DiallingEachOtherAtOnceLeavesOneCallThatRings) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    for (const bool aliceFirst : {true, false}) {
        SCOPED_TRACE(aliceFirst ? "alice first" : "bob first");
        CallParty* first = aliceFirst ? alice : bob;
        CallParty* second = aliceFirst ? bob : alice;
        auto dialling1 = first->service->start(second->userID, QStringLiteral("voice"));
        auto dialling2 = second->service->start(first->userID, QStringLiteral("voice"));
        const auto said1 = await(std::move(dialling1));
        const auto said2 = await(std::move(dialling2));
        EXPECT_FALSE(said1.has_value()) << said1->toStdString();
        EXPECT_FALSE(said2.has_value()) << said2->toStdString();
        EXPECT_EQ(book().count(), 1);
        ASSERT_TRUE(waitUntil([&] {
            const bool oneEach = (alice->phase() == CallPhase::outgoing && bob->phase() == CallPhase::incoming) ||
                                 (bob->phase() == CallPhase::outgoing && alice->phase() == CallPhase::incoming);
            return oneEach && alice->service->state().callID == bob->service->state().callID;
        })) << "alice " << calls::phaseText(alice->phase()).toStdString() << ", bob " << calls::phaseText(bob->phase()).toStdString();
        CallParty* caller = alice->phase() == CallPhase::outgoing ? alice : bob;
        await(caller->service->hangup());
        ASSERT_TRUE(waitUntil([&] { return book().count() == 0 && alice->phase() != CallPhase::incoming &&
                                           bob->phase() != CallPhase::incoming; }));
        clock.clock.advance(1'500);
    }
}

// The media library, GStreamer and the device list load on a worker once,
// started after the first frame; a call placed before that work is done
// awaits the same run: the UI thread goes on meanwhile and the engine is
// made only once the work is in.
TEST_F(CallWorld, TheFirstCallAwaitsTheMediaWarmUpOnAWorker) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    alice->service->setEngine(nullptr);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    std::atomic<bool> onWorker{false};
    int made = 0;
    struct Restore {
        ~Restore() {
            rtc::setEngine(nullptr);
            rtc::setEngineMaker({});
            rtc::setEngineWarmer({});
        }
    } restore;
    rtc::setEngineMaker([&]() -> rtc::RtcEngine* {
        ++made;
        return &alice->engine;
    });
    rtc::setEngineWarmer([&, released] {
        ++runs;
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        released.wait();
    });
    QFuture<void> ahead = rtc::warmEngine();  // after the first frame
    std::optional<std::optional<QString>> said;
    auto calling = [&]() -> QCoro::Task<> { said = co_await alice->service->start(bob->userID, QStringLiteral("voice")); };
    im_async::spawn(calling());
    for (int turn = 0; turn < 20; ++turn) processEvents();
    EXPECT_FALSE(said.has_value()) << "the call waits for the warm-up";
    EXPECT_EQ(made, 0);
    EXPECT_EQ(alice->phase(), CallPhase::idle);
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return said.has_value(); }));
    EXPECT_FALSE(said->has_value()) << said->value_or(QString()).toStdString();
    EXPECT_EQ(alice->phase(), CallPhase::outgoing);
    EXPECT_TRUE(ahead.isFinished());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(made, 1);
    await(alice->service->hangup());
}
