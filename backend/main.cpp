// fenk-backend: the local back end as a program, on 127.0.0.1 only.
//   fenk-backend [--port N] [--port-file PATH] [--state PATH] [--seed PATH]
//                [--update-manifest PATH]
// Prints the demo accounts at start and every verification code it sends.
#include "backend/program/local_server.h"
#include "backend/program/demo_bot.h"
#include "backend/program/program_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

using namespace fenk::backend;

namespace {

std::atomic<bool> stopAsked{false};

void say(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "fenk-backend: %s\n", why.toLocal8Bit().constData());
    std::exit(2);
}

// The seed given, else seed/demo.json next to the program, else the one in the source tree.
QString seedPath(const QString& given) {
    if (!given.isEmpty()) return given;
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/seed/demo.json"),
        QStringLiteral(FENK_BACKEND_SEED)};
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return c;
    return {};
}

void printAccounts(const QList<DemoAccount>& demo, bool fromState = false) {
    if (demo.isEmpty()) return;
    say(fromState
            ? QStringLiteral("demo accounts as seeded (a password changed since is not shown):")
            : QStringLiteral("demo accounts (sign in with the user name or e-mail):"));
    for (const auto& a : demo)
        say(QStringLiteral("  %1  %2  password: %3")
                .arg(a.username, -8)
                .arg(a.email, -20)
                .arg(a.password));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fenk-backend"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("The local back end, on 127.0.0.1."));
    cli.addHelpOption();
    cli.addOptions({{"port", "Port to listen on (0: a free one).", "N", "0"},
                    {"port-file", "Write the chosen port to this file.", "PATH"},
                    {"state", "Load state from and save it to this JSON file.", "PATH"},
                    {"seed", "Seed JSON (demo users, friends, groups, conversations).", "PATH"},
                    {"update-manifest",
                     "Serve this file as the update manifest under /updates/<platform>/latest.json.",
                     "PATH"}});
    cli.process(app);

    bool portOk = false;
    const uint port = cli.value("port").toUInt(&portOk);
    if (!portOk || port > 65535) fail(QStringLiteral("--port needs a number from 0 to 65535"));

    LocalServer server;
    server.updateManifest = cli.value("update-manifest");
    server.accounts.codeSink = [](const QString& to, const QString& code) {
        say(QStringLiteral("verification code for %1: %2").arg(to, code));
    };

    const QString statePath = cli.value("state");
    // Every failure while reading the seed or the state ends the program with
    // the file's name and what is wrong in it.
    QString source;
    try {
        if (!statePath.isEmpty() && QFileInfo::exists(statePath)) {
            source = statePath;
            QString why;
            auto state = readJsonFile(statePath, &why);
            if (!state) fail(QStringLiteral("cannot read %1: %2").arg(statePath, why));
            restoreState(*state, server.accounts, server.pub, server.data);
            fenk::backend::demo_bot::addTo(server);
            server.loadData();
            say(QStringLiteral("state loaded from %1").arg(statePath));
            // Passwords in the state are hashed; the seed still names the demo ones.
            try {
                if (auto seed = readJsonFile(seedPath(cli.value("seed")))) {
                    AccountService scratch;
                    PublicService p;
                    fenk::Json d;
                    printAccounts(applySeed(*seed, scratch, p, d), true);
                }
            } catch (const std::exception&) {
                // Only the printed list of demo accounts needs the seed here.
            }
        } else if (const QString seed = seedPath(cli.value("seed")); !seed.isEmpty()) {
            source = seed;
            QString why;
            auto json = readJsonFile(seed, &why);
            if (!json) fail(QStringLiteral("cannot read seed %1: %2").arg(seed, why));
            const QList<DemoAccount> demo =
                applySeed(*json, server.accounts, server.pub, server.data);
            fenk::backend::demo_bot::addTo(server);
            server.loadData();
            printAccounts(demo);
        } else {
            say(QStringLiteral("no seed found: starting with no accounts"));
            server.loadData();
        }
    } catch (const std::exception& e) {
        fail(QStringLiteral("%1 is malformed: %2").arg(source, QString::fromUtf8(e.what())));
    }

    if (!server.listen(quint16(port)))
        fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    say(QStringLiteral("listening on %1").arg(server.http.origin().toString()));

    if (const QString portFile = cli.value("port-file"); !portFile.isEmpty()) {
        QSaveFile f(portFile);
        if (!f.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write %1").arg(portFile));
        f.write(QByteArray::number(server.http.port()) + '\n');
        if (!f.commit()) fail(QStringLiteral("cannot write %1").arg(portFile));
    }

    // Saves when something changed; the request log is not kept by the program.
    QByteArray saved;
    auto save = [&] {
        server.http.log().clear();
        if (statePath.isEmpty()) return;
        const fenk::Json state = saveState(server.accounts, server.pub, server.data);
        const QByteArray now = QByteArray::fromStdString(state.dump());
        if (now == saved) return;
        if (writeJsonFile(statePath, state))
            saved = now;
        else
            std::fprintf(stderr, "fenk-backend: cannot save state to %s\n", qPrintable(statePath));
    };
    save();
    QTimer saver;
    QObject::connect(&saver, &QTimer::timeout, [&] {
        if (stopAsked) QCoreApplication::quit();
        save();
    });
    saver.start(500);
    std::signal(SIGINT, [](int) { stopAsked = true; });
    std::signal(SIGTERM, [](int) { stopAsked = true; });

    const int rc = QCoreApplication::exec();
    save();
    say(QStringLiteral("stopped"));
    return rc;
}
