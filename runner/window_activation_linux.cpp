/*
 * Activates a Qt window or marks it as wanting attention, looking up the QWidget by native id and
 * ignoring ids without one.
 */
#include "runner/window_activation.h"

#include <QApplication>
#include <QWidget>

namespace fenk::runner {

void WindowActivation::BringToFront(NativeWindow window) {
    if (QWidget* w = QWidget::find(static_cast<WId>(window))) w->activateWindow();
}

void WindowActivation::RequestAttention(NativeWindow window) {
    QWidget* w = QWidget::find(static_cast<WId>(window));
    if (w && !w->isActiveWindow()) QApplication::alert(w, 0);
}

}  // namespace fenk::runner
