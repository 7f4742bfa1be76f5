// The ring and ring-back tones through Qt Multimedia.
#include "calls/ringtones.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace fenk::mediakit {

namespace {

// The player is made on the first ring.
class MediaRingPlayer final : public calls::RingPlayer {
public:
    void play(const QString& file, bool loop) override {
        if (!player_) {
            player_ = new QMediaPlayer;
            auto* out = new QAudioOutput(player_);
            player_->setAudioOutput(out);
        }
        player_->stop();
        player_->setLoops(loop ? QMediaPlayer::Infinite : 1);
        player_->setSource(QUrl::fromLocalFile(file));
        player_->play();
    }
    void stop() override {
        if (player_) player_->stop();
    }

private:
    QPointer<QMediaPlayer> player_;
};

}  // namespace

std::shared_ptr<calls::RingPlayer> kitRingPlayer() {
    return std::make_shared<MediaRingPlayer>();
}

}  // namespace fenk::mediakit
