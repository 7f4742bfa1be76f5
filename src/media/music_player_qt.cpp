/*
 * Plays music with Qt Multimedia: one QMediaPlayer sends its sound to one QAudioOutput, and the
 * playback controls pass straight through to them. setSource() does more: it starts the load, then
 * suspends until the media status settles, an error arrives or the time is up, and reports whether
 * the source is playable.
 */
#include "media/music_player.h"

#include <qcoro/qcorosignal.h>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace fenk::media {
namespace {

// How long a source may take to load before it counts as refused.
constexpr qint64 kLoadWaitMs = 15'000;

class QtMusicPlayer final : public MusicPlayer {
public:
    QtMusicPlayer() {
        player_.setAudioOutput(&audio_);
        // An error ends the wait for a source as a status change does.
        connect(&player_, &QMediaPlayer::errorOccurred, this,
                [this] { emit player_.mediaStatusChanged(player_.mediaStatus()); });
    }

    QCoro::Task<bool> setSource(QString source) override {
        // self turns null if the player is destroyed during the wait. It is tested before any
        // member is touched after a resume.
        QPointer<QtMusicPlayer> self(this);
        const bool web = source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
        player_.setSource(web ? QUrl(source) : QUrl::fromLocalFile(source));
        // Kept to recognise a later call: if another source is set during the wait, the earlier
        // call returns false even though the player has settled.
        const QUrl wanted = player_.source();
        const QDeadlineTimer deadline(kLoadWaitMs);
        // A status change that settles nothing, such as the start of loading, wakes the loop for
        // another round. That round waits only for the time left, so the rounds share one
        // deadline.
        while (self && !settled() && !deadline.hasExpired()) {
            auto waiting = qCoro(&player_, &QMediaPlayer::mediaStatusChanged,
                                 std::chrono::milliseconds(deadline.remainingTime()));
            co_await std::move(waiting);
        }
        if (!self) co_return false;
        co_return player_.source() == wanted && settled() && player_.error() == QMediaPlayer::NoError &&
            player_.mediaStatus() != QMediaPlayer::InvalidMedia;
    }
    void setLooping(bool endless) override { player_.setLoops(endless ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    void seek(qint64 ms) override { player_.setPosition(ms); }
    void setVolume(double level) override { audio_.setVolume(float(level)); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void stop() override { player_.stop(); }
    bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }

private:
    // True once loading has come to an answer, good or bad; setSource() sorts out the failures
    // afterwards. Loading and stalled states do not count.
    bool settled() const {
        const auto s = player_.mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
               s == QMediaPlayer::BufferingMedia || s == QMediaPlayer::InvalidMedia ||
               player_.error() != QMediaPlayer::NoError;
    }
    QMediaPlayer player_;
    QAudioOutput audio_;
};

}  // namespace

std::unique_ptr<MusicPlayer> makeQtMusicPlayer() {
    return std::make_unique<QtMusicPlayer>();
}

// Returned by reference, so a factory assigned here serves later calls.
MusicPlayer::Factory& MusicPlayer::factory() {
    static Factory make = makeQtMusicPlayer;
    return make;
}

}  // namespace fenk::media
