#pragma once
// A termination request from outside (SIGTERM from a session ending or a
// plain `kill`, SIGINT from a console's Ctrl+C) ends the run as the tray's
// quit item does: the event loop returns and the run is marked clean, so the
// next start reports no crash.
namespace fenk::runner {
class QuitSignals {
public:
    // Installs the handlers; the application object must exist.
    static void Install();
};
}  // namespace fenk::runner
