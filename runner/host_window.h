#pragma once
// The main window: "Zolva", 1100 x 760 centred on the primary screen's work
// area, at least 380 x 520. Closing it hides it to the tray (or minimises it
// where no tray icon could bring it back); only the tray's quit item ends the
// program.
#include <QMainWindow>

namespace fenk::runner {

class DesktopIntegration;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1100, 760};
    static constexpr QSize kMinimumSize{380, 520};

    HostWindow();
    void setDesktop(DesktopIntegration* desktop) { desktop_ = desktop; }
    // Top-left of a window of kInitialSize centred in the work area (pinned to
    // the top or left edge where it does not fit).
    static QPoint centredOrigin(const QRect& workArea);

    // The application's lifecycle (resumed, hidden, paused) follows this
    // window, through every native window it gets: Qt makes a new one when
    // the first view that draws with OpenGL joins (the home after the sign-in
    // page), and a lifecycle left on the old one read "detached" for the
    // rest of the run, so an open chat was never marked read.
    void followLifecycle();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    DesktopIntegration* desktop_ = nullptr;
    bool followsLifecycle_ = false;
};

}  // namespace fenk::runner
