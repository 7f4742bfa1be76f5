/*
 * Keeps timers in a map ordered by due time and then start order, and runs them only when advance
 * moves the time. Both timer kinds go in through add. Until nothing is due by the target, advance
 * takes out the earliest entry, moves now_ to its due time and calls it.
 */
#include "fake_clock.h"

namespace fenk {

FakeClock::FakeClock(qint64 startMs) : now_(startMs) {}

FakeClock::~FakeClock() {
    for (auto& [key, e] : queue_) e.state->active = false;
}

TimerHandle FakeClock::add(qint64 ms, QObject* context, std::function<void()> fn, qint64 period) {
    auto state = std::make_shared<TimerHandle::State>();
    queue_.emplace(std::make_pair(now_ + std::max<qint64>(0, ms), seq_++),
                   Entry{state, QPointer<QObject>(context), context != nullptr, period, std::move(fn)});
    return TimerHandle(state);
}

TimerHandle FakeClock::singleShot(qint64 ms, QObject* context, std::function<void()> fn) {
    return add(ms, context, std::move(fn), 0);
}

TimerHandle FakeClock::periodic(qint64 ms, QObject* context, std::function<void()> fn) {
    // At least 1, since a period of 0 marks a one-shot.
    return add(ms, context, std::move(fn), std::max<qint64>(1, ms));
}

void FakeClock::advance(qint64 ms) {
    const qint64 target = now_ + std::max<qint64>(0, ms);
    while (!queue_.empty()) {
        auto it = queue_.begin();
        if (it->first.first > target) break;
        Entry e = std::move(it->second);
        now_ = std::max(now_, it->first.first);
        queue_.erase(it);
        if (!e.state->active || (e.hasContext && !e.context)) {
            e.state->active = false;
            continue;
        }
        // Queued again before fn runs, so the callback can cancel it through the shared state. A
        // period of 100 started at 0 fires at 100 and 200 during advance(250) and leaves 300
        // queued.
        if (e.period > 0) {
            queue_.emplace(std::make_pair(now_ + e.period, seq_++), e);
        } else {
            e.state->active = false;
        }
        e.fn();
    }
    now_ = target;
}

int FakeClock::pendingTimers() const {
    int n = 0;
    for (auto& [key, e] : queue_)
        if (e.state->active && (!e.hasContext || e.context)) ++n;
    return n;
}

}  // namespace fenk
