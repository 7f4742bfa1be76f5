// The UI-stall meter with no work at all: the UI thread only sleeps between
// its ticks for a second, as long as the stall rows' own runs. The longest gap
// it sees is the machine's, not the app's (other processes on the cores, a
// virtual CPU the host took away); a stall row is judged against it.
#include "goal.h"
#include "ui_stall.h"

#include <benchmark/benchmark.h>
#include <QEventLoop>
#include <QTimer>

namespace {

void BM_UiStallIdle(benchmark::State& state) {
    fenk::bench::UiStallMeter meter;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        meter.start();
        loop.exec();
        meter.stop();
    }
    state.counters["ui_stall_ms"] = meter.stallMs();
    state.counters["ui_busy_ms"] = meter.busyMs();
}
BENCHMARK(BM_UiStallIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
FENK_GOAL_AT_MOST("BM_UiStallIdle", "ui_stall_ms", 4, "no work at all, UI stall (the machine's floor)");

}  // namespace
