#pragma once
// Tells when playback that should be moving has stood still too long, and
// what to try: first a seek to where it stands (a flush frees a sink that
// waits for room or for a clock that stopped), then a restart from there.
// Each try in a row waits longer, so a slow source is not hammered.
#include <QtGlobal>

#include <algorithm>

namespace fenk::media {

class PlaybackStall {
public:
    enum class Step { None, Reseek, Restart };
    // Long enough for a sound server starved of CPU to start a stream.
    static constexpr qint64 kStillMs = 3'000;

    // shouldMove: the player wants to play and has its data; positionMs is
    // -1 where the player cannot tell.
    Step check(qint64 nowMs, qint64 positionMs, bool shouldMove) {
        if (!shouldMove || since_ < 0) {
            since_ = nowMs;
            if (shouldMove && positionMs >= 0) last_ = positionMs;
            return Step::None;
        }
        if (positionMs >= 0 && positionMs != last_) {
            last_ = positionMs;
            since_ = nowMs;
            tries_ = 0;
            return Step::None;
        }
        if (nowMs - since_ < kStillMs * (1 + std::min(tries_, 3))) return Step::None;
        since_ = nowMs;
        return ++tries_ == 1 ? Step::Reseek : Step::Restart;
    }
    // The last position seen moving (-1 before any).
    qint64 lastPositionMs() const { return last_; }

private:
    qint64 since_ = -1;  // when it last moved, or was let stand
    qint64 last_ = -1;
    int tries_ = 0;
};

}  // namespace fenk::media
