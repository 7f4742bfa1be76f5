// The real program: a second start while one runs leaves at once with code 0.
#include "child_process.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>
#include <signal.h>

namespace fenk::runner {
namespace {

// The program started on a fresh profile with the start-up probe, which ends
// it on the loop turn after its first frame.
QProcessEnvironment probeEnvironment(const QString& profileDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FENK_PROFILE_DIR", profileDir);
    env.insert("FENK_STARTUP_PROBE", "1");
    env.remove("FENK_RUNNER_CHILD");
    return env;
}

std::unique_ptr<QProcess> startFenk(const QString& profile) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FENK_PROFILE_DIR", profile);
    env.remove("FENK_RUNNER_CHILD");
    process->setProcessEnvironment(env);
    process->start(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk"));
    process->waitForStarted();
    return process;
}

// Waits until the program listens for a second start (its root view exists);
// false when it ended first.
bool waitUntilListening(QProcess& run, const QString& profile) {
    const QString socket = QDir(profile).filePath("Fenk/app.zolva.sock");
    test::waitUntil([&] { return QFile::exists(socket) || run.state() == QProcess::NotRunning; }, 30'000);
    return run.state() == QProcess::Running && QFile::exists(socket);
}

TEST(FenkProgram, SecondStartLeavesTheFirstRunning) {
    if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk")))
        GTEST_SKIP() << "the program is not built beside the tests";
    QTemporaryDir profile;
    const QString fenkDir = QDir(profile.path()).filePath("Fenk");
    auto first = startFenk(profile.path());
    ASSERT_TRUE(waitUntilListening(*first, profile.path())) << first->readAllStandardError().constData();
    EXPECT_TRUE(QFile::exists(fenkDir + "/run.flag"));

    auto second = startFenk(profile.path());
    const auto secondEnd = test::finish(*second);
    EXPECT_TRUE(secondEnd.finished);
    EXPECT_FALSE(secondEnd.crashed);
    EXPECT_EQ(secondEnd.exitCode, 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();
    test::finish(*first);
    EXPECT_TRUE(QFile::exists(fenkDir + "/run.flag")) << "a killed run counts as unclean";
}

// A normal kill (SIGTERM) or Ctrl+C (SIGINT) ends the run cleanly: exit code
// 0 and no run flag, so the next start reports no crash.
TEST(FenkProgram, TerminationSignalsEndTheRunCleanly) {
    if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk")))
        GTEST_SKIP() << "the program is not built beside the tests";
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QTemporaryDir profile;
        const QString fenkDir = QDir(profile.path()).filePath("Fenk");
        auto run = startFenk(profile.path());
        ASSERT_TRUE(waitUntilListening(*run, profile.path())) << run->readAllStandardError().constData();
        ASSERT_EQ(::kill(pid_t(run->processId()), sig), 0);
        const auto end = test::finish(*run);
        EXPECT_TRUE(end.finished);
        EXPECT_FALSE(end.crashed);
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_FALSE(QFile::exists(fenkDir + "/run.flag")) << "the run was marked clean";
    }
}

// Start-up maps neither the media library nor what it pulls in (GStreamer,
// Qt Multimedia): they load with the first call, player or recording.
TEST(FenkProgram, StartUpLeavesTheMediaLibraryUnloaded) {
    if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk")))
        GTEST_SKIP() << "the program is not built beside the tests";
    QTemporaryDir profile;
    auto run = startFenk(profile.path());
    // The socket is opened once the root view with its call host exists.
    ASSERT_TRUE(waitUntilListening(*run, profile.path())) << run->readAllStandardError().constData();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(run->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libfenk_mediakit", "libgstreamer", "libQt6Multimedia"}) {
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped at start-up";
    }
    run->kill();
    test::finish(*run);
}

// The program's heap mappings in /proc/<pid>/smaps: each mapping's address
// line (named "[heap]"), then fields up to "VmFlags:", where "hg" marks the
// huge page advice.
struct HeapMappings {
    qint64 sizeKb = 0;
    qint64 advisedKb = 0;
    QByteArray text;
};

HeapMappings heapMappings(qint64 pid) {
    HeapMappings heap;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return heap;
    bool inHeap = false;
    qint64 sizeKb = 0;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.left(line.indexOf(' ')).contains('-')) {
            inHeap = line.endsWith("[heap]");
            if (inHeap) heap.text += line + '\n';
        } else if (inHeap && line.startsWith("Size:")) {
            sizeKb = line.mid(5).trimmed().split(' ').first().toLongLong();
            heap.sizeKb += sizeKb;
        } else if (inHeap && line.startsWith("VmFlags:")) {
            heap.text += line + '\n';
            if (line.split(' ').contains("hg")) heap.advisedKb += sizeKb;
        }
    }
    return heap;
}

// Where the kernel offers transparent huge pages, the heap start-up grows into
// is advised for them, so its first touches cost a fault per huge page rather
// than one per small page; after the first frame the reserve it did not use
// goes back to the system.
TEST(FenkProgram, StartUpHeapIsAdvisedForHugePagesAndTrimmedAfterTheFirstFrame) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not grow the program's heap";
#endif
    if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk")))
        GTEST_SKIP() << "the program is not built beside the tests";
    QFile thp("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!thp.open(QIODevice::ReadOnly) || thp.readAll().contains("[never]"))
        GTEST_SKIP() << "this system offers no transparent huge pages";
    QTemporaryDir profile;
    auto run = startFenk(profile.path());
    ASSERT_TRUE(waitUntilListening(*run, profile.path())) << run->readAllStandardError().constData();
    const HeapMappings atStart = heapMappings(run->processId());
    EXPECT_GE(atStart.advisedKb, 2048) << "no huge page's worth of the heap is advised:\n" << atStart.text.constData();
    // The reserve is 32 MiB; what the signed-out window keeps is far less.
    HeapMappings later;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            later = heapMappings(run->processId());
            return later.sizeKb < 24 * 1024;
        },
        30'000))
        << "the heap kept its start-up reserve:\n" << later.text.constData();
    run->kill();
    test::finish(*run);
}

