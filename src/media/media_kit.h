#pragma once
// Qt Multimedia, GStreamer's call media and the camera live in a library of
// their own (libfenk_mediakit), loaded on first use: start-up maps none of
// them or the sound and codec libraries they pull in. A program that links
// the library itself (tests, benchmarks) uses it directly.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "media/video_probe.h"

namespace fenk::calls {
class RingPlayer;
}

namespace fenk::media {

class AudioPlayer;
class MusicPlayer;
class VideoPlayer;
class VoiceRecorder;

// What the media library makes for the core.
struct MediaKit {
    AudioPlayer* (*audioPlayer)(QObject* parent) = nullptr;
    std::unique_ptr<VideoPlayer> (*videoPlayer)(QString source) = nullptr;
    std::unique_ptr<MusicPlayer> (*musicPlayer)() = nullptr;
    std::unique_ptr<VoiceRecorder> (*voiceRecorder)() = nullptr;
    QCoro::Task<std::optional<VideoProbe>> (*probeVideo)(QString path) = nullptr;
    std::shared_ptr<calls::RingPlayer> (*ringPlayer)() = nullptr;
};

// The media library's table, loading the library on the first call. Throws
// std::runtime_error naming the library and the loader's reason when it
// cannot be loaded.
const MediaKit& mediaKit();

// An entry of the media library by name (for the layers above the core),
// loading it on first use; throws like mediaKit().
void* mediaKitEntry(const char* name);

}  // namespace fenk::media
