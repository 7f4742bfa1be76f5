#include "media/media_kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

#include <stdexcept>

#include "media/audio_player.h"
#include "media/music_player.h"
#include "media/video_player.h"
#include "media/voice_recorder.h"

#ifndef _WIN32
// Defined when the program links the media library itself.
extern "C" const fenk::media::MediaKit* fenk_media_kit() __attribute__((weak));
#endif

namespace fenk::media {
namespace {

QLibrary& library() {
    // Never unloaded: players and engines made from it live until exit.
    static auto* lib =
        new QLibrary(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fenk_mediakit")));
    return *lib;
}

}  // namespace

void* mediaKitEntry(const char* name) {
    static QMutex lock;
    QMutexLocker locked(&lock);
    QLibrary& lib = library();
    if (!lib.isLoaded() && !lib.load())
        throw std::runtime_error("cannot load the media library: " + lib.errorString().toStdString());
    QFunctionPointer entry = lib.resolve(name);
    if (!entry)
        throw std::runtime_error(std::string("the media library has no entry ") + name + ": " +
                                 lib.errorString().toStdString());
    return reinterpret_cast<void*>(entry);
}

const MediaKit& mediaKit() {
#ifndef _WIN32
    if (fenk_media_kit) return *fenk_media_kit();
#endif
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
