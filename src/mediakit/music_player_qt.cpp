#include "media/music_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace fenk::mediakit {

using namespace fenk::media;
namespace {

class QtMusicPlayer final : public MusicPlayer {
public:
    QtMusicPlayer() {
        if (!QMediaDevices::audioOutputs().isEmpty()) player_.setAudioOutput(&audio_);
    }

    // Loading goes on in the player; a source it refuses at once counts as
    // refused, later errors stop the music like any playback error. Where no
    // sound output exists nothing could be heard: every source is refused,
    // so nobody shows music as playing.
    QCoro::Task<bool> setSource(QString source) override {
        if (!player_.audioOutput()) co_return false;
        const bool web = source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
        player_.setSource(web ? QUrl(source) : QUrl::fromLocalFile(source));
        const bool ok = player_.error() == QMediaPlayer::NoError && player_.mediaStatus() != QMediaPlayer::InvalidMedia;
        co_return ok;
    }
    void setLooping(bool endless) override { player_.setLoops(endless ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    void seek(qint64 ms) override { player_.setPosition(ms); }
    void setVolume(double level) override { audio_.setVolume(float(level)); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void stop() override { player_.stop(); }
    bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }

private:
    QAudioOutput audio_;
    QMediaPlayer player_;
};

}  // namespace

std::unique_ptr<MusicPlayer> kitMusicPlayer() {
    return std::make_unique<QtMusicPlayer>();
}

}  // namespace fenk::mediakit
