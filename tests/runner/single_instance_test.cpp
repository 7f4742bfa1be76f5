/*
 * Starts real child processes in the "instance" role and follows them through the lines they
 * print. A child that gets the claim on its profile folder prints "first-listening"; a later start
 * on the same folder prints "second", exits with 0 and makes the first print "activated". The
 * tests wait for "first-listening" before the next step, since until then the claim may not be
 * held. They also cover other profiles, killed owners, leftover lock contents, overlong paths and
 * surviving helper programs.
 */
#include "child_process.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace fenk::runner {
namespace {

// Reading drains the process's output, so seen collects it across calls and a line that arrived
// together with an earlier one is still found. The wait also ends when the process exits, which is
// why the text is looked up once more afterwards.
bool printed(QProcess& process, QByteArray& seen, const char* line) {
    return test::waitUntil([&] {
               seen += process.readAllStandardOutput();
               return seen.contains(line) || process.state() == QProcess::NotRunning;
           }, test::kChildDeadlineMs) &&
           seen.contains(line);
}

TEST(SingleInstance, SecondStartActivatesTheFirstAndExits) {
    QTemporaryDir profile;
    const auto env = test::childEnvironment("instance", profile.path());
    auto first = test::startChild(env);
    QByteArray firstOut;
    ASSERT_TRUE(printed(*first, firstOut, "first-listening")) << firstOut.constData();

    const auto second = test::runChild(env);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains("second")) << second.out.constData();

    EXPECT_TRUE(printed(*first, firstOut, "activated")) << "the first instance came forward";
    // Nothing kills the first instance here; exit code 0 shows that it ended normally after being
    // activated.
    const auto firstEnd = test::finish(*first);
    EXPECT_EQ(firstEnd.exitCode, 0);
}

TEST(SingleInstance, InstancesOfOtherProfilesDoNotMeet) {
    QTemporaryDir a, b;
    auto first = test::startChild(test::childEnvironment("instance", a.path()));
    QByteArray out;
    ASSERT_TRUE(printed(*first, out, "first-listening"));
    auto other = test::startChild(test::childEnvironment("instance", b.path()));
    QByteArray otherOut;
    // Were the claim shared between profiles, this child would print "second" and exit, and the
    // wait would end without the line.
    EXPECT_TRUE(printed(*other, otherOut, "first-listening")) << otherOut.constData();
    first->kill();
    other->kill();
    test::finish(*first);
    test::finish(*other);
}

TEST(SingleInstance, AKilledFirstInstanceDoesNotBlockTheNextStart) {
    QTemporaryDir profile;
    const auto env = test::childEnvironment("instance", profile.path());
    auto first = test::startChild(env);
    QByteArray out;
    ASSERT_TRUE(printed(*first, out, "first-listening"));
    first->kill();  // SIGKILL: no clean-up at all, lock file and socket stay behind
    test::finish(*first);

    auto next = test::startChild(env);
    QByteArray nextOut;
    EXPECT_TRUE(printed(*next, nextOut, "first-listening")) << nextOut.constData();
    // A third start proves that the new owner holds a working claim and can be reached, not just
    // that it got past the leftovers.
    const auto third = test::runChild(env);
    EXPECT_TRUE(third.out.contains("second"));
    EXPECT_TRUE(printed(*next, nextOut, "activated"));
    test::finish(*next);
}

// The lock file keeps the owner's lines for earlier builds, which read them
// to tell a live owner from a dead one: this owner's lines only, with nothing
// left of a longer set an earlier owner wrote.
TEST(SingleInstance, TheLockFileHoldsTheOwnersLinesOnly) {
    QTemporaryDir profile;
    ASSERT_TRUE(QDir(profile.path()).mkpath("Fenk"));
    QFile lock(QDir(profile.path()).filePath("Fenk/app.zolva.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The first line is above the highest process id Linux can give (4194304), so it names no live
    // process. The 4096 filler bytes make the old content far longer than the new, so a rewrite
    // without truncation would leave a visible tail.
    lock.write("4000000000\nan-earlier-program\n" + QByteArray(4096, 'x') + "\n");
    lock.close();

    auto first = test::startChild(test::childEnvironment("instance", profile.path()));
    QByteArray out;
    ASSERT_TRUE(printed(*first, out, "first-listening")) << out.constData();
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = lock.readAll().split('\n');
    // Splitting gives one item more than there are line ends: five ended lines make six items, the
    // last one empty.
    ASSERT_EQ(lines.size(), 6) << "pid, program, host, machine and boot ids, each ended";
    EXPECT_EQ(lines[0], QByteArray::number(first->processId()));
    EXPECT_EQ(lines[1], QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8());
    EXPECT_TRUE(lines[5].isEmpty());
    first->kill();
    test::finish(*first);
}

// The socket's path is too long for a socket address: the lock alone still
// keeps one instance, and neither start fails or waits.
TEST(SingleInstance, AFolderTooLongForTheSocketStillKeepsOneInstance) {
    QTemporaryDir root;
    // The 120 characters of this one folder name already exceed the 108 bytes Linux allows for a
    // socket path, yet stay below the usual 255-byte limit for a file name.
    const auto env = test::childEnvironment("instance", QDir(root.path()).filePath(QString(120, 'p')));
    auto first = test::startChild(env);
    QByteArray out;
    ASSERT_TRUE(printed(*first, out, "first-listening")) << out.constData();

    const auto second = test::runChild(env);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains("second")) << second.out.constData();
    // With no socket to carry a message, no "activated" line is awaited; the first instance just
    // has to be still running.
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    test::finish(*first);
}

// The claim must die with the instance, not live on in a program it started.
TEST(SingleInstance, AProgramTheFirstStartedDoesNotKeepTheClaimAfterItDies) {
    QTemporaryDir profile;
    auto env = test::childEnvironment("instance", profile.path());
    env.insert("FENK_INSTANCE_HELPER", "1");
    auto first = test::startChild(env);
    QByteArray out;
    ASSERT_TRUE(printed(*first, out, "first-listening")) << out.constData();
    // Nothing more is read from the child, so the helper line must have come no later than
    // "first-listening". The id is kept because the helper outlives its parent and has to be
    // killed at the end.
    const auto helper = QRegularExpression("helper (\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(helper.hasMatch()) << out.constData();
    first->kill();
    test::finish(*first);

    // The next instance must start no helper of its own; the first one's helper is still running
    // while this claim is tried.
    env.remove("FENK_INSTANCE_HELPER");
    auto next = test::startChild(env);
    QByteArray nextOut;
    EXPECT_TRUE(printed(*next, nextOut, "first-listening")) << nextOut.constData();
    next->kill();
    test::finish(*next);
    ::kill(static_cast<pid_t>(helper.captured(1).toLongLong()), SIGKILL);
}

}  // namespace
}  // namespace fenk::runner
