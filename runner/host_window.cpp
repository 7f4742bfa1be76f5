/*
 * Places the main window and decides what closing it does. With no desktop object set, or once
 * that object reports quitting, a close takes Qt's normal course; otherwise it is refused and the
 * window is hidden or minimised. From followLifecycle() on, event() passes each new native window
 * to the lifecycle.
 */
#include "runner/host_window.h"

#include "runner/desktop_integration.h"

#include "engine/app_lifecycle.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace fenk::runner {

HostWindow::HostWindow() {
    setObjectName("hostWindow");
    setWindowTitle("Zolva");
    // The icon (painted at seven sizes) comes with the desktop parts after the
    // first frame: DesktopIntegration::start().
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(centredOrigin(screen->availableGeometry()));
}

// A 1920 x 1040 work area at (0, 0) gives (410, 140). The area's own corner is added, so the
// offset of a panel or another screen is kept.
QPoint HostWindow::centredOrigin(const QRect& workArea) {
    const int dx =
        workArea.width() > kInitialSize.width() ? (workArea.width() - kInitialSize.width()) / 2 : 0;
    const int dy = workArea.height() > kInitialSize.height()
                       ? (workArea.height() - kInitialSize.height()) / 2
                       : 0;
    return workArea.topLeft() + QPoint(dx, dy);
}

void HostWindow::followLifecycle() {
    followsLifecycle_ = true;
    // Null until the window is made: its making then sets it (below).
    AppLifecycle::I().setWatchedWindow(windowHandle());
}

bool HostWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WinIdChange && followsLifecycle_ && windowHandle() &&
        AppLifecycle::I().watchedWindow() != windowHandle())
        AppLifecycle::I().setWatchedWindow(windowHandle());
    return handled;
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (!desktop_ || desktop_->quitting()) return QMainWindow::closeEvent(event);
    event->ignore();
    if (desktop_->canHideToTray())
        hide();
    else
        showMinimized();
}

}  // namespace fenk::runner
