// One app-lock check (a wrong password: read, 60,000-round derivation on a
// worker, write) as the UI thread awaits it, with the longest gap between the
// UI thread's turns while it runs. The gap must stay under a frame (16 ms).
// ui_stall_ms is that gap in wall time, which on a busy machine includes time
// the scheduler gave to other processes; ui_busy_ms is the UI thread's own
// CPU time within its longest gap: the work the check put on it.
#include "im/applock/app_lock.h"
#include "services/preferences.h"
#include "util/observable.h"

#include "goal.h"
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

qint64 lockBenchThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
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
    qint64 worstGapNs = 0, worstBusyNs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTurn;
        qint64 cpuAtTurn = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 cpu = lockBenchThreadCpuNs();
            worstGapNs = std::max(worstGapNs, sinceTurn.nsecsElapsed());
            worstBusyNs = std::max(worstBusyNs, cpu - cpuAtTurn);
            sinceTurn.restart();
            cpuAtTurn = cpu;
        });
        bool done = false;
        auto check = [&]() -> QCoro::Task<> {
            QCoro::Task<int> trying = lock.tryPassword("wrong horse");
            benchmark::DoNotOptimize(co_await std::move(trying));
            done = true;
            loop.quit();
        };
        sinceTurn.start();
        cpuAtTurn = lockBenchThreadCpuNs();
        ticker.start();
        QCoro::Task<> running = check();
        if (!done) loop.exec();
        ticker.stop();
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
    state.counters["ui_stall_ms"] = double(worstGapNs) / 1e6;
    state.counters["ui_busy_ms"] = double(worstBusyNs) / 1e6;
}
BENCHMARK(BM_AppLockCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
FENK_GOAL_AT_MOST("BM_AppLockCheck", "ui_stall_ms", 2, "app-lock check, UI stall");

}  // namespace
