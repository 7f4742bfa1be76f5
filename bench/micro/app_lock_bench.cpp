// One app-lock check (a wrong password: read, 60,000-round derivation on a
// worker, write) as the UI thread awaits it, with the longest gap between the
// UI thread's turns while it runs (ui_stall_ms; ui_busy_ms the UI thread's
// own CPU time between two turns: the work the check put on it).
#include "im/applock/app_lock.h"
#include "services/preferences.h"
#include "util/observable.h"

#include "goal.h"
#include "ui_stall.h"
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace {

void lockBenchApp() {
    static int argc = 1;
    static char name[] = "fenk_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void BM_AppLockCheck(benchmark::State& state) {
    lockBenchApp();
    fenk::MemoryPreferences prefs;
    fenk::Observable<bool> signedIn{true};
    fenk::AppLock lock(prefs, signedIn);
    {
        QEventLoop loop;
        auto set = [&]() -> QCoro::Task<> {
            QCoro::Task<> setting = lock.setPassword("correct horse");
            co_await std::move(setting);
            loop.quit();
        };
        QCoro::Task<> running = set();
        loop.exec();
    }
    fenk::bench::UiStallMeter meter;
    for (auto _ : state) {
        QEventLoop loop;
        bool done = false;
        auto check = [&]() -> QCoro::Task<> {
            QCoro::Task<int> trying = lock.tryPassword("wrong horse");
            benchmark::DoNotOptimize(co_await std::move(trying));
            done = true;
            loop.quit();
        };
        meter.start();
        QCoro::Task<> running = check();
        if (!done) loop.exec();
        meter.stop();
        // Keep the wait from starting: every check derives.
        prefs.setString(fenk::AppLock::kKey,
                        QString::fromStdString([&] {
                            fenk::Json r = fenk::Json::parse(
                                prefs.getString(fenk::AppLock::kKey).toStdString());
                            r["failed"] = 0;
                            r["until"] = 0;
                            return r.dump();
                        }()));
    }
    state.counters["ui_stall_ms"] = meter.stallMs();
    state.counters["ui_busy_ms"] = meter.busyMs();
}
BENCHMARK(BM_AppLockCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
FENK_GOAL_AT_MOST("BM_AppLockCheck", "ui_stall_ms", 2, "app-lock check, UI stall");

}  // namespace
