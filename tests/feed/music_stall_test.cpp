// The real music player gets going again when its sound sink wedges while
// the music should play (a sound server starved of CPU holds PulseAudio's
// sink after a seek or at the track's end): first a seek to where it stands,
// then, if that does not free it, a start over from there. The sink here is
// the tests' own, holding buffers until a flush; the stall is timed on the
// injectable clock, the playback in between is real.
#include "media/music_player.h"
#include "media/playback_stall.h"

#include "engine/fake_clock.h"
#include "feed/stalling_sink.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>

using namespace fenk;
using fenk::test::await;

namespace {

TEST(RealMusicStall, AWedgedSinkIsFreedBySeekingAgainThenByStartingOver) {
    if (QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "the player refuses tracks with no sound output";
    const QString path = QCoreApplication::applicationDirPath() + "/data/demo-media/t03.m4a";  // 16 s
    if (!QFileInfo(path).size()) GTEST_SKIP() << "no demo media (gst-launch-1.0 missing at build time)";
    test::StallingSink sink;
    ScopedFakeClock time;
    auto player = media::makeQtMusicPlayer();
    ASSERT_TRUE(await(player->setSource(path), 30'000));
    player->setLooping(true);
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return player->positionMs() >= 1'000; }, 20'000));

    struct Case {
        const char* what;
        int holds;  // buffers held in a row, each until a flush
    };
    for (const Case& c : {Case{"a seek to where it stands frees it", 1}, Case{"starting over frees it", 2}}) {
        SCOPED_TRACE(c.what);
        const int freedBefore = test::StallingSink::freed();
        test::StallingSink::holdNext(c.holds);
        ASSERT_TRUE(test::waitUntil([] { return test::StallingSink::holding(); }, 20'000));
        const qint64 stoodAt = player->positionMs();
        // A starved sound server may take a while to start a stream: no
        // recovery before the player has seen it stand still that long.
        time.clock.advance(media::PlaybackStall::kStillMs - 500);
        test::processEvents();
        EXPECT_EQ(test::StallingSink::freed(), freedBefore) << "left alone while it may still start";
        for (int tick = 0; tick < 40 && test::StallingSink::freed() < freedBefore + c.holds; ++tick) {
            time.clock.advance(500);
            test::waitUntil([&] { return test::StallingSink::holding() || test::StallingSink::freed() >= freedBefore + c.holds; },
                            2'000);
        }
        ASSERT_EQ(test::StallingSink::freed(), freedBefore + c.holds);
        EXPECT_TRUE(test::waitUntil([&] { return player->positionMs() >= stoodAt + 1'000; }, 20'000))
            << "it plays on from where it stood, at " << stoodAt;
        EXPECT_TRUE(player->playing());
    }
    player->pause();
}

}  // namespace
