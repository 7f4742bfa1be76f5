// The media rules of a call with the fake engine: who restarts ICE, the
// give-up timer of a lost path and its recovery, the camera controls that
// hide and show the peer's video, and the speaker that stays local.
#include "call_world.h"

#include "services/i18n.h"
#include "ui/calls/call_screen.h"

using namespace fenk;
using namespace fenk::test;
using calls::CallPhase;

TEST_F(CallWorld, OnlyTheCallerRestartsAFailedConnection) {
    struct Case {
        bool callerFails;
        int callerRestarts;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        auto alice = party("alice", "alice-pw", c.callerFails ? "a-pc" : "a-pc2");
        auto bob = party("bob", "bob-pw", c.callerFails ? "b-pc" : "b-pc2");
        connectCall(*alice, *bob);
        auto* failing = (c.callerFails ? alice : bob)->engine.lastPeer();
        auto* callerPeer = alice->engine.lastPeer();
        ASSERT_TRUE(failing && callerPeer);
        failing->emitState(rtc::ConnectionState::failed);
        EXPECT_TRUE((c.callerFails ? alice : bob)->service->state().reconnecting);
        processEvents();
        EXPECT_EQ(callerPeer->restarts, c.callerRestarts) << c.callerFails;
        EXPECT_EQ(bob->engine.lastPeer()->restarts, 0);
        await(alice->service->hangup());
        ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
        clock.clock.advance(1'500);
    }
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
