/*
 * Turns what happens to the post on show into feed events, and keeps music in step with a video.
 * show, progress and leave share id_, since_ and maxPct_ for one viewing, while imp_ and done_
 * outlive it and hold those two events to one per post until reset.
 */
#include "ui/videos/video_watch.h"

#include "engine/clock.h"
#include "feed/feed_music.h"

#include <algorithm>
#include <cmath>

namespace fenk::ui::videos {

void VideoWatch::show(const QString& id, qint64 pos) {
    if (id_ == id) return;
    // Moving on to another post counts as swiping away, so a short view also gives a skip.
    if (id_) leave(true);
    id_ = id;
    pos_ = pos;
    since_ = Clock::I().nowMs();
    maxPct_ = 0;
    if (!imp_.contains(id)) {
        imp_.insert(id);
        events_.add(QStringLiteral("imp"), id, page, pos);
    }
}

void VideoWatch::progress(const QString& id, qint64 positionMs, qint64 durationMs) {
    if (id_ != id || durationMs <= 0) return;
    const double pct = std::clamp(double(positionMs) / double(durationMs) * 100.0, 0.0, 100.0);
    // The furthest point is kept because a looping video falls back to 0.
    maxPct_ = std::max(maxPct_, pct);
    if (pct >= 90 && !done_.contains(id)) {
        done_.insert(id);
        events_.add(QStringLiteral("done"), id, page, pos_);
    }
}

void VideoWatch::leave(bool swiped) {
    if (!id_ || !since_) return;
    const QString id = *std::exchange(id_, std::nullopt);
    const qint64 elapsed = Clock::I().nowMs() - *std::exchange(since_, std::nullopt);
    events_.add(QStringLiteral("view"), id, page, pos_, elapsed, qint64(std::round(maxPct_)));
    // 1,999 ms gives a skip, 2,000 ms does not.
    if (swiped && elapsed < 2'000) events_.add(QStringLiteral("skip"), id, page, pos_);
}

void VideoWatch::nope(const QString& id, qint64 pos) {
    // Leaving first puts the view before the nope, and false keeps a skip out.
    if (id_ == id) leave(false);
    events_.add(QStringLiteral("nope"), id, page, pos);
}

void VideoWatch::reset() {
    leave(false);
    imp_.clear();
    done_.clear();
}

MusicFollower MusicFollower::of(const QString& owner) {
    return MusicFollower([owner] { fenk::feed::FeedMusic::I().resume(owner); }, [owner] { fenk::feed::FeedMusic::I().pause(owner); },
                         [owner] { fenk::feed::FeedMusic::I().restart(owner); });
}

// 600 ms of slack ignores small steps back: 5,000 to 4,500 is no restart, 14,800 to 100 is. Resume
// and pause are called just when the wanted state changes, so frequent updates are fine.
void MusicFollower::update(bool buffering, bool playing, qint64 positionMs) {
    // The looping video started over: so does the music.
    if (positionMs + 600 < last_) restart_();
    last_ = positionMs;
    const bool want = playing && !buffering;
    if (want == playing_) return;
    playing_ = want;
    want ? resume_() : pause_();
}

}  // namespace fenk::ui::videos
