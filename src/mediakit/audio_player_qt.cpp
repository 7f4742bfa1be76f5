/*
 * Plays local audio files through QMediaPlayer and reports the end of each playback with its
 * generation number. Finish, error, stop and a change of source all go through end(), where
 * current_ makes sure each is reported once.
 */
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include "media/audio_player.h"

namespace fenk::mediakit {

using namespace fenk::media;
namespace {

class QtAudioPlayer final : public AudioPlayer {
public:
    explicit QtAudioPlayer(QObject* parent) : AudioPlayer(parent) {
        player_.setAudioOutput(&output_);
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](auto status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) end();
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { end(); });
    }
    void setSource(const QString& path) override {
        // The old playback is reported as ended before the new number replaces it.
        end();
        current_ = nextGeneration();
        player_.setSource(QUrl::fromLocalFile(path));
    }
    void play() override { player_.play(); }
    void stop() override {
        player_.stop();
        end();
    }

private:
    void end() {
        if (!current_) return;
        // current_ is zeroed before the signal goes out, so a slot that calls stop() or a second
        // error finds nothing left to report.
        emit ended(std::exchange(current_, 0));
    }
    QMediaPlayer player_;
    QAudioOutput output_;
    quint64 current_ = 0;
};

}  // namespace

AudioPlayer* kitAudioPlayer(QObject* parent) {
    return new QtAudioPlayer(parent);
}

}  // namespace fenk::mediakit
