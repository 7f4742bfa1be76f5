#pragma once
// The real fenk-backend program for one test: started on a free loopback port
// (--port 0 --port-file), seeded with the shipped demo seed, with the app's
// back-end origin pointed at it while it runs.
#include "api/origin.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace fenk::test {

// How long one call to the program may take: it may run under sanitizers.
inline constexpr int kDeadline = 30'000;
// How long the program may take to report its port: it seeds its demo data
// first, and on a loaded machine under sanitizers that can pass half a minute.
inline constexpr int kStartDeadline = 120'000;

class BackendProcess {
public:
    // stateDir: where the state file lives (kept across restarts by the caller).
    explicit BackendProcess(const QString& stateDir) { start(stateDir); }
    ~BackendProcess() {
        stop();
        api::Origin::reset();
    }

    // seed: another seed file than the shipped demo one.
    void start(const QString& stateDir, const QString& seed = {}) {
        portFile_ = stateDir + QStringLiteral("/port");
        QFile::remove(portFile_);
        output_.clear();
        proc_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/fenk-backend"));
        proc_.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                            QStringLiteral("--port-file"), portFile_, QStringLiteral("--state"),
                            stateDir + QStringLiteral("/state.json"), QStringLiteral("--seed"),
                            seed.isEmpty() ? test_paths::sourceDir() + QStringLiteral("/backend/seed/demo.json")
                                           : seed});
        proc_.start();
        ASSERT_TRUE(proc_.waitForStarted()) << proc_.errorString().toStdString();
        const bool up = waitUntil(
            [&] {
                QFile f(portFile_);
                return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toUInt() > 0;
            },
            kStartDeadline);
        ASSERT_TRUE(up) << "no port reported; output: " << output().toStdString();
        QFile f(portFile_);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        port_ = quint16(f.readAll().trimmed().toUInt());
        api::Origin::set(QUrl(origin()));
    }

    // SIGTERM: the program commits what is open and ends.
    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        if (!proc_.waitForFinished(30'000)) proc_.kill(), proc_.waitForFinished();
    }

    // SIGKILL: the program ends at once, saving nothing more.
    void kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.kill();
        proc_.waitForFinished(30'000);
    }

    bool running() const { return proc_.state() == QProcess::Running; }
    qint64 pid() const { return proc_.processId(); }
    quint16 port() const { return port_; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // Everything the program printed so far.
    QString output() {
        output_ += QString::fromUtf8(proc_.readAllStandardOutput());
        return output_;
    }
    // The code printed for a destination (waits for it); empty when none came.
    QString printedCode(const QString& to) {
        const QRegularExpression re(QStringLiteral("verification code for %1: (\\d{6})")
                                        .arg(QRegularExpression::escape(to)));
        QString code;
        waitUntil([&] {
            auto m = re.globalMatch(output());
            while (m.hasNext()) code = m.next().captured(1);
            return !code.isEmpty();
        });
        return code;
    }

private:
    QProcess proc_;
    QString portFile_;
    QString output_;
    quint16 port_ = 0;
};

}  // namespace fenk::test
