/*
 * Hands the keyboard focus back through the refocus callback after a plain left click on the list,
 * a return to the application or the picking of a chat. The event filter tells clicks from drags
 * and starts a short timer, while the other two triggers go through refocusSoon.
 */
#include "ui/chat/keep_typing.h"

#include "engine/app_lifecycle.h"
#include "ui/kit/lifetime.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>

namespace fenk::keep_typing {

bool inTextField() {
    QWidget* w = QApplication::focusWidget();
    // A read-only field does not count, and with no focus widget the casts all yield null and the
    // result is false.
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return false;
}

KeepTyping::KeepTyping(QWidget* list, std::function<void()> refocus,
                       std::function<bool()> hasSelection)
    : QObject(list), list_(list), refocus_(std::move(refocus)),
      hasSelection_(std::move(hasSelection)) {
    QWidget* target = list;
    // A scroll area gets its mouse events on the viewport, so a filter on the list itself would
    // miss them.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(list)) target = area->viewport();
    target->installEventFilter(this);
    lifecycleObserver_ = AppLifecycle::I().addObserver([this](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed && !inTextField()) refocusSoon();
    });
    chatPicked().watch(this, [this](int) { refocusSoon(); });
}

KeepTyping::~KeepTyping() {
    timer_.cancel();
    AppLifecycle::I().removeObserver(lifecycleObserver_);
}

void KeepTyping::refocusSoon() {
    ui::afterFrame(list_, [this] {
        // Visibility is tested when the callback runs, as the list may have been hidden since the
        // request.
        if (list_->isVisible()) refocus_();
    });
}

bool KeepTyping::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        timer_.cancel();
        if (e->buttons() == Qt::LeftButton)
            pressAt_ = e->globalPosition().toPoint();
        else
            pressAt_.reset();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const auto from = std::exchange(pressAt_, std::nullopt);
        const QPoint moved = from ? e->globalPosition().toPoint() - *from : QPoint();
        // A move of (10, 14) is about 17.2 px and still a click; (13, 13) is about 18.4 px and a
        // drag.
        if (from && std::hypot(moved.x(), moved.y()) <= kDragSlop) {
            timer_.cancel();
            timer_ = Clock::I().singleShot(kRefocusDelayMs, this, [this] {
                // The conditions are tested after the delay, so a selection made or a field
                // entered in the meantime keeps the focus where it is.
                if (!list_->isVisible()) return;
                if (hasSelection_ && hasSelection_()) return;
                if (inTextField()) return;
                refocus_();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fenk::keep_typing

#include "moc_keep_typing.cpp"
