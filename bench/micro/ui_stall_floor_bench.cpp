// The UI-stall meter while the work is wholly on a worker: one thread spins
// for 200 ms and the UI thread only sleeps between its ticks, as the stall
// rows look when their work left the UI thread (a worker's CPU work, nothing
// to hand over). The longest gap it sees is the machine's, not the app's
// (other processes on the cores, a virtual CPU the host took away): a stall
// row is judged against it.
#include "goal.h"
#include "ui_stall.h"

#include <benchmark/benchmark.h>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

void BM_UiStallWorkerOnly(benchmark::State& state) {
    fenk::bench::UiStallMeter meter;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread worker([&stop] {
            unsigned long spins = 0;
            while (!stop.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++spins);
        });
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        meter.start();
        loop.exec();
        meter.stop();
        stop = true;
        worker.join();
    }
    state.counters["ui_stall_ms"] = meter.stallMs();
    state.counters["ui_busy_ms"] = meter.busyMs();
}
BENCHMARK(BM_UiStallWorkerOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
FENK_GOAL_AT_MOST("BM_UiStallWorkerOnly", "ui_stall_ms", 4,
                  "work on a worker only, UI stall (the machine's floor)");

}  // namespace
