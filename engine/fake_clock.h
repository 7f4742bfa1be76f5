#pragma once
// A clock for tests: time stands still until advance() moves it, firing due
// timers in time order (ties in the order they were started).
#include "clock.h"

#include <map>
#include <utility>

namespace fenk {

class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);
    ~FakeClock() override;

    qint64 nowMs() const override { return now_; }
    TimerHandle singleShot(qint64 ms, QObject* context, std::function<void()> fn) override;
    TimerHandle periodic(qint64 ms, QObject* context, std::function<void()> fn) override;

    // Moves time forward by ms, running every timer that falls due on the way.
    void advance(qint64 ms);
    void setNow(qint64 ms) { now_ = ms; }
    int pendingTimers() const;

private:
    struct Entry {
        std::shared_ptr<TimerHandle::State> state;
        QPointer<QObject> context;
        bool hasContext;
        qint64 period;  // 0 for one-shot
        std::function<void()> fn;
    };
    TimerHandle add(qint64 ms, QObject* context, std::function<void()> fn, qint64 period);

    qint64 now_;
    quint64 seq_ = 0;
    std::map<std::pair<qint64, quint64>, Entry> queue_;
};

// Installs a FakeClock as Clock::I() for the lifetime of the object.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(qint64 startMs = 1'700'000'000'000) : clock(startMs) {
        Clock::setInstance(&clock);
    }
    ~ScopedFakeClock() { Clock::setInstance(nullptr); }
    FakeClock clock;
};

}  // namespace fenk
