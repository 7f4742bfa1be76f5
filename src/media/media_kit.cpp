/*
 * Hands the core its media objects through a table of function pointers. mediaKit() finds the
 * table, either through a symbol linked into the program or in the library that mediaKitEntry()
 * loads, and the makeQt functions each call one pointer of it. The player factories merely hold
 * such functions, so looking a factory up loads nothing.
 */
#include "media/media_kit.h"

#include "media/audio_player.h"
#include "media/music_player.h"
#include "media/video_player.h"
#include "media/voice_recorder.h"
#include "util/lazy_library.h"

#ifndef _WIN32
// Defined when the program links the media library itself.
extern "C" const fenk::media::MediaKit* fenk_media_kit() __attribute__((weak));
#endif

namespace fenk::media {

void* mediaKitEntry(const char* name) {
    // Never unloaded: players and engines made from it live until exit.
    static auto* library =
        new LazyLibrary(QStringLiteral("fenk_mediakit"), QStringLiteral("the media library"));
    return library->entry(name);
}

const MediaKit& mediaKit() {
#ifndef _WIN32
    // A weak symbol that nothing defines has a null address, so this test tells whether the table
    // is linked in.
    if (fenk_media_kit) return *fenk_media_kit();
#endif
    // If the lookup throws, the static stays uninitialised and the next call runs it again.
    static const MediaKit* kit = [] {
        using Entry = const MediaKit* (*)();
        return reinterpret_cast<Entry>(mediaKitEntry("fenk_media_kit"))();
    }();
    return *kit;
}

AudioPlayer* makeQtAudioPlayer(QObject* parent) {
    return mediaKit().audioPlayer(parent);
}

std::unique_ptr<VideoPlayer> makeQtVideoPlayer(QString source) {
    return mediaKit().videoPlayer(std::move(source));
}

VideoPlayer::Factory& VideoPlayer::factory() {
    static Factory make = makeQtVideoPlayer;
    return make;
}

std::unique_ptr<MusicPlayer> makeQtMusicPlayer() {
    return mediaKit().musicPlayer();
}

MusicPlayer::Factory& MusicPlayer::factory() {
    static Factory make = makeQtMusicPlayer;
    return make;
}

std::unique_ptr<VoiceRecorder> makeQtVoiceRecorder() {
    return mediaKit().voiceRecorder();
}

}  // namespace fenk::media
