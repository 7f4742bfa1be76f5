// The media library's entries, looked up by name when the app loads it.
#include "media/audio_player.h"
#include "media/media_kit.h"
#include "media/music_player.h"
#include "media/video_player.h"
#include "media/voice_recorder.h"
#include "mediakit/kit_entry.h"

namespace fenk::mediakit {

// Collects the player, recorder, video probe and ring factories into one constant table and hands
// out its address through a C-linkage function. kitMusicPlayer and kitRingPlayer each have a Qt
// and a GStreamer definition with the same signature, so a build must link just one of each.
AudioPlayer* kitAudioPlayer(QObject* parent);
std::unique_ptr<VideoPlayer> kitVideoPlayer(QString source);
std::unique_ptr<MusicPlayer> kitMusicPlayer();
std::unique_ptr<VoiceRecorder> kitVoiceRecorder();
QCoro::Task<std::optional<VideoProbe>> kitProbeVideo(QString path);
std::shared_ptr<calls::RingPlayer> kitRingPlayer();

}  // namespace fenk::mediakit

extern "C" FENK_MEDIAKIT_EXPORT const fenk::media::MediaKit* fenk_media_kit() {
    using namespace fenk::mediakit;
    // Filled by position, so the order must follow MediaKit's own. The static is built on the
    // first call and shared by later ones; callers must not delete it.
    static const fenk::media::MediaKit kit{kitAudioPlayer, kitVideoPlayer,   kitMusicPlayer,
                                           kitVoiceRecorder, kitProbeVideo, kitRingPlayer};
    return &kit;
}
