/*
 * Reacts to sign-in changes, the app's lifecycle, links and notice clicks, and moves the root
 * view's navigator to match. install() connects the handlers and setRoot() supplies the view,
 * whose first paint starts the first catch-up. A link that comes before sign-in waits in
 * pendingLink_. Coroutines that wait before they touch the screens look navigator() up afterwards,
 * because the root view can go away in the meantime.
 */
#include "app/app_shell.h"

#include "app/root_view.h"
#include "desktop/updater.h"
#include "engine/clock.h"
#include "api/app_config.h"
#include "engine/next_frame.h"
#include "im/applock/app_lock.h"
#include "im/pipeline/notifier.h"
#include "services/share_link.h"
#include "ui/kit/first_paint.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"

namespace fenk::app {

AppShell& AppShell::I() {
    // Allocated and never deleted, so no destructor runs at exit while other statics are being
    // torn down.
    static AppShell* shell = new AppShell(Im::I());
    return *shell;
}

AppShell::AppShell(Im& im, QObject* parent) : QObject(parent), im_(im) {
    checkUpdate = [](QString skipped) { return Updater::check(false, std::move(skipped)); };
}

void AppShell::setRoot(RootView* root) {
    root_ = root;
    if (root) ui::afterFirstPaint(root, [this] { firstFrame(); });
}

void AppShell::firstFrame() {
    // From here on lifecycleChanged catches up by itself; if the app is not in front now, the next
    // Resumed does it.
    painted_ = true;
    Notifier::I().flushPending();
    if (askInitialLink) askInitialLink();
    if (AppLifecycle::I().state() == AppLifecycleState::Resumed) catchUp();
}

// The tasks are spawned separately, so none of them waits for another to finish.
void AppShell::catchUp() {
    im_async::spawn(im_.connect());
    if (im_.signedIn()) im_async::spawn(im_.live().refresh());
    im_async::spawn(api::AppConfig::I().load());
    im_async::spawn(maybeCheckUpdate());
}

ui::Navigator* AppShell::navigator() const { return root_ ? root_->navigator() : nullptr; }

void AppShell::install() {
    im_.onSignedOut = [this](Im::Reason reason) { im_async::spawn(signedOut(std::move(reason))); };
    im_.onSwitched = [this](Im::Reason reason) { im_async::spawn(switched(std::move(reason))); };
    im_.signedIn.watch(this, [this](const bool&) { signedInChanged(); });
    AppLifecycle::I().addObserver([this](AppLifecycleState s) { lifecycleChanged(s); });
}

QCoro::Task<> AppShell::signedOut(Im::Reason reason) {
    Notifier& notifier = Notifier::I();
    // Cleared before the sign-out notice is posted, or that notice would be wiped too.
    notifier.clearAll();
    if (reason) {
        QCoro::Task<> notice = notifier.signedOut(*reason);
        co_await std::move(notice);
    }
    if (auto* nav = navigator()) nav->popToFirst();
}

// Unlike signedOut, this leaves the old screens before it waits for anything. Without a reason it
// shows neither toast nor notice.
QCoro::Task<> AppShell::switched(Im::Reason reason) {
    if (auto* nav = navigator()) nav->popToFirst();
    Notifier& notifier = Notifier::I();
    notifier.clearAll();
    if (!reason) co_return;
    if (auto* nav = navigator()) common::toastOn(nav->overlay(), *reason);
    QCoro::Task<> notice = notifier.signedOut(*reason);
    co_await std::move(notice);
}

void AppShell::signedInChanged() {
    if (!im_.signedIn()) return;
    // The exchange empties pendingLink_ first, so a link is opened once. If the account is signed
    // out again before the callback runs, openLink can store it anew.
    if (auto link = std::exchange(pendingLink_, std::nullopt)) {
        addPostFrameCallback([this, link] { openLink(link); }, this);
    }
    SessionStore* store = im_.store();
    if (resumeUploads) {
        auto resume = resumeUploads;
        // The lambda takes im and run as parameters because a coroutine keeps its parameters in
        // its own frame. Captures would live in the temporary lambda, which is gone once this
        // statement ends, while the coroutine is still waiting.
        im_async::spawn([](Im& im, std::function<QCoro::Task<>()> run) -> QCoro::Task<> {
            QCoro::Task<> ready = im.untilReady();
            co_await std::move(ready);
            QCoro::Task<> work = run();
            co_await std::move(work);
        }(im_, resume));
    }
    if (store && !store->getBool("askedNotify")) {
        // Set before asking, so a later sign-in with the same store doesn't ask again, whatever
        // the answer was.
        store->setBool("askedNotify", true);
        im_async::spawn([]() -> QCoro::Task<> {
            QCoro::Task<bool> asked = Notifier::I().requestPermission();
            co_await std::move(asked);
        }());
    }
}

void AppShell::openLink(std::optional<QString> link) {
    if (!link) return;
    if (!im_.signedIn()) {
        const auto parsed = share_link::parseScanned(*link);
        // A login link is dropped while signed out; if kept, it would open right after the next
        // sign-in.
        if (parsed && parsed->kind == "login") return;
    }
    ui::Navigator* nav = navigator();
    if (!im_.signedIn() || !nav) {
        // Just one link waits: a newer one replaces it.
        pendingLink_ = std::move(link);
        return;
    }
    nav->popToFirst();
    if (routeLink) routeLink(nav->top(), *link);
}

QCoro::Task<> AppShell::openConversation(QString conversationID) {
    if (!navigator() || !im_.signedIn()) co_return;
    QCoro::Task<> ready = im_.untilReady();
    co_await std::move(ready);
    std::optional<imsdk::ImConversation> found;
    for (const auto& c : im_.conversations()) {
        if (QString::fromStdString(c.conversationID()) == conversationID) found = c;
    }
    // The loaded list may lack the conversation, so the SDK is asked for it. If that fails or
    // finds nothing, found stays empty and the click ends quietly.
    if (!found) {
        try {
            QCoro::Task<std::vector<imsdk::ImConversation>> ask =
                im_.client().conversationManager().getMultipleConversation(
                    {conversationID.toStdString()});
            auto list = co_await std::move(ask);
            if (!list.empty()) found = list.front();
        } catch (...) {
        }
    }
    ui::Navigator* nav = navigator();
    if (!found || !nav) co_return;
    // Asked before popToFirst, so for a locked chat the shell leaves the open screens as they are.
    if (keepsChatLocked && keepsChatLocked(*found)) co_return;
    nav->popToFirst();
    if (openChat) openChat(nav, *found);
}

void AppShell::lifecycleChanged(AppLifecycleState state) {
    // Inactive still counts as foreground, and it neither starts nor ends an absence for the lock
    // below.
    im_.liveReporter().setForeground(state == AppLifecycleState::Resumed ||
                                     state == AppLifecycleState::Inactive);
    if (AppLock* lock = AppLock::I()) {
        if (state == AppLifecycleState::Paused || state == AppLifecycleState::Hidden)
            lock->noteAway();
        else if (state == AppLifecycleState::Resumed)
            lock->noteBack();
    }
    // Before the first frame the window is only being shown: the first
    // frame catches up, so start-up's frame waits for no request (the first
    // one loads the TLS libraries).
    if (state != AppLifecycleState::Resumed || !painted_) return;
    catchUp();
}

// Two limits apply: checks start at least 30 minutes apart (1,800,000 ms), and one version is
// offered at most once in 24 hours (86,400,000 ms) unless it is mandatory.
QCoro::Task<> AppShell::maybeCheckUpdate() {
    SessionStore* store = im_.store();
    if (updateShowing_ || !store || !checkUpdate) co_return;
    const qint64 now = Clock::I().nowMs();
    if (now - store->getInt("lastUpdateCheck") < kUpdateSpacingMs) co_return;
    // Written before the request, so a failed check counts as well, and another catch-up during
    // the wait stops at the test above.
    store->setInt("lastUpdateCheck", now);
    try {
        QCoro::Task<std::optional<AvailableUpdate>> asked =
            checkUpdate(store->getString("skippedVersion"));
        std::optional<AvailableUpdate> offer = co_await std::move(asked);
        if (!offer) co_return;
        // The version is part of the key, so a newer version is not held back by the prompt for an
        // older one.
        const QString key = "prompted-" + offer->manifest.version;
        if (!offer->mandatory() && now - store->getInt(key) < kPromptSpacingMs) co_return;
        // Only an offer that is really shown counts as shown.
        ui::Navigator* nav = navigator();
        if (!nav || !showUpdate) co_return;
        store->setInt(key, now);
        updateShowing_ = true;
        QCoro::Task<> dialog = showUpdate(nav->top(), *offer);
        co_await std::move(dialog);
    } catch (...) {
    }
    // Placed after the catch so that a dialog that throws also clears the flag; left set, it would
    // block every later check in this process.
    updateShowing_ = false;
}

}  // namespace fenk::app
