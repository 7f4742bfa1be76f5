// The sanitizer build checks for leaks as each test program exits. That check
// must finish whatever the threads still alive hold, or a suite whose tests all
// passed fails at random ("Tracer caught signal 11").
#include "child_process.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLibrary>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace fenk::test {
namespace {

constexpr char kChildVariable[] = "FENK_LEAK_CHECK_CHILD";
constexpr char kReached[] = "a thread-local block starts 16 bytes into a page";

using ProbeBlock = std::uintptr_t (*)();

// Chunks of the probe block's size, kept until the block is placed; a global
// so the compiler keeps the allocations.
std::array<void*, 512> spray;

struct Report {
    std::mutex lock;
    std::condition_variable changed;
    bool placed = false;
    std::uintptr_t block = 0;
};

// One thread: allocates chunks of the block's size until one ends a page, so
// that the block takes the next chunk (16 bytes past the page's start, behind
// the allocator's header), reports where the block went and never ends.
void touchBlockAfterAPageEnd(ProbeBlock probe, Report* report) {
    std::size_t count = 0;
    while (count < spray.size()) {
        void* chunk = std::malloc(48);
        spray[count++] = chunk;
        if (reinterpret_cast<std::uintptr_t>(chunk) % 4096 == 4096 - 48) break;
    }
    const std::uintptr_t block = probe();
    for (std::size_t i = 0; i < count; ++i) std::free(spray[i]);
    std::unique_lock hold(report->lock);
    report->block = block;
    report->placed = true;
    report->changed.notify_all();
    report->changed.wait(hold, [] { return false; });
}

}  // namespace

// The child: threads alive at its exit whose module block sits where GCC 12's
// runtime guesses an old glibc's block header (16 bytes into a page).
TEST(LeakCheckChild, ExitWithABlockAtAPagesStart) {
    if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "only runs as a child process";
    QLibrary module(QCoreApplication::applicationDirPath() + "/libfenk_tls_probe.so");
    const auto probe = reinterpret_cast<ProbeBlock>(module.resolve("fenk_tls_probe_block"));
    ASSERT_NE(probe, nullptr) << module.errorString().toStdString();
    auto* report = new Report;  // the threads hold it to the end
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::unique_lock hold(report->lock);
        report->placed = false;
        std::thread(touchBlockAfterAPageEnd, probe, report).detach();
        report->changed.wait(hold, [&] { return report->placed; });
        if (report->block % 4096 == 16) {
            std::printf("%s\n", kReached);
            std::fflush(stdout);
            return;
        }
    }
}

// Run by ctest, the child gets the suites' sanitizer options.
TEST(LeakCheckAtExit, FinishesWithAThreadsBlockWhereTheRuntimeGuessesAnOldGlibc) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "checks the sanitizer build";
#endif
    if (qEnvironmentVariableIsEmpty("ASAN_OPTIONS")) GTEST_SKIP() << "needs ctest's sanitizer options";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    dropShardSettings(env);
    env.insert(kChildVariable, "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=LeakCheckChild.ExitWithABlockAtAPagesStart"});
    const ChildResult result = finish(child);
    ASSERT_TRUE(result.finished);
    ASSERT_TRUE(result.out.contains(kReached)) << "the case was not reached:\n" << result.out.constData();
    EXPECT_FALSE(result.err.contains("Tracer caught")) << result.err.constData();
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
}

}  // namespace fenk::test
