// The players, recorder and ring player come from the media library, which
// the app loads from beside the program on first use (not at start-up).
#include "app/gcall_wiring.h"
#include "calls/rtc/fake_rtc.h"
#include "calls/ringtones.h"
#include "gcalls/gcall_relay.h"
#include "media/audio_player.h"
#include "media/media_kit.h"
#include "media/music_player.h"
#include "media/video_player.h"
#include "media/voice_recorder.h"

#include <gtest/gtest.h>

#include <QFile>

namespace fenk::test {
namespace {

bool isMapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(MediaKit, LoadsFromBesideTheProgramAndMakesEveryPlayer) {
    // This program does not link the media library: it is loaded here.
    const media::MediaKit& kit = media::mediaKit();
    EXPECT_TRUE(isMapped("libfenk_mediakit.so"));
    EXPECT_TRUE(isMapped("libQt6Multimedia.so"));
    EXPECT_EQ(&kit, &media::mediaKit()) << "loaded once";

    std::unique_ptr<media::AudioPlayer> audio(media::makeQtAudioPlayer());
    EXPECT_TRUE(audio);
    EXPECT_TRUE(media::makeQtVideoPlayer(QStringLiteral("/nonexistent.webm")));
    EXPECT_TRUE(media::makeQtMusicPlayer());
    EXPECT_TRUE(kit.ringPlayer());
    EXPECT_TRUE(kit.voiceRecorder());
}

TEST(MediaKit, GroupCallsGetTheirMediaFromItAtTheFirstUse) {
    // The engine the app hands the group-call service loads the library's
    // GStreamer engine when first used.
    gcalls::RelayEngine* engine = app::gcallRelayEngine();
    ASSERT_TRUE(engine);
    auto track = std::make_shared<rtc::FakeTrack>(QStringLiteral("video"));
    const rtc::StreamPtr stream = engine->wrap(track, QStringLiteral("gcall-u2/video"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->tracks().size(), 1u);
    EXPECT_TRUE(isMapped("libfenk_mediakit.so"));
    EXPECT_TRUE(isMapped("libgstwebrtc-1.0.so"));
}

TEST(MediaKit, AnEntryItDoesNotHaveIsAnErrorNamingIt) {
    try {
        media::mediaKitEntry("fenk_no_such_entry");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("fenk_no_such_entry"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace fenk::test
