/*
 * Runs this test executable again as a child process and collects how it ended. The environment
 * names the child mode and profile, startChild launches the binary with it, and finish waits and
 * gathers the exit state and both outputs. runChild joins those two steps; a caller that must act
 * while the child lives uses them separately.
 */
#include "child_process.h"

#include "support/await.h"

#include <QCoreApplication>

namespace fenk::test {

void dropShardSettings(QProcessEnvironment& env) {
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
        env.remove(QString::fromLatin1(name));
}

QProcessEnvironment childEnvironment(const QString& mode, const QString& profileDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    dropShardSettings(env);
    env.insert("FENK_RUNNER_CHILD", mode);
    env.insert("FENK_PROFILE_DIR", profileDir);
    // The crash handlers under test, not the sanitizer's, must see the crash.
    env.insert("ASAN_OPTIONS",
               "handle_segv=0:handle_abort=0:detect_leaks=0:allow_user_segv_handler=1");
    return env;
}

std::unique_ptr<QProcess> startChild(const QProcessEnvironment& env, const QStringList& extra) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    QStringList args{"--gtest_filter=RunnerChild.Run"};
    args += extra;
    process->start(QCoreApplication::applicationFilePath(), args);
    process->waitForStarted();
    return process;
}

ChildResult finish(QProcess& process, int deadlineMs) {
    ChildResult result;
    // The wait goes by the process state while events run, so a child that has already ended is
    // noticed at once.
    result.finished =
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, deadlineMs);
    // The second wait lets the killed child end before its status and output are read. A killed
    // child also counts as crashed, so callers check finished first.
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ChildResult runChild(const QProcessEnvironment& env, const QStringList& extra, int deadlineMs) {
    auto process = startChild(env, extra);
    return finish(*process, deadlineMs);
}

}  // namespace fenk::test
