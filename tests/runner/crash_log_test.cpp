/*
 * Checks the crash log mostly from outside: tests plant or read files in a temporary profile,
 * while child processes do the starting, crashing and exiting. What a badly ended run leaves in
 * crash.txt and stderr.log is gathered into pending-crash.txt by the next start, and run.flag
 * tells that start how the last run ended. The order of runs within a test therefore matters, but
 * tests that start children share no profile with each other.
 */
#include "runner/crash_log.h"
#include "child_process.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fenk::runner {
namespace {

// The child gets the profile path itself and keeps its files in this folder below it.
QString fenkDir(const QTemporaryDir& profile) {
    return QDir(profile.path()).filePath("Fenk");
}

// A missing file and an empty one both give empty bytes, so tests that care about the difference
// ask QFile::exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder is made first because a test may plant files before a child has run. A failed open
// returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each block of 26 letters is shifted by one against the block before: index 0 gives 'a' and index
// 26 gives 'b'. A tail cut at a slightly wrong offset therefore does not compare equal.
QByteArray pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

TEST(CrashLog, ReadTailGivesTheLastBytesOrEverything) {
    QTemporaryDir dir;
    const QString file = dir.filePath("f.bin");
    writeFile(file, "0123456789");
    struct Case {
        std::size_t n;
        std::string expected;
    };
    // The counts cover less than the file, exactly its ten bytes, more than it holds, and nothing.
    for (const Case& c :
         std::vector<Case>{{4, "6789"}, {10, "0123456789"}, {64, "0123456789"}, {0, ""}})
        EXPECT_EQ(CrashLog::ReadTail(file.toStdString(), c.n), c.expected) << "n=" << c.n;
    EXPECT_EQ(CrashLog::ReadTail(dir.filePath("missing").toStdString(), 10), "");
}

// Code of the test program itself (the crash log's code may sit in a library).
[[gnu::noinline]] int codeInTheTestProgram(int x) { return x * 3 + 1; }

TEST(CrashLog, LocateNamesTheModuleAndOffset) {
    const std::string inTests =
        CrashLog::Locate(reinterpret_cast<std::uintptr_t>(&codeInTheTestProgram));
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The offset is left open because it changes with each build. The address 0x10 belongs to no
    // module and is printed as it is, after a question mark.
    EXPECT_EQ(inTests.rfind("runner_tests+0x", 0), 0u) << inTests;
    EXPECT_EQ(CrashLog::Locate(0x10), "?+0x10");
}

TEST(CrashLog, UncleanRunLeavesPendingReportOfBothTails) {
    QTemporaryDir profile;
    const QString dir = fenkDir(profile);
    const QByteArray crash = pattern(100'000);
    // Upper case keeps the two sources apart, so a tail taken from the wrong file shows in the
    // comparison.
    const QByteArray err = pattern(1'000).toUpper();
    writeFile(dir + "/crash.txt", crash);
    writeFile(dir + "/stderr.log", err);
    // The marker is empty: its presence alone makes the planted run count as unclean.
    writeFile(dir + "/run.flag", {});

    const auto child = test::runChild(test::childEnvironment("start-clean", profile.path()));
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.err.constData();

    const QByteArray pending = readFile(dir + "/pending-crash.txt");
    // The crash text is cut to its last 16384 bytes, which start at 100000 - 16384 = 83616. The
    // separator line adds 15 and the short log is kept whole, 17399 bytes in all.
    EXPECT_EQ(pending.size(), 16'384 + 15 + 1'000);
    EXPECT_EQ(pending, crash.mid(83'616) + "--- stderr ---\n" + err);
    EXPECT_FALSE(QFile::exists(dir + "/crash.txt"));
    EXPECT_FALSE(QFile::exists(dir + "/run.flag")) << "a clean exit removes the marker";
    EXPECT_EQ(readFile(dir + "/stderr.log"), "child start-clean\n")
        << "without a console, standard error goes to the log, truncated at start";
}

TEST(CrashLog, CleanRunsLeaveNoReport) {
    QTemporaryDir profile;
    const QString dir = fenkDir(profile);
    // A report is written at the start after a bad run, so one run could not show that a clean
    // exit prevents it; the second start does.
    for (int run = 0; run < 2; ++run) {
        const auto child = test::runChild(test::childEnvironment("start-clean", profile.path()));
        ASSERT_EQ(child.exitCode, 0) << child.err.constData();
    }
    EXPECT_FALSE(QFile::exists(dir + "/pending-crash.txt"));
    EXPECT_FALSE(QFile::exists(dir + "/run.flag"));
    EXPECT_TRUE(QFile::exists(dir + "/stderr.log"));
}

// The last run's log is set aside at start (not emptied in place) and gone
// after a clean exit; a run that ended uncleanly leaves it, and the start
// after that empties its log in place instead, reporting it all the same.
TEST(CrashLog, TheLastRunsLogIsSetAsideUntilACleanExit) {
    QTemporaryDir profile;
    const QString dir = fenkDir(profile);
    writeFile(dir + "/stderr.log", "an earlier run\n");
    const auto unclean = test::runChild(test::childEnvironment("start-unclean", profile.path()));
    ASSERT_TRUE(unclean.finished);
    EXPECT_EQ(readFile(dir + "/stderr.log"), "child start-unclean\n");
    EXPECT_EQ(readFile(dir + "/stderr.old.log"), "an earlier run\n");

    const auto clean = test::runChild(test::childEnvironment("start-clean", profile.path()));
    ASSERT_EQ(clean.exitCode, 0) << clean.err.constData();
    // No run.flag was planted before the first child, so the earlier run's text was set aside
    // without being reported. Only the unclean child's line appears here.
    EXPECT_EQ(readFile(dir + "/pending-crash.txt"), "--- stderr ---\nchild start-unclean\n");
    EXPECT_EQ(readFile(dir + "/stderr.log"), "child start-clean\n");
    EXPECT_FALSE(QFile::exists(dir + "/stderr.old.log"));
}

TEST(CrashLog, KilledRunCountsAsUncleanEvenWithoutRecords) {
    QTemporaryDir profile;
    const QString dir = fenkDir(profile);
    auto first = test::runChild(test::childEnvironment("start-unclean", profile.path()));
    EXPECT_TRUE(QFile::exists(dir + "/run.flag"));
    // With the log emptied and no crash record, run.flag is the only trace of the first run. The
    // report is then just the separator line, which still tells that a run ended badly.
    writeFile(dir + "/stderr.log", {});
    auto second = test::runChild(test::childEnvironment("start-clean", profile.path()));
    EXPECT_EQ(readFile(dir + "/pending-crash.txt"), "--- stderr ---\n");
}

TEST(CrashLog, ForcedCrashesLeaveRecordsForTheNextStart) {
    struct Case {
        const char* mode;
        const char* firstLinePrefix;
    };
    for (const Case& c : std::vector<Case>{{"crash-segv", "signal 11 at runner_tests+0x"},
                                           {"crash-abort", "abort"}}) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir profile;
        const QString dir = fenkDir(profile);
        const auto crashed = test::runChild(test::childEnvironment(c.mode, profile.path()));
        ASSERT_TRUE(crashed.finished);
        EXPECT_TRUE(crashed.crashed) << "the process still ends the default way";
        EXPECT_TRUE(QFile::exists(dir + "/run.flag"));

        const QByteArray record = readFile(dir + "/crash.txt");
        const QList<QByteArray> lines = record.split('\n');
        // The record ends in a newline, so the split gives an empty last element. Three elements
        // are thus the heading, one frame and that empty end; the loop below skips the empty one.
        ASSERT_GE(lines.size(), 3) << record.constData();
        EXPECT_TRUE(lines[0].startsWith(c.firstLinePrefix)) << lines[0].constData();
        EXPECT_TRUE(record.endsWith('\n'));
        int frames = 0;
        bool framesInTests = false;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.isEmpty()) continue;
            EXPECT_TRUE(line.startsWith("  ") && line.contains("+0x")) << line.constData();
            // One frame in the test binary is enough, since others may lie in system libraries.
            framesInTests |= line.startsWith("  runner_tests+0x");
            ++frames;
        }
        EXPECT_GE(frames, 2);
        EXPECT_LE(frames, CrashLog::kMaxFrames);
        EXPECT_TRUE(framesInTests);

        const auto next = test::runChild(test::childEnvironment("start-clean", profile.path()));
        ASSERT_EQ(next.exitCode, 0);
        // The next start hands the record on whole, followed by the line the child flushed to
        // standard error before it crashed.
        const QByteArray expected = record + "--- stderr ---\nchild " + c.mode + "\n";
        EXPECT_EQ(readFile(dir + "/pending-crash.txt"), expected);
        EXPECT_FALSE(QFile::exists(dir + "/crash.txt"));
    }
}

}  // namespace
}  // namespace fenk::runner
