#include "media/video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include "util/signal_wait.h"

namespace fenk::mediakit {

using namespace fenk::media;
namespace {

class QtVideoPlayer final : public VideoPlayer {
public:
    explicit QtVideoPlayer(QString source) : source_(std::move(source)) {
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
            frame_ = f.toImage();
            emit changed();
        });
        connect(&player_, &QMediaPlayer::positionChanged, this, &VideoPlayer::changed);
        connect(&player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::changed);
        connect(&player_, &QMediaPlayer::bufferProgressChanged, this, &VideoPlayer::changed);
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayer::changed);
        connect(&player_, &QMediaPlayer::errorOccurred, this, &VideoPlayer::changed);
    }

    // Taking the sink off the player stops its renderer, which hands out one
    // last empty frame at once: it must not reach this half-destroyed player
    // (members go before their owner's destructor is done).
    ~QtVideoPlayer() override {
        disconnect(&sink_, nullptr, this, nullptr);
        disconnect(&player_, nullptr, this, nullptr);
        player_.stop();
        player_.setVideoSink(nullptr);
    }

    QCoro::Task<bool> initialize() override {
        QPointer<QtVideoPlayer> self(this);
        const bool web = source_.startsWith("http://") || source_.startsWith("https://");
        player_.setSource(web ? QUrl(source_) : QUrl::fromLocalFile(source_));
        // Loading reports many changes at once (status, buffering, frames):
        // each wait must end once, whatever is still queued for it.
        while (self && !settled()) co_await nextSignal(this, &VideoPlayer::changed);
        if (!self) co_return false;
        initialized_ = player_.error() == QMediaPlayer::NoError &&
                       player_.mediaStatus() != QMediaPlayer::InvalidMedia;
        if (initialized_) emit changed();
        co_return initialized_;
    }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void seek(qint64 ms) override { player_.setPosition(ms); }
    bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    qint64 positionMs() const override { return player_.position(); }
    qint64 durationMs() const override { return player_.duration(); }
    QSize videoSize() const override { return frame_.isNull() ? QSize() : frame_.size(); }
    QImage frame() const override { return frame_; }
    bool initialized() const override { return initialized_; }
    void setLooping(bool endless) override { player_.setLoops(endless ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    void setVolume(double level) override { audio_.setVolume(float(level)); }
    bool buffering() const override {
        const auto s = player_.mediaStatus();
        return s == QMediaPlayer::LoadingMedia || s == QMediaPlayer::StalledMedia ||
               (s == QMediaPlayer::BufferingMedia && player_.bufferProgress() < 1.0f);
    }
    QString errorText() const override {
        if (player_.error() != QMediaPlayer::NoError) return player_.errorString().isEmpty() ? QStringLiteral("error") : player_.errorString();
        return player_.mediaStatus() == QMediaPlayer::InvalidMedia ? QStringLiteral("invalid media") : QString();
    }

private:
    bool settled() const {
        const auto s = player_.mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
               s == QMediaPlayer::BufferingMedia || s == QMediaPlayer::InvalidMedia ||
               player_.error() != QMediaPlayer::NoError;
    }
    QString source_;
    QMediaPlayer player_;
    QAudioOutput audio_;
    QVideoSink sink_;
    QImage frame_;
    bool initialized_ = false;
};

}  // namespace

std::unique_ptr<VideoPlayer> kitVideoPlayer(QString source) {
    return std::make_unique<QtVideoPlayer>(std::move(source));
}

}  // namespace fenk::mediakit
