#pragma once
// The media library's named entries (see media/media_kit.h).
#include <functional>

#if defined(_WIN32)
#define FENK_MEDIAKIT_EXPORT __declspec(dllexport)
#else
#define FENK_MEDIAKIT_EXPORT __attribute__((visibility("default")))
#endif

namespace fenk::media {
struct MediaKit;
class AudioPlayer;
class MusicPlayer;
class VideoPlayer;
class VoiceRecorder;
struct VideoProbe;
}  // namespace fenk::media
namespace fenk::ui::camera {
class CameraDevice;
}
namespace fenk::rtc {
class RtcEngine;
}
namespace fenk::gcalls {
class RelayEngine;
}

namespace fenk::mediakit {
using media::AudioPlayer;
using media::MusicPlayer;
using media::VideoPlayer;
using media::VoiceRecorder;
using media::VideoProbe;
}  // namespace fenk::mediakit

extern "C" {
// Players, recorder, video probe and ring player for the core.
FENK_MEDIAKIT_EXPORT const fenk::media::MediaKit* fenk_media_kit();
// The capture window's camera; the caller owns it.
FENK_MEDIAKIT_EXPORT fenk::ui::camera::CameraDevice* fenk_media_camera();
// GStreamer's call media engine; `loopbackOnly` says when ICE keeps to 127.0.0.1.
FENK_MEDIAKIT_EXPORT fenk::rtc::RtcEngine* fenk_media_rtc_engine(const std::function<bool()>* loopbackOnly);
// Starts GStreamer and loads the call elements' plugins ahead of the first call (any thread).
FENK_MEDIAKIT_EXPORT void fenk_media_warm_calls();
// GStreamer's group-call media (capture and the relay connection); the caller owns it.
FENK_MEDIAKIT_EXPORT fenk::gcalls::RelayEngine* fenk_media_relay_engine(const std::function<bool()>* loopbackOnly);
}
