#include "media/video_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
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
    // The sound goes to an output only where one exists: with no sound server
    // or card the player has none, so the picture still plays, silently.
    explicit QtVideoPlayer(QString source) : source_(std::move(source)) {
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
            frame_ = f.toImage();
            emit changed();
        });
        makePlayer(!QMediaDevices::audioOutputs().isEmpty());
    }

    // Taking the sink off the player stops its renderer, which hands out one
    // last empty frame at once: it must not reach this half-destroyed player
    // (members go before their owner's destructor is done).
    ~QtVideoPlayer() override {
        disconnect(&sink_, nullptr, this, nullptr);
        dropPlayer();
    }

    QCoro::Task<bool> initialize() override {
        QPointer<QtVideoPlayer> self(this);
        auto loading = load();
        bool ok = co_await loading;
        if (!self) co_return false;
        if (!ok && audio_) {
            // An output that is listed but cannot be opened (a sound server
            // gone away) fails the whole load: once more, without sound.
            qInfo("video: %s; playing without sound", qPrintable(errorText()));
            makePlayer(false);
            auto again = load();
            ok = co_await again;
            if (!self) co_return false;
        }
        initialized_ = ok;
        if (initialized_) emit changed();
        co_return initialized_;
    }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void seek(qint64 ms) override { player_->setPosition(ms); }
    bool playing() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    qint64 positionMs() const override { return player_->position(); }
    qint64 durationMs() const override { return player_->duration(); }
    QSize videoSize() const override { return frame_.isNull() ? QSize() : frame_.size(); }
    QImage frame() const override { return frame_; }
    bool initialized() const override { return initialized_; }
    void setLooping(bool endless) override {
        looping_ = endless;
        player_->setLoops(endless ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    }
    void setVolume(double level) override {
        volume_ = level;
        if (audio_) audio_->setVolume(float(level));
    }
    bool buffering() const override {
        const auto s = player_->mediaStatus();
        return s == QMediaPlayer::LoadingMedia || s == QMediaPlayer::StalledMedia ||
               (s == QMediaPlayer::BufferingMedia && player_->bufferProgress() < 1.0f);
    }
    QString errorText() const override {
        if (player_->error() != QMediaPlayer::NoError)
            return player_->errorString().isEmpty() ? QStringLiteral("error") : player_->errorString();
        return player_->mediaStatus() == QMediaPlayer::InvalidMedia ? QStringLiteral("invalid media") : QString();
    }

private:
    // A fresh player (a failed one keeps its error), with an audio output or
    // none; the looping and volume asked for so far carry over.
    void makePlayer(bool withSound) {
        dropPlayer();
        player_ = std::make_unique<QMediaPlayer>();
        if (withSound) {
            audio_ = std::make_unique<QAudioOutput>();
            audio_->setVolume(float(volume_));
            player_->setAudioOutput(audio_.get());
        }
        player_->setLoops(looping_ ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        player_->setVideoSink(&sink_);
        QMediaPlayer* p = player_.get();
        connect(p, &QMediaPlayer::positionChanged, this, &VideoPlayer::changed);
        connect(p, &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::changed);
        connect(p, &QMediaPlayer::bufferProgressChanged, this, &VideoPlayer::changed);
        connect(p, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayer::changed);
        connect(p, &QMediaPlayer::errorOccurred, this, &VideoPlayer::changed);
    }
    void dropPlayer() {
        if (!player_) return;
        disconnect(player_.get(), nullptr, this, nullptr);
        player_->stop();
        player_->setVideoSink(nullptr);
        player_->setAudioOutput(nullptr);
        player_.reset();
        audio_.reset();
    }
    QCoro::Task<bool> load() {
        QPointer<QtVideoPlayer> self(this);
        const bool web = source_.startsWith("http://") || source_.startsWith("https://");
        player_->setSource(web ? QUrl(source_) : QUrl::fromLocalFile(source_));
        // Loading reports many changes at once (status, buffering, frames):
        // each wait must end once, whatever is still queued for it.
        while (self && !settled()) co_await nextSignal(this, &VideoPlayer::changed);
        if (!self) co_return false;
        co_return player_->error() == QMediaPlayer::NoError && player_->mediaStatus() != QMediaPlayer::InvalidMedia;
    }
    bool settled() const {
        const auto s = player_->mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
               s == QMediaPlayer::BufferingMedia || s == QMediaPlayer::InvalidMedia ||
               player_->error() != QMediaPlayer::NoError;
    }
    QString source_;
    bool looping_ = false;
    double volume_ = 1.0;
    QVideoSink sink_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    QImage frame_;
    bool initialized_ = false;
};

}  // namespace

std::unique_ptr<VideoPlayer> kitVideoPlayer(QString source) {
    return std::make_unique<QtVideoPlayer>(std::move(source));
}

}  // namespace fenk::mediakit
