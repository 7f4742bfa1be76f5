/*
 * Turns successive snapshots of the visible cards into feed events. check() compares the new
 * snapshot with the cards it is already timing: cards that have gone are settled first, then those
 * present are timed, and one timer is set for the earliest impression still due, which runs
 * check() again. pause() drops the running times but remembers which cards have had their
 * impression; reset() forgets that too.
 */
#include "feed/imp_tracker.h"

#include "feed/feed_events.h"

#include <limits>

namespace fenk::feed {
namespace {

constexpr qint64 kImpressionUs = 500'000;
constexpr qint64 kQuickSkipUs = 1'000'000;

}  // namespace

ImpTracker::ImpTracker(FeedEvents& events)
    : events(events), now([] { return Clock::I().nowMs() * 1000; }) {}

void ImpTracker::send(const char* t, const QString& id, int index) {
    events.add(QString::fromLatin1(t), id, page, index);
}

void ImpTracker::check() {
    if (paused_) return;
    const qint64 t = now();
    const Visible vis = visible ? visible() : Visible{};
    QSet<QString> present;
    present.reserve(vis.size());
    for (const auto& [id, index] : vis) present.insert(id);

    // Departures, in the order the cards came.
    for (qsizetype i = 0; i < sinceOrder_.size();) {
        // A copy, because removeAt() below destroys the list element a reference would point to.
        const QString id = sinceOrder_[i];
        if (present.contains(id)) {
            ++i;
            continue;
        }
        sinceOrder_.removeAt(i);
        since_.remove(id);
        // Only a card that has had its impression is found here. Erasing the entry ends its chance
        // of a skip, since imped_ prevents a second impression, and so a new entry, until reset().
        const auto imp = impAt_.constFind(id);
        if (imp != impAt_.constEnd()) {
            const qint64 at = *imp;
            impAt_.erase(imp);
            if (!acted_.contains(id) && t - at < kQuickSkipUs) send("skip", id, pos_.value(id));
        }
    }

    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const auto& [id, index] : vis) {
        pos_.insert(id, index);
        auto s = since_.constFind(id);
        if (s == since_.constEnd()) {
            s = since_.insert(id, t);
            sinceOrder_.append(id);
        }
        if (imped_.contains(id)) continue;
        const qint64 left = *s + kImpressionUs - t;
        if (left <= 0) {
            imped_.insert(id);
            impAt_.insert(id, t);
            send("imp", id, index);
        } else if (left < soonest) {
            soonest = left;
        }
    }

    timer_.cancel();
    // The division rounds up, so the delay is never shorter than the time left: 499'500 us gives
    // 500 ms, not 499.
    if (soonest != std::numeric_limits<qint64>::max())
        timer_ = Clock::I().singleShot((soonest + 999) / 1000, this, [this] { check(); });
}

void ImpTracker::pause() {
    paused_ = true;
    timer_.cancel();
    since_.clear();
    sinceOrder_.clear();
    impAt_.clear();
}

void ImpTracker::resume() {
    if (!paused_) return;
    paused_ = false;
    check();
}

void ImpTracker::reset() {
    imped_.clear();
    acted_.clear();
    since_.clear();
    sinceOrder_.clear();
    impAt_.clear();
    timer_.cancel();
}

void ImpTracker::open(const QString& id, int index) {
    acted_.insert(id);
    send("open", id, index);
}

void ImpTracker::nope(const QString& id, int index) {
    acted_.insert(id);
    send("nope", id, index);
}

}  // namespace fenk::feed
