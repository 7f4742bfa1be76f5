#pragma once
// How long the UI thread went without a turn while some work ran, as a
// window would feel it: a 1 ms precise timer ticks on the UI thread, which
// sleeps between ticks as a real UI thread sleeps between events. A ticker
// that never slept (a zero-interval timer) would make the UI thread a busy
// loop of its own, and on busy cores the scheduler would take its turns away
// for whole time slices whatever the work did.
//   stall_ms: the longest gap between ticks, in wall time;
//   busy_ms: the most CPU time the UI thread spent between two ticks (the
//            work the action put on it, without time other processes took).
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace fenk::bench {

class UiStallMeter {
public:
    UiStallMeter() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        sinceTurn_.start();
        cpuAtTurn_ = threadCpuNs();
        ticker_.start();
    }
    // Counts the gap up to now, so work that ends the measure is inside.
    void stop() {
        tick();
        ticker_.stop();
    }
    double stallMs() const { return double(worstGapNs_) / 1e6; }
    double busyMs() const { return double(worstBusyNs_) / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    void tick() {
        const qint64 cpu = threadCpuNs();
        worstGapNs_ = std::max(worstGapNs_, sinceTurn_.nsecsElapsed());
        worstBusyNs_ = std::max(worstBusyNs_, cpu - cpuAtTurn_);
        sinceTurn_.restart();
        cpuAtTurn_ = cpu;
    }
    QTimer ticker_;
    QElapsedTimer sinceTurn_;
    qint64 cpuAtTurn_ = 0;
    qint64 worstGapNs_ = 0, worstBusyNs_ = 0;
};

}  // namespace fenk::bench
