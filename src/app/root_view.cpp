/*
 * Stacks the app's top layers and keeps the first screen in step with the account and the
 * language. The constructor nests the navigator in the group call host and that in the one-to-one
 * call host, with the lock gate around them when an app lock exists. Changes of sign-in state,
 * user or language all lead to rebuild(), which compares a key and replaces the first screen only
 * if it differs.
 */
#include "app/root_view.h"

#include "app/gcall_wiring.h"
#include "calls/call_service.h"
#include "gcalls/gcall_service.h"
#include "im/applock/app_lock.h"
#include "im/session/im.h"
#include "ui/me/app_lock_gate.h"
#include "services/i18n.h"
#include "ui/calls/call_host.h"
#include "ui/gcalls/gcall_host.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QVBoxLayout>

namespace fenk::app {

RootView::RootView(Im& im, SignInFactory signIn, HomeFactory home, QWidget* parent)
    : QWidget(parent), im_(im), signIn_(std::move(signIn)), home_(std::move(home)) {
    setObjectName("rootView");
    ui::ThemeController::I().adopt(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new ui::Navigator(this);
    navigator_->setObjectName("rootNavigator");
    // The calls lie above every screen (a one-to-one call over a group call);
    // the app lock covers both.
    auto* groupCalls = new ui::gcalls::GcallHost(gcalls::GcallService::I(), &makeGcallRenderer, navigator_);
    auto* calls = new ui::calls::CallHost(calls::CallService::I(), groupCalls);
    if (AppLock* lock = AppLock::I()) {
        layout->addWidget(new ui::me::AppLockGate(
            *lock, im_.signedIn, [&im] { return im.forgetLockAndSignOut(); }, navigator_, nullptr, calls));
        // A lock counts only while someone is signed in, so both values are watched, and one
        // direct call sets the state at start.
        auto cover = [this, lock, calls, groupCalls] {
            const bool covered = im_.signedIn() && lock->locked();
            calls->setCovered(covered);
            groupCalls->setCovered(covered);
        };
        lock->locked.watch(calls, [cover](const bool&) { cover(); });
        im_.signedIn.watch(calls, [cover](const bool&) { cover(); });
        cover();
    } else {
        layout->addWidget(calls);
    }

    im_.signedIn.watch(this, [this](const bool&) { rebuild(); });
    im_.userID.watch(this, [this](const std::optional<QString>&) { rebuild(); });
    i18n::langChanged().watch(this, [this](const int&) { rebuild(); });
    rebuild(true);
}

void RootView::rebuild(bool force) {
    // The key of the first screen: language counter, then the user (if any).
    const bool in = im_.signedIn();
    // With counter 2 and user "u7" the key is "2/in:u7"; signed out it is "2/out".
    const QString key = QString::number(i18n::langChanged().get()) + "/" +
                        (in ? "in:" + im_.userID().value_or(QString()) : QString("out"));
    // Signing in can change both the state and the user id, and each watcher calls here. The
    // second call finds the same key and stops.
    if (!force && key == builtFor_) return;
    // Stored before the screen is built, so an unforced call made during the build with the same
    // key returns at once.
    builtFor_ = key;
    QWidget* first = in ? home_(navigator_) : signIn_(im_.takeSignOutReason(), navigator_);
    first->setProperty("rootKey", key);
    // Pages opened above the first screen go first; replace() then swaps the first screen itself.
    navigator_->popToFirst();
    navigator_->replace(first);
}

}  // namespace fenk::app

#include "moc_root_view.cpp"
