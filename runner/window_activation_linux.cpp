#include "runner/window_activation.h"

#include <QApplication>
#include <QWidget>

namespace fenk::runner {

void WindowActivation::Activate(NativeWindow window) {
    QWidget* w = QWidget::find(static_cast<WId>(window));
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
}

void WindowActivation::RequestAttention(NativeWindow window) {
    QWidget* w = QWidget::find(static_cast<WId>(window));
    if (w && !w->isActiveWindow()) QApplication::alert(w, 0);
}

}  // namespace fenk::runner
