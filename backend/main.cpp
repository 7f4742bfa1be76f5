// fenk-backend: the local back end as a program, on 127.0.0.1 only.
//   fenk-backend [--port N] [--port-file PATH] [--state PATH] [--seed PATH]
//                [--update-manifest PATH]
// Prints the demo accounts at start and every verification code it sends.
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "backend/program/program_store.h"
#include "backend/calls/media_relay/media_relay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace fenk::backend;

namespace {

int stopPipe[2] = {-1, -1};

void say(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "fenk-backend: %s\n", why.toLocal8Bit().constData());
    std::exit(2);
}

// The seed given, else $FENK_BACKEND_SEED, else seed/demo.json next to the
// program (the build puts it there).
QString seedPath(const QString& given) {
    if (!given.isEmpty()) return given;
    const QString fromEnv = qEnvironmentVariable("FENK_BACKEND_SEED");
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/seed/demo.json");
    return QFileInfo::exists(beside) ? beside : QString();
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

// Passwords in the store are hashed; the seed still names the demo ones.
void printSeededAccounts(const QString& seed) {
    try {
        if (auto json = readJsonFile(seed)) {
            AccountService scratch;
            PublicService p;
            fenk::Json d;
            printAccounts(applySeed(*json, scratch, p, d), true);
        }
    } catch (const std::exception&) {
        // Only the printed list of demo accounts needs the seed here.
    }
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
                    {"state",
                     "Keep the data in this folder (for \"x.json\": the folder \"x\" beside it; an "
                     "older program's state file there is imported once).",
                     "PATH"},
                    {"seed", "Seed JSON (demo users, friends, groups, conversations).", "PATH"},
                    {"update-manifest",
                     "Serve this file as the update manifest under /updates/<platform>/latest.json.",
                     "PATH"}});
    cli.process(app);

    bool portOk = false;
    const uint port = cli.value("port").toUInt(&portOk);
    if (!portOk || port > 65535) fail(QStringLiteral("--port needs a number from 0 to 65535"));

    LocalServer server;
    server.http.log().setKeeping(false);
    server.updateManifest = cli.value("update-manifest");
    // Group calls carry media through the relay (GStreamer starts at the first call).
    fenk::backend::relay::installMediaRelay(server);
    server.accounts.codeSink = [](const QString& to, const QString& code) {
        say(QStringLiteral("verification code for %1: %2").arg(to, code));
    };

    const QString statePath = cli.value("state");
    const QString folder = statePath.isEmpty() ? QString() : program_store::folderFor(statePath);
    const QString oldState = folder != statePath ? statePath : QString();
    const QString seed = seedPath(cli.value("seed"));
    program_store::Started started;
    try {
        started = program_store::start(server, folder, oldState, seed);
    } catch (const std::exception& e) {
        // Names the file and what is wrong in it.
        fail(QString::fromUtf8(e.what()));
    }
    if (!folder.isEmpty()) {
        // Upload bodies land beside the files they become; what a crash left half-way goes.
        const QString incoming = folder + QStringLiteral("/files/incoming");
        QDir(incoming).removeRecursively();
        server.http.setSpoolFolder(incoming);
    }
    switch (started.source) {
    case program_store::Source::Store:
        say(QStringLiteral("state loaded from %1").arg(folder));
        printSeededAccounts(seed);
        break;
    case program_store::Source::Imported:
        say(QStringLiteral("state imported from %1 into %2").arg(started.from, folder));
        printSeededAccounts(seed);
        break;
    case program_store::Source::Seed: printAccounts(started.demo); break;
    case program_store::Source::Nothing: say(QStringLiteral("no seed found: starting with no accounts")); break;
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

    // Every change is committed as it is answered; a stop signal only ends
    // the loop (through a pipe: nothing wakes the program while it is idle).
    if (::pipe(stopPipe) != 0) fail(QStringLiteral("cannot make a pipe"));
    QSocketNotifier stopper(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { [[maybe_unused]] auto n = ::write(stopPipe[1], "x", 1); });
    std::signal(SIGTERM, [](int) { [[maybe_unused]] auto n = ::write(stopPipe[1], "x", 1); });

    const int rc = QCoreApplication::exec();
    server.store.commit();
    say(QStringLiteral("stopped"));
    return rc;
}
