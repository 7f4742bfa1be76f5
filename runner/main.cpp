// The runner: one instance per user, crash records, the main window hosting
// the application's root view, and the desktop services on "fenk/desktop".
#include <QApplication>
#include <QScopeGuard>

#include <cstdio>
#include <exception>

#include "app/app_entry.h"
#include "app/guarded_application.h"
#include "engine/app_lifecycle.h"
#include "engine/next_frame.h"
#include "runner/console.h"
#include "runner/crash_log.h"
#include "runner/desktop_integration.h"
#include "runner/font_warm_up.h"
#include "runner/host_window.h"
#include "runner/quit_signals.h"
#include "runner/single_instance.h"
#include "runner/startup_heap.h"
#include "runner/startup_probe.h"
#include "ui/kit/first_paint.h"
#include "ui/theme/theme.h"

using namespace fenk::runner;

namespace {

// The runner's exit code when the application could not start (a library that
// cannot be loaded, a store that cannot be opened).
constexpr int kStartupFailed = 3;

// One line a person reads: on the console, or, when standard error goes to the
// crash log's file, on standard output as well.
void reportStartupFailure(const char* what, bool console) {
    const char* format = "Fenk: start-up failed: %s (exit code %d)\n";
    std::fprintf(stderr, format, what, kStartupFailed);
    std::fflush(stderr);
    if (!console) {
        std::fprintf(stdout, format, what, kStartupFailed);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    prepareStartupHeap();
    const bool console = Console::Attach();
    SingleInstance instance;
    if (!instance.Claim()) return 0;
    // The font configuration is read while everything below (the crash log,
    // the services) runs; a second start, which leaves above, never reads it.
    FontWarmUp fonts;
    CrashLog::Init(console);

    int exitCode = 0;
    {
        // An exception escaping an event handler is reported; the app keeps running.
        fenk::app::GuardedApplication app(argc, argv);
        // The toolkit's font list, and the families it falls back on for the
        // interface's text, are worked out on the warm-up thread while the
        // services start; that thread is done before the application goes.
        fonts.applicationReady(fenk::ui::uiFamilies());
        const auto fontsDone = qScopeGuard([&fonts] { fonts.wait(); });
        QApplication::setApplicationName("Zolva");
        QApplication::setOrganizationName("Fenk");
        // The window hides to the tray; only the tray's quit item ends the run.
        QApplication::setQuitOnLastWindowClosed(false);
        QuitSignals::Install();
        fenk::app::installTheme();

        HostWindow window;
        // Before the application starts, so its start-up calls on "fenk/desktop"
        // (badge, hot key, permission) are answered; its tray icon comes after
        // the first frame.
        DesktopIntegration desktop(&window);
        window.setDesktop(&desktop);
        QWidget* root = nullptr;
        try {
            root = fenk::app::start(&window, [&fonts] { fonts.wait(); });
        } catch (const std::exception& e) {
            reportStartupFailure(e.what(), console);
        } catch (...) {
            reportStartupFailure("an unknown error", console);
        }
        if (!root) {
            // Handled and reported: not a crash to upload at the next start.
            window.setDesktop(nullptr);
            CrashLog::MarkCleanExit();
            return kStartupFailed;
        }
        window.setCentralWidget(root);
        // Nothing the first frame shows: a second start finds the first one,
        // and the tray icon appears, once that frame is on screen. Watched
        // before the probe, so the probe's own watch reports the frame first.
        fenk::ui::afterFirstPaint(root, [&instance, &window, &desktop] {
            instance.Listen(NativeWindow(window.winId()), [&desktop] { desktop.Activate(); });
            desktop.start();
        });
        installStartupProbe(root);
        // The application's lifecycle (resumed, hidden, paused) follows this window.
        fenk::AppLifecycle::I().setWatchedWindow(window.windowHandle());
        // Shown after the application's first frame, never as an empty window.
        fenk::addPostFrameCallback([&window] { window.show(); }, &window);
        fenk::addPostFrameCallback(settleStartupHeap, &window);
        exitCode = QApplication::exec();
        window.setDesktop(nullptr);
    }
    CrashLog::MarkCleanExit();
    return exitCode;
}