// The first frame waits for no network request (the first one loads Qt's TLS
// plugin and OpenSSL's set-up), and, signed out, for no IM library (they open
// with the IM channel's first call) and none of the libraries that open on
// their first use: QR codes, positions, cryptography. The loader's trace and the first-frame
// line share one terminal, so their order is the order they happened in
// (without a console the runner sends its standard error, and so the trace
// after main starts, to its log file).
TEST(FenkProgram, FirstFrameComesBeforeTheTlsPluginTheIMAndTheFirstUseLibrariesLoad) {
    if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk")))
        GTEST_SKIP() << "the program is not built beside the tests";
    QTemporaryDir profile;
    QProcess run;
    QProcessEnvironment env = probeEnvironment(profile.path());
    env.insert("LD_DEBUG", "files");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setStandardInputFile(QProcess::nullDevice());
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty()) GTEST_SKIP() << "no script(1) to give the program a terminal";
    run.start(script, {"-qfec", QDir(QCoreApplication::applicationDirPath()).filePath("Fenk"), "/dev/null"});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray trace;
    const bool ended = test::waitUntil(
        [&] {
            trace += run.readAll();
            return run.state() == QProcess::NotRunning;
        },
        test::kChildDeadlineMs);
    if (!ended) run.kill();
    ASSERT_TRUE(ended) << "the probe ends the program after its first frame";
    trace += run.readAll();
    const qsizetype frame = trace.indexOf("startup first-frame");
    ASSERT_GE(frame, 0) << "no first frame";
    for (const char* loaded : {"plugins/tls/", "libopenimsdk", "libfenk_bridge", "libfenk_qrkit", "libZXing",
                               "libqrencode", "libfenk_geokit", "libQt6Positioning", "libfenk_cryptokit",
                               "libcrypto"}) {
        const qsizetype at = trace.indexOf(loaded);
        EXPECT_TRUE(at < 0 || at > frame) << loaded << " was loaded before the first frame";
    }
}

// The font configuration is read ahead on a thread of its own at start-up; the
// first screen waits for it, so the toolkit reuses it instead of reading the
// whole configuration a second time on the main thread. With one processor no
// thread reads ahead, and the toolkit's is again the only reading. fontconfig's
// own trace (FC_DEBUG=1024, on standard output) names each configuration file
// it loads.
TEST(FenkProgram, ReadsTheFontConfigurationOnceBeforeTheFirstFrame) {
    if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk")))
        GTEST_SKIP() << "the program is not built beside the tests";
    if (!QFile::exists("/etc/fonts/fonts.conf")) GTEST_SKIP() << "no system font configuration";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int firstProcessor = 0;
    while (!CPU_ISSET(firstProcessor, &allowed)) ++firstProcessor;
    for (const bool oneProcessor : {false, true}) {
        SCOPED_TRACE(oneProcessor ? "one processor" : "every processor");
        QTemporaryDir profile;
        QProcess run;
        QProcessEnvironment env = probeEnvironment(profile.path());
        env.insert("FC_DEBUG", "1024");
        env.remove("FONTCONFIG_FILE");
        run.setProcessEnvironment(env);
        if (oneProcessor) {
            run.setChildProcessModifier([firstProcessor] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(firstProcessor, &one);
                sched_setaffinity(0, sizeof one, &one);
            });
        }
        run.start(QDir(QCoreApplication::applicationDirPath()).filePath("Fenk"));
        ASSERT_TRUE(run.waitForStarted());
        const auto end = test::finish(run);
        ASSERT_TRUE(end.finished) << "the probe ends the program after its first frame";
        const QByteArray& out = end.out;
        ASSERT_TRUE(out.contains("startup first-frame")) << out.right(2000).constData();
        EXPECT_EQ(out.count("Loading config file from /etc/fonts/fonts.conf\n"), 1)
            << out.left(4000).constData();
    }
}

}  // namespace
}  // namespace fenk::runner
