// The vault's waits as a user has them. Unlocking: one PBKDF2-HMAC-SHA256
// derivation of 200,000 passes plus the key's opening, on a worker, with the
// longest gap between the UI thread's turns meanwhile (ui_stall_ms; ui_busy_ms
// is the UI thread's own CPU time between two turns) and
// what the count costs someone guessing passwords (guesses_per_core_s).
// Sealing and opening a 100 MiB file as adding and viewing one do (chunks on a
// worker, file to file), in bytes per second, with the peak resident memory
// the work added over what the process held before (peak_mb_over_start; goal
// at most three times the file).
#include "im/vault/vault_crypto.h"
#include "im/vault/vault_file_crypto.h"

#include "goal.h"
#include "ui_stall.h"
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

namespace {

using fenk::vault::SecretBytes;
namespace vc = fenk::vault_crypto;

void vaultBenchApp() {
    static int argc = 1;
    static char name[] = "fenk_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

qint64 vaultProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 vaultThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Runs the task to its end in an event loop, as the UI thread would await it.
template <typename T>
T vaultRun(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    auto drive = [&]() -> QCoro::Task<> {
        out.emplace(co_await std::move(task));
        loop.quit();
    };
    QCoro::Task<> running = drive();
    if (!out) loop.exec();
    return std::move(*out);
}

// Peak resident memory since the last reset, in bytes (Linux).
qint64 vaultPeakRss() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
qint64 vaultRss() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
void vaultResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

void BM_VaultUnlock(benchmark::State& state) {
    vaultBenchApp();
    auto [key, record] = vaultRun(vc::createVaultKey(QStringLiteral("correct horse"), fenk::vault::kIterations));
    fenk::bench::UiStallMeter meter;
    qint64 cpuNs = 0;
    for (auto _ : state) {
        const qint64 cpuBefore = vaultProcessCpuNs(), uiBefore = vaultThreadCpuNs();
        meter.start();
        const SecretBytes opened = vaultRun(vc::unwrapVaultKey(record, QStringLiteral("correct horse")));
        meter.stop();
        // The worker's share: the UI thread's own time is the ticker's.
        cpuNs += (vaultProcessCpuNs() - cpuBefore) - (vaultThreadCpuNs() - uiBefore);
        benchmark::DoNotOptimize(opened.data());
    }
    state.counters["ui_stall_ms"] = meter.stallMs();
    state.counters["ui_busy_ms"] = meter.busyMs();
    // One guess is one derivation: what one core does in a second, from the
    // CPU time the unlocks took (not the wall time a loaded machine stretches).
    const double cpuMsPerUnlock = double(cpuNs) / 1e6 / double(state.iterations());
    state.counters["cpu_ms"] = cpuMsPerUnlock;
    state.counters["guesses_per_core_s"] = cpuMsPerUnlock > 0 ? 1000.0 / cpuMsPerUnlock : 0;
}
BENCHMARK(BM_VaultUnlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
FENK_GOAL_AT_MOST("BM_VaultUnlock", "ui_stall_ms", 4, "vault unlock, UI stall");

constexpr qint64 kVaultBenchBytes = qint64(100) << 20;

struct VaultBenchFiles {
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain.mp4"));
    QString sealed = dir.filePath(QStringLiteral("sealed.bin"));
    QString opened = dir.filePath(QStringLiteral("opened.mp4"));
    SecretBytes key = SecretBytes::of(vc::randomBytes(32));
    VaultBenchFiles() {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk = vc::randomBytes(1 << 20);
        for (qint64 written = 0; written < kVaultBenchBytes; written += chunk.size()) f.write(chunk);
    }
};

void BM_VaultSealFile100MiB(benchmark::State& state) {
    vaultBenchApp();
    VaultBenchFiles files;
    qint64 peakOver = 0, cpuNs = 0;
    for (auto _ : state) {
        const qint64 cpuBefore = vaultProcessCpuNs();
        const qint64 before = vaultRss();
        vaultResetPeak();
        const vc::SealedFile sealed = vaultRun(vc::sealFile(files.key, files.plain, files.sealed));
        peakOver = std::max(peakOver, vaultPeakRss() - before);
        cpuNs += vaultProcessCpuNs() - cpuBefore;
        benchmark::DoNotOptimize(sealed.size);
    }
    state.SetBytesProcessed(state.iterations() * kVaultBenchBytes);
    state.counters["peak_mb_over_start"] = double(peakOver) / double(1 << 20);
    // Throughput on CPU time: what an unloaded core would give.
    state.counters["cpu_MiB_s"] = double(state.iterations()) * 100.0 / (double(cpuNs) / 1e9);
}
BENCHMARK(BM_VaultSealFile100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
FENK_GOAL_AT_MOST("BM_VaultSealFile100MiB", "peak_mb_over_start", 300, "vault seal 100 MiB, peak MB added");

void BM_VaultOpenFile100MiB(benchmark::State& state) {
    vaultBenchApp();
    VaultBenchFiles files;
    const vc::SealedFile sealed = vaultRun(vc::sealFile(files.key, files.plain, files.sealed));
    qint64 peakOver = 0, cpuNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(files.opened);  // the vault never opens onto an existing file
        state.ResumeTiming();
        const qint64 cpuBefore = vaultProcessCpuNs();
        const qint64 before = vaultRss();
        vaultResetPeak();
        // With the digest check, as viewing an item does.
        vaultRun([&]() -> QCoro::Task<bool> {
            auto opening = vc::openFile(files.key, files.sealed, files.opened, sealed.sha);
            co_await std::move(opening);
            co_return true;
        }());
        peakOver = std::max(peakOver, vaultPeakRss() - before);
        cpuNs += vaultProcessCpuNs() - cpuBefore;
    }
    state.SetBytesProcessed(state.iterations() * kVaultBenchBytes);
    state.counters["peak_mb_over_start"] = double(peakOver) / double(1 << 20);
    // Throughput on CPU time: what an unloaded core would give.
    state.counters["cpu_MiB_s"] = double(state.iterations()) * 100.0 / (double(cpuNs) / 1e9);
}
BENCHMARK(BM_VaultOpenFile100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
FENK_GOAL_AT_MOST("BM_VaultOpenFile100MiB", "peak_mb_over_start", 300, "vault open 100 MiB, peak MB added");

}  // namespace
