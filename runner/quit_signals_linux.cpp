// The handler only writes one byte to a pipe (async-signal-safe); a socket
// notifier on the loop reads it and asks the application to exit.
#include "runner/quit_signals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace fenk::runner {
namespace {

int gQuitPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gQuitPipe[1], &byte, 1);
}

}  // namespace

void QuitSignals::Install() {
    if (gQuitPipe[0] >= 0 || ::pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gQuitPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(gQuitPipe[0], bytes, sizeof bytes) > 0) {
        }
        QApplication::exit(0);  // quit() would ask the window, which hides to the tray
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace fenk::runner
