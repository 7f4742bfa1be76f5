// Two users call each other through the local back end with the real media
// engine on loopback, each with its own test tone and picture: each side
// must hear the other's tone (in its recording) and see the other's picture.
// A missing GStreamer element fails the test: calls would not work either.
#include "calls/call_world.h"

#include "calls/gst/gst_engine.h"
#include "services/i18n.h"
#include "call_media/media_checks.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace fenk;
using namespace fenk::test;
using namespace fenk::test::media_checks;
using calls::CallPhase;

namespace {

// Media runs in real time: on a loaded machine the call takes long to connect
// and to record; a wait far past that still ends a call that never carries.
constexpr int kMediaDeadlineMs = 90'000;

}  // namespace

TEST_F(CallWorld, EachSideHearsAndSeesTheOther) {
    ASSERT_EQ(rtc::gst::GstRtcEngine::missingElements(), QStringList());
    QTemporaryDir dir;
    struct Side {
        double tone;
        int picture;
        QString wav;
    };
    const Side sides[] = {{440, 0, dir.filePath("alice.wav")}, {1320, 1, dir.filePath("bob.wav")}};
    std::vector<std::unique_ptr<rtc::gst::GstRtcEngine>> engines;
    for (const Side& s : sides) {
        rtc::gst::MediaOptions o;
        o.testSources = true;
        o.toneHz = s.tone;
        o.picture = s.picture;
        o.recordTo = s.wav;
        o.width = 320;
        o.height = 180;
        o.fps = 15;
        o.loopbackOnly = [] { return true; };
        engines.push_back(std::make_unique<rtc::gst::GstRtcEngine>(o));
    }
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    alice->media = engines[0].get();
    bob->media = engines[1].get();
    alice->newService();
    bob->newService();
    ASSERT_NO_FATAL_FAILURE(connectCall(*alice, *bob, "video", kMediaDeadlineMs));

    // Pictures: each screen's renderer gets the other's test picture.
    CallParty* parties[] = {alice, bob};
    std::vector<QRgb> own;
    for (int i = 0; i < 2; ++i) {
        auto self = engines[i]->createRenderer();
        self->setStream(parties[i]->service->local());
        ASSERT_TRUE(waitUntil([&] { return !self->frame().isNull(); }, kMediaDeadlineMs));
        own.push_back(background(self->frame()));
    }
    EXPECT_FALSE(near(own[0], own[1]));
    for (int i = 0; i < 2; ++i) {
        auto view = engines[i]->createRenderer();
        int frames = 0;
        view->onFrame = [&] { ++frames; };
        ASSERT_TRUE(waitUntil([&] { return parties[i]->service->remote() != nullptr; }, kMediaDeadlineMs));
        view->setStream(parties[i]->service->remote());
        ASSERT_TRUE(waitUntil([&] { return frames >= 3 && !view->frame().isNull(); }, kMediaDeadlineMs)) << "side " << i;
        const QRgb seen = background(view->frame());
        EXPECT_TRUE(near(seen, own[1 - i])) << "side " << i << std::hex << ": saw " << seen << ", sent " << own[1 - i];
    }

    // Sound: two seconds of the call reach both recordings, then hang up
    // (the recordings are finished with their call).
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(sides[i].wav).size() > 48000 * 2 * 2; }, kMediaDeadlineMs))
            << "side " << i << ": " << QFileInfo(sides[i].wav).size() << " bytes, audio tracks heard "
            << parties[i]->service->remote()->tracksOf("audio").size();
    await(alice->service->hangup(), kMediaDeadlineMs);
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended, kMediaDeadlineMs));
    for (int i = 0; i < 2; ++i) {
        const auto samples = heard(sides[i].wav);
        ASSERT_GT(samples.size(), 24000u) << "side " << i;
        const double theirs = powerAt(samples, sides[1 - i].tone), mine = powerAt(samples, sides[i].tone);
        EXPECT_GT(theirs, 1000.0) << "side " << i;
        EXPECT_GT(theirs, 100 * mine) << "side " << i;
    }
}

// The GStreamer engine plays the call's sound on one output (none with test
// sources) and has one camera: the speaker switch and the camera flip say
// they are not available instead of switching nothing.
TEST_F(CallWorld, SpeakerAndFlipSayNotAvailableWithOneDevice) {
    rtc::gst::MediaOptions o;
    o.testSources = true;
    o.width = 160;
    o.height = 90;
    o.loopbackOnly = [] { return true; };
    rtc::gst::GstRtcEngine engine(o);
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    alice->service->setEngine(&engine);
    alice->service->toggleSpeaker();
    EXPECT_FALSE(alice->service->speakerOn);
    EXPECT_EQ(alice->service->error, i18n::t("call.err.noSpeaker"));
    alice->service->error.clear();
    ASSERT_NO_FATAL_FAILURE(ring(*alice, *bob, "video", kMediaDeadlineMs));
    ASSERT_TRUE(alice->service->local());
    alice->service->flipCamera();
    EXPECT_EQ(alice->service->error, i18n::t("call.err.noFlip"));
    await(alice->service->hangup());
}
