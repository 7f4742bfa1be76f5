// Account changes: sign-in, sign-out (asked for, forced or announced), the
// stop and start of an account, switching, and the forgotten app-lock way out.
#include "im/kinds/pins.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/session/account_exit.h"
#include "im/session/im.h"
#include "services/account.h"
#include "util/scope_exit.h"

#include "util/signal_wait.h"
#include <QPointer>

namespace fenk {
namespace {

constexpr qint64 kLogoutLimitMs = 20'000;
// Calls end with the account; a stalled link does not hold the stop longer.
constexpr qint64 kEndCallsLimitMs = 3'000;

// Process-wide stores that hold what one account saw (translation settings,
// group admin lists, pinned-message excerpts) start over, so the next account
// never sees the previous one's.
void forgetAccountData() {
    pipeline::resetAccount();
    pins::pinSummaries().clear();
}

}  // namespace

std::function<QCoro::Task<>()>& account_exit::endCalls() {
    static std::function<QCoro::Task<>()> hook;
    return hook;
}

void Im::endChange() {
    busy_ = false;
    emit changeEnded();
}

QCoro::Task<> Im::forcedOut(QString reason) {
    const QString used = expectedReason_.value_or(reason);
    expectedReason_.reset();
    auto out = logoutCurrent(used);
    co_await std::move(out);
}

QCoro::Task<> Im::logoutCurrent(Reason reason) {
    if (!session_ || busy_) co_return;
    QPointer<Im> self(this);
    busy_ = true;
    bool switched = false;
    {
        ScopeExit guard{[self] {
            if (self) self->endChange();
        }};
        if (hooks.callPushAttach) {
            auto attaching = hooks.callPushAttach();
            co_await std::move(attaching);
        }
        auto stopping = pause(true);
        co_await std::move(stopping);
        auto clearing = store_->clear();
        co_await std::move(clearing);
        for (const Session& s : store_->savedAccounts()) {
            if (!s.hasToken()) continue;
            auto using_ = store_->use(s.userID);
            switched = co_await std::move(using_);
            break;
        }
        if (!switched) signOutReason_ = reason;
        auto entering = enter();
        co_await std::move(entering);
    }
    if (!self) co_return;
    if (switched) {
        if (onSwitched) onSwitched(reason);
        auto connecting = connect();
        co_await std::move(connecting);
    } else if (onSignedOut) {
        onSignedOut(reason);
    }
}

QCoro::Task<> Im::pause(bool wipe) {
    QPointer<Im> self(this);
    // While the account's token still counts: its calls end, microphone and camera first.
    if (const auto& endCalls = account_exit::endCalls()) {
        try {
            auto ending = im_async::within(kEndCallsLimitMs, endCalls(), "end calls");
            co_await std::move(ending);
        } catch (...) {
        }
        if (!self) co_return;
    }
    if (auto flight = loginFlight_) {
        try {
            auto waiting = im_async::join<bool>(flight);
            co_await std::move(waiting);
        } catch (...) {
        }
        if (!self) co_return;
    }
    retryTimer_.cancel();
    ready.set(false);
    forgetAccountData();
    emit accountStopped();
    if (burn_) burn_->detach();
    if (hooks.detachAccountStores) hooks.detachAccountStores();
    if (liveReporter_) liveReporter_->stop();
    if (live_) live_->reset();
    if (inited_) {
        try {
            auto call = client_->logout();
            auto out = im_async::within(kLogoutLimitMs, std::move(call), "logout");
            co_await std::move(out);
        } catch (...) {
        }
        if (!self) co_return;
    }
    std::shared_ptr<LocalCache> taken = std::exchange(cache_, nullptr);
    prefetchTimer_.cancel();
    lastPrefetch_.reset();
    if (cacheTimer_.isActive()) {
        cacheTimer_.cancel();
        if (!wipe && taken) {
            auto writing = writeConversationsTo(*taken);
            co_await std::move(writing);
            if (!self) co_return;
        }
    }
    if (wipe && taken) {
        auto clearing = taken->clear();
        co_await std::move(clearing);
        if (!self) co_return;
    }
    conversations.set({});
    edits.clear();
    editsFetched.clear();
    typing_->clear();
    if (bots_) bots_->clear();
    openConversationID.reset();
    totalUnread.set(0);
    friendRequests.set(0);
    groupInvites.set(0);
    selfInfo.set(std::nullopt);
    conn.set(ConnState::offline);
    retrySeconds_ = 2;
    lateSync_->cancel();
}

QCoro::Task<> Im::enter() {
    QPointer<Im> self(this);
    session_ = store_->load();
    if (session_) {
        auto opening = openCacheFor(session_->userID);
        co_await std::move(opening);
        if (!self) co_return;
    }
    userID.set(session_ ? std::optional(session_->userID) : std::nullopt);
    signedIn.set(session_.has_value());
    emit accountEntered(userID.get());
}

QCoro::Task<> Im::signIn(api::AuthResult result, QString account) {
    if (busy_) co_return;
    QPointer<Im> self(this);
    const bool hadAccount = session_.has_value();
    busy_ = true;
    {
        ScopeExit guard{[self] {
            if (self) self->endChange();
        }};
        if (hadAccount) {
            auto stopping = pause();
            co_await std::move(stopping);
        }
        Session s{.userID = result.userID,
                  .imToken = result.imToken,
                  .chatToken = result.chatToken,
                  .account = account.trimmed(),
                  .nickname = {},
                  .faceURL = {}};
        auto setting = store_->set(s);
        co_await std::move(setting);
        auto entering = enter();
        co_await std::move(entering);
    }
    if (!self) co_return;
    if (hadAccount && onSwitched) onSwitched(std::nullopt);
    auto connecting = connect();
    co_await std::move(connecting);
}

QCoro::Task<bool> Im::switchAccount(QString target) {
    if (busy_ || (session_ && session_->userID == target)) co_return true;
    const auto saved = store_->find(target);
    if (!saved || !saved->hasToken()) co_return false;
    QPointer<Im> self(this);
    const std::optional<QString> previous =
        session_ ? std::optional(session_->userID) : std::nullopt;
    busy_ = true;
    bool ok = false;
    {
        ScopeExit guard{[self] {
            if (self) self->endChange();
        }};
        auto stopping = pause();
        co_await std::move(stopping);
        auto using_ = store_->use(target);
        co_await std::move(using_);
        auto entering = enter();
        co_await std::move(entering);
        if (!self) co_return false;
        if (onSwitched) onSwitched(std::nullopt);
        // Logged in directly: a refusal must not sign the account out.
        auto logging = login(*session_);
        ok = co_await std::move(logging);
        if (!self) co_return false;
        if (!ok) {
            auto stopAgain = pause();
            co_await std::move(stopAgain);
            auto forgetting = store_->forgetToken(target);
            co_await std::move(forgetting);
            if (previous) {
                auto back = store_->use(*previous);
                co_await std::move(back);
            }
            auto reentering = enter();
            co_await std::move(reentering);
            if (!self) co_return false;
            if (onSwitched) onSwitched(std::nullopt);
        }
    }
    if (!ok) im_async::spawn(connect());
    co_return ok;
}

QCoro::Task<> Im::forgetLockAndSignOut() {
    QPointer<Im> self(this);
    if (session_) {
        auto keeping = store_->keepOnly(session_->userID);
        co_await std::move(keeping);
        if (!self) co_return;
    }
    // Another change may be running (then this sign-out does nothing); wait
    // for it so the lock goes only once nobody is signed in any more.
    while (self && busy_) {
        auto ended = nextSignal(this, &Im::changeEnded);
        co_await std::move(ended);
    }
    if (!self) co_return;
    if (session_) {
        auto out = logoutCurrent();
        co_await std::move(out);
        if (!self) co_return;
    }
    if (session_) co_return;  // still signed in: the lock stays
    if (hooks.removeAppLock) {
        auto removing = hooks.removeAppLock();
        co_await std::move(removing);
    }
}

QCoro::Task<> Im::finishSignOut() {
    if (!expectedReason_) co_return;
    const QString reason = *std::exchange(expectedReason_, std::nullopt);
    auto out = logoutCurrent(reason);
    co_await std::move(out);
}

QCoro::Task<> Im::refreshAccountLabels() {
    if (!store_) co_return;
    std::vector<std::shared_ptr<im_async::Outcome<void>>> running;
    for (const Session& s : store_->savedAccounts()) {
        if (!s.hasToken()) continue;
        running.push_back(im_async::share([](Im* im, Session s) -> QCoro::Task<> {
            QPointer<Im> self(im);
            api::BizApi api([s] { return s.imToken; }, [s] { return s.chatToken; });
            auto asking = api.identity();
            const MyIdentity identity = co_await std::move(asking);
            if (!self || !self->store_) co_return;
            auto remembering = self->store_->remember(
                s.userID, {.account = account::refreshedAccount(s.account, identity)});
            co_await std::move(remembering);
        }(this, s)));
    }
    for (auto& r : running) {
        try {
            auto waiting = im_async::join<void>(r);
            co_await std::move(waiting);
        } catch (...) {
        }
    }
}

}  // namespace fenk
