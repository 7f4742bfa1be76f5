#pragma once
// Tests that need a process of their own (a second instance, a crash, a real
// X display) run this test executable again in a "child mode": the child runs
// only RunnerChild.Run, which does what FENK_RUNNER_CHILD names.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace fenk::test {

struct ChildResult {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Environment of a child: this one's, plus the mode and the profile folder.
QProcessEnvironment childEnvironment(const QString& mode, const QString& profileDir);

// A child runs one named test of this binary: the shard its parent's ctest
// entry runs must not apply to it, or the child may run nothing at all.
void dropShardSettings(QProcessEnvironment& env);

// Starts a child (not waited for); extra arguments go to the child mode.
std::unique_ptr<QProcess> startChild(const QProcessEnvironment& env, const QStringList& extra = {});

// How long a wait for a child may take: a sanitizer build on a loaded machine
// can take many seconds just to start one; a child that hangs is still caught
// well inside the test entry's own time limit.
constexpr int kChildDeadlineMs = 180'000;

// Runs a child to the end (events are processed while waiting).
ChildResult runChild(const QProcessEnvironment& env, const QStringList& extra = {},
                     int deadlineMs = kChildDeadlineMs);
ChildResult finish(QProcess& process, int deadlineMs = kChildDeadlineMs);

}  // namespace fenk::test
