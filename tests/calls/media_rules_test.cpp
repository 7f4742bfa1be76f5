// The media rules of a call with the fake engine: who restarts ICE and when, the
// give-up timer of a lost path and its recovery, the camera controls that
// hide and show the peer's video, and the speaker that stays local.
#include "call_world.h"

#include "services/i18n.h"
#include "ui/calls/call_screen.h"

using namespace fenk;
using namespace fenk::test;
using calls::CallPhase;

// Only the caller offers: a path failed on its side restarts at once, one
// failed on the callee's side restarts at the callee's request, and both
// failing restart once (the callee's request names the offer it lost).
TEST_F(CallWorld, TheCallerRestartsAPathFailedOnEitherSide) {
    struct Case {
        const char* name;
        bool callerFails, calleeFails;
    };
    int n = 0;
    for (const Case c : {Case{"caller", true, false}, Case{"callee", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string devices[] = {"a-pc" + std::to_string(n), "b-pc" + std::to_string(n)};
        auto alice = party("alice", "alice-pw", devices[0].c_str());
        auto bob = party("bob", "bob-pw", devices[1].c_str());
        connectCall(*alice, *bob);
        auto* callerPeer = alice->engine.lastPeer();
        auto* calleePeer = bob->engine.lastPeer();
        ASSERT_TRUE(callerPeer && calleePeer);
        // A lost path fails after seconds of silence.
        clock.clock.advance(calls::CallService::kRestartGapMs);
        if (c.callerFails) callerPeer->emitState(rtc::ConnectionState::failed);
        if (c.calleeFails) calleePeer->emitState(rtc::ConnectionState::failed);
        EXPECT_EQ(alice->service->state().reconnecting, c.callerFails);
        EXPECT_EQ(bob->service->state().reconnecting, c.calleeFails);
        ASSERT_TRUE(waitUntil([&] { return callerPeer->restarts == 1; }));
        // The callee follows the fresh offer.
        ASSERT_TRUE(waitUntil([&] { return calleePeer->answers == 2; }));
        // Whatever bob sent before this control has been read by now.
        bob->service->toggleMute();
        ASSERT_TRUE(waitUntil([&] { return alice->service->peerMuted; }));
        processEvents();
        EXPECT_EQ(callerPeer->restarts, 1);
        EXPECT_EQ(calleePeer->restarts, 0);
        EXPECT_EQ(calleePeer->answers, 2);
        await(alice->service->hangup());
        ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
        clock.clock.advance(1'500);
    }
}

// A peer that asks for restarts again and again gets one per offer it saw
// (the latest or, when one got lost on the way, a later count; never an older
// one) and none sooner than the gap after the last one.
TEST_F(CallWorld, RestartRequestsAreTakenOncePerOfferAndNotTooOften) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    connectCall(*alice, *bob);
    auto* callerPeer = alice->engine.lastPeer();
    auto* calleePeer = bob->engine.lastPeer();
    ASSERT_TRUE(callerPeer && calleePeer);
    const auto ask = [&](int offer) {
        calls::CallEvent e;
        e.kind = QStringLiteral("signal");
        e.type = QStringLiteral("control");
        e.callID = alice->service->state().callID;
        e.data = QString::fromStdString(Json{{"op", "restart"}, {"offer", offer}}.dump());
        await(alice->service->onNotice(e));
        processEvents();
    };
    struct Step {
        qint64 advanceMs;
        int offer;
        int restartsAfter;
    };
    const qint64 gap = calls::CallService::kRestartGapMs;
    for (const Step s : {Step{0, 1, 0}, Step{gap, 0, 0}, Step{0, 1, 1}, Step{0, 2, 1}, Step{gap - 1, 2, 1},
                         Step{1, 1, 1}, Step{0, 2, 2}, Step{gap, 7, 3}}) {
        clock.clock.advance(s.advanceMs);
        ask(s.offer);
        EXPECT_EQ(callerPeer->restarts, s.restartsAfter) << "asked for offer " << s.offer;
    }
    await(alice->service->hangup());
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
}

TEST_F(CallWorld, ALostPathGivesUpAfterItsTimeUnlessItRecovers) {
    for (const bool recovers : {false, true}) {
        auto alice = party("alice", "alice-pw", recovers ? "a-pc2" : "a-pc");
        auto bob = party("bob", "bob-pw", recovers ? "b-pc2" : "b-pc");
        connectCall(*alice, *bob);
        const qint64 lost = qint64(alice->service->lostAfter()) * 1000;
        auto* peer = alice->engine.lastPeer();
        peer->emitState(rtc::ConnectionState::disconnected);
        clock.clock.advance(lost - 1);
        EXPECT_EQ(alice->phase(), CallPhase::active);
        if (recovers) {
            peer->emitState(rtc::ConnectionState::connected);
            EXPECT_FALSE(alice->service->state().reconnecting);
        }
        clock.clock.advance(1);
        if (recovers) {
            clock.clock.advance(2 * lost);
            EXPECT_EQ(alice->phase(), CallPhase::active);
            EXPECT_TRUE(alice->service->error.isEmpty());
            await(alice->service->hangup());
        } else {
            ASSERT_TRUE(waitPhase(*alice, CallPhase::ended));
            EXPECT_EQ(alice->service->error, i18n::t("call.err.failed"));
        }
        ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
        clock.clock.advance(1'500);
    }
}

TEST_F(CallWorld, CameraControlsHideAndShowThePeersVideoAndTheSpeakerStaysHere) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    connectCall(*alice, *bob, "video");
    ASSERT_TRUE(waitUntil([&] { return bob->service->remote() != nullptr; }));
    EXPECT_TRUE(ui::calls::call_screen::showVideo(*bob->service));
    for (const bool off : {true, false}) {
        alice->service->toggleCamera();
        ASSERT_TRUE(waitUntil([&] { return bob->service->peerCamOff == off; }));
        EXPECT_EQ(ui::calls::call_screen::showVideo(*bob->service), !off);
        for (const auto& t : alice->service->local()->tracksOf("video")) EXPECT_EQ(t->enabled(), !off);
    }
    // The speaker is this device's own: the engine is told, the peer is not.
    const auto sentBefore = alice->engine.lastPeer()->offers;
    bob->service->toggleSpeaker();
    EXPECT_TRUE(bob->engine.speaker);
    processEvents();
    EXPECT_FALSE(alice->service->peerMuted);
    EXPECT_EQ(alice->engine.lastPeer()->offers, sentBefore);
    await(alice->service->hangup());
}
