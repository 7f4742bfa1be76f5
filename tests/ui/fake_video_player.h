#pragma once
// A video player without a media back end: initialises as told, plays and
// pauses, and shows a fixed frame.
#include "media/video_player.h"

namespace fenk::test {

class FakeVideoPlayer : public media::VideoPlayer {
public:
    explicit FakeVideoPlayer(bool ok) : ok_(ok), frame_(320, 180, QImage::Format_RGB32) {
        frame_.fill(QColor(40, 90, 160));
    }
    QCoro::Task<bool> initialize() override { co_return ok_; }
    void play() override { playing_ = true; emit changed(); }
    void pause() override { playing_ = false; emit changed(); }
    void seek(qint64 ms) override { position_ = ms; emit changed(); }
    bool playing() const override { return playing_; }
    qint64 positionMs() const override { return position_; }
    qint64 durationMs() const override { return 75'000; }
    QSize videoSize() const override { return frame_.size(); }
    QImage frame() const override { return frame_; }

private:
    bool ok_;
    bool playing_ = false;
    qint64 position_ = 12'000;
    QImage frame_;
};

// Installs fake players (that fail for sources containing "broken") while alive.
class ScopedFakeVideo {
public:
    ScopedFakeVideo() : saved_(media::VideoPlayer::factory()) {
        media::VideoPlayer::factory() = [](QString source) -> std::unique_ptr<media::VideoPlayer> {
            return std::make_unique<FakeVideoPlayer>(!source.contains("broken"));
        };
    }
    ~ScopedFakeVideo() { media::VideoPlayer::factory() = saved_; }

private:
    media::VideoPlayer::Factory saved_;
};

}  // namespace fenk::test
