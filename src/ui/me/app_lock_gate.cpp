/*
 * Covers the navigator with an unlock screen while the lock is on and someone is signed in. Both
 * observables lead to refresh, which compares the wanted state with screen_ and then builds or
 * removes the cover. Input is held back in two ways: blockBeneath disables the pages and modal
 * entries, and an application-wide event filter swallows what is still aimed at widgets outside
 * the screen. The filter is installed just while the cover is up.
 */
#include "ui/me/app_lock_gate.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "im/applock/app_lock.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/me/app_lock_screen.h"

namespace fenk::ui::me {

AppLockGate::AppLockGate(AppLock& lock, Observable<bool>& signedIn, Forgot onForgot,
                         Navigator* child, QWidget* parent, QWidget* content)
    : QWidget(parent), lock_(lock), signedIn_(signedIn), onForgot_(std::move(onForgot)),
      child_(child) {
    setObjectName("appLockGate");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content ? content : child);
    lock_.locked.watch(this, [this](const bool&) { refresh(); });
    signedIn_.watch(this, [this](const bool&) { refresh(); });
    // Pages and dialogs opened while covered are held too.
    connect(child, &Navigator::stackChanged, this, [this] {
        if (!screen_) return;
        // A page pushed while covered arrives enabled, so the blocking is repeated; widgets that
        // are already disabled are passed over.
        blockBeneath(true);
        // The first page arrives after the lock at start: the typing stays in the lock.
        if (QWidget* focus = QApplication::focusWidget(); !focus || !screen_->isAncestorOf(focus))
            screen_->field()->setFocus(Qt::OtherFocusReason);
    });
    // The watchers report changes, so a lock that is already on at construction is handled here.
    refresh();
}

AppLockGate::~AppLockGate() { qApp->removeEventFilter(this); }

bool AppLockGate::covered() const { return !screen_.isNull(); }
AppLockScreen* AppLockGate::screen() const { return screen_.data(); }

void AppLockGate::refresh() {
    const bool cover = signedIn_() && lock_.locked();
    // Either observable may fire without changing the outcome. Leaving here avoids a second
    // screen, which would also lose what was typed.
    if (cover == covered() || !child_) return;
    if (cover) {
        screen_ = new AppLockScreen(lock_, onForgot_);
        blockBeneath(true);
        child_->overlay()->insert(screen_, Overlay::Layer::Lock);
        screen_->field()->setFocus(Qt::OtherFocusReason);
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        child_->overlay()->remove(screen_);
        // covered() is judged by this pointer, so it is cleared at once and does not depend on
        // when the widget is destroyed.
        screen_ = nullptr;
        blockBeneath(false);
    }
}

// Disabled widgets take no keyboard focus, input, drops or widget shortcuts.
void AppLockGate::blockBeneath(bool block) {
    if (!block) {
        // Re-enables just the widgets this gate disabled. The list is emptied first, and those
        // deleted while covered have become null.
        for (const auto& w : std::exchange(disabled_, {}))
            if (w) w->setEnabled(true);
        return;
    }
    QList<QWidget*> beneath;
    for (int i = 0; i < child_->depth(); ++i) beneath.append(child_->pageAt(i));
    beneath.append(child_->overlay()->entries(Overlay::Layer::Modal));
    for (QWidget* w : beneath) {
        // A widget that was disabled for its own reasons is not recorded, so it stays disabled
        // after the unlock. This also keeps duplicates out when the call is repeated.
        if (!w || !w->isEnabled()) continue;
        w->setEnabled(false);
        disabled_.append(w);
    }
}

// Tells whether an event target lies in this window but outside the unlock screen. Objects that
// are not widgets are judged by their parent; other top-level windows do not count as beneath.
bool AppLockGate::isBeneath(QObject* watched) const {
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (!w && watched) w = qobject_cast<QWidget*>(watched->parent());  // shortcuts, actions
    if (!w || w->window() != window()) return false;
    for (QWidget* up = w; up; up = up->parentWidget())
        if (up == screen_) return false;
    return true;
}

bool AppLockGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (isBeneath(watched)) return true;
        break;
    // Not swallowed: the window still handles its own activation after the focus has moved.
    case QEvent::WindowActivate:
        // The window shown (or brought back) while covered: the typing goes to the lock.
        if (watched == window() && screen_) screen_->field()->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::FocusIn:
        // Focus that reaches a widget beneath is sent back to the password field, and that widget
        // does not see the event.
        if (isBeneath(watched) && screen_) {
            screen_->field()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

}  // namespace fenk::ui::me

#include "moc_app_lock_gate.cpp"
