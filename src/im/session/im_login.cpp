// Starting the IM client, connect and login with back-off, the session check
// and the own profile.
#include "api/origin.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "util/app_paths.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace fenk {
namespace {

// Upper limit for one awaited call to the IM client. It applies to each call by itself, so a login
// made of several calls can take longer than 20 s.
constexpr qint64 kCallLimitMs = 20'000;
constexpr qint64 kUnreadTickMs = 30'000;

// The exception is thrown again because its type can only be examined in a catch. Whatever does
// not derive from std::exception gives a fixed text, so login has a string to test in every case.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

imsdk::ImSdkConfig sdkConfig() {
    imsdk::ImSdkConfig config;
    const QUrl origin = api::Origin::get();
    QUrl ws = origin;
    ws.setScheme(origin.scheme() == QLatin1String("http") ? QStringLiteral("ws")
                                                          : QStringLiteral("wss"));
    config.platformID = 3;
    config.apiAddr = (api::Origin::base() + "/im-api").toStdString();
    config.wsAddr = (ws.toString(QUrl::StripTrailingSlash) + "/im-ws").toStdString();
    // The folder is passed with a trailing slash, and the log files share it with the data.
    config.dataDir = (paths::appDataDir() + "/").toStdString();
    config.logFilePath = config.dataDir;
    config.logLevel = 3;
    return config;
}

}  // namespace

// Starts the client once. inited_ is set only on the last line, so after a failure the next login
// attempt runs the start again.
QCoro::Task<> Im::ensureInit() {
    if (inited_) co_return;
    QPointer<Im> self(this);
    imsdk::OnConnectListener connection{
        .onConnecting =
            [self] {
                if (self) self->conn.set(ConnState::connecting);
            },
        .onConnectSuccess =
            [self] {
                if (!self) return;
                self->conn.set(ConnState::connected);
                // A connection that succeeds ends the back-off, so the next failure waits 2 s
                // again, and it restarts the wait for the late sync.
                self->retrySeconds_ = 2;
                self->lateSync_->connected();
            },
        .onConnectFailed =
            [self](int64_t, const std::string&) {
                if (self) self->conn.set(ConnState::failed);
            },
        .onKickedOffline =
            [self] {
                if (self) im_async::spawn(self->forcedOut(i18n::t("im.app.loggedOutElsewhere")));
            },
        .onUserTokenExpired =
            [self] {
                if (self)
                    im_async::spawn(self->forcedOut(i18n::t("app.im.imService.tokenExpired")));
            },
        .onUserTokenInvalid =
            [self](const std::string&) {
                if (self) im_async::spawn(self->forcedOut(i18n::t("im.app.sessionExpired")));
            },
    };
    bool started = false;
    try {
        const imsdk::ImSdkConfig config = sdkConfig();
        auto call = client_->initSDK(config, connection);
        auto starting = im_async::within(kCallLimitMs, std::move(call), "initSDK");
        // A false result, a thrown error and a timeout all count as not started and lead to the
        // one exception below.
        started = co_await std::move(starting);
    } catch (...) {
        started = false;
    }
    if (!self) co_return;
    // Travels through runLogin into login's catch, which decides between a refused session and a
    // retry.
    if (!started) throw std::runtime_error(i18n::t("app.im.imService.initFailed").toStdString());
    installListeners();
    if (hooks.pruneDownloads) hooks.pruneDownloads();
    // Registered only after a successful start, so a failed attempt does not leave a timer behind.
    // The tick does nothing while the unread total is zero.
    unreadPeriodic_ = Clock::I().periodic(kUnreadTickMs, this, [this] {
        if (totalUnread.get() > 0) checkUnreadSoon();
    });
    inited_ = true;
}

// Callers that arrive during a login join the one in flight, so two logins do not run side by
// side. Without a session, or while busy_ is set, nothing happens.
QCoro::Task<> Im::connect() {
    if (!session_ || busy_) co_return;
    QPointer<Im> self(this);
    // A copy, because session_ may be cleared or replaced during the wait; it is compared again at
    // the end.
    const Session used = *session_;
    auto flight = loginFlight_;
    if (!flight) {
        flight = im_async::share(login(used));
        // A login that finished without suspending is not stored, as there is nothing left for
        // others to join.
        if (!flight->done) {
            loginFlight_ = flight;
            // Cleared when it ends, successfully or not.
            im_async::spawn(
                [](QPointer<Im> im, std::shared_ptr<im_async::Outcome<bool>> f) -> QCoro::Task<> {
                    try {
                        auto waiting = im_async::join<bool>(f);
                        co_await std::move(waiting);
                    } catch (...) {
                    }
                    // Compared by pointer, so the end of an old flight does not clear a newer one.
                    if (im && im->loginFlight_ == f) im->loginFlight_.reset();
                }(self, flight));
        }
    }
    bool ok = true;
    try {
        auto waiting = im_async::join<bool>(flight);
        ok = co_await std::move(waiting);
    } catch (...) {
        // An exception is not taken as a refusal: only a plain false from login may sign the user
        // out.
        ok = true;
    }
    if (!self) co_return;
    // Signs out only if the refused session is still the current one. If the account changed
    // during the wait, the old answer must not end the new session.
    if (!ok && session_ && *session_ == used) {
        auto out = forcedOut(i18n::t("im.app.sessionExpired"));
        co_await std::move(out);
    }
}

// False means that the server refused the session. Other failures, such as a timeout, set the
// state to failed, plan a retry and return true, so that connect does not sign the user out for a
// network fault.
QCoro::Task<bool> Im::login(Session s) {
    QPointer<Im> self(this);
    try {
        auto running = runLogin(s);
        const bool ok = co_await std::move(running);
        co_return ok;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (isAuthError(text)) co_return false;
        if (!self) co_return true;
        qDebug().noquote() << "IM connect failed: " + text;
        conn.set(ConnState::failed);
        scheduleRetry();
        co_return true;
    }
}

// Each wait is followed by a test of self before members are used, since the object can be deleted
// meanwhile. Errors are left to login.
QCoro::Task<bool> Im::runLogin(Session s) {
    QPointer<Im> self(this);
    auto init = ensureInit();
    co_await std::move(init);
    auto asking = im_async::within(kCallLimitMs, client_->getLoginStatus(), "getLoginStatus");
    const int64_t status = co_await std::move(asking);
    if (!self) co_return true;
    // With status 2 or 3 the login call is skipped, and the profile is fetched only if none is
    // held yet.
    if (status != 2 && status != 3) {
        conn.set(ConnState::connecting);
        const std::string uid = s.userID.toStdString();
        const std::string token = s.imToken.toStdString();
        auto call = client_->login(uid, token);
        auto logging = im_async::within(kCallLimitMs, std::move(call), "login");
        ImUser me = co_await std::move(logging);
        if (!self) co_return true;
        selfInfo.set(std::move(me));
    } else if (!selfInfo.get()) {
        auto reading = im_async::within(kCallLimitMs, client_->userManager().getSelfUserInfo(),
                                        "getSelfUserInfo");
        ImUser me = co_await std::move(reading);
        if (!self) co_return true;
        selfInfo.set(std::move(me));
    }
    // The call services are notified before ready is set and before the account's stores are
    // attached.
    if (hooks.callServicesReady) hooks.callServicesReady();
    ready.set(true);
    attachStores(s.userID);
    // Connection callbacks may have moved the state on during the login, so failed and syncing are
    // left as they are.
    if (conn.get() == ConnState::offline || conn.get() == ConnState::connecting)
        conn.set(ConnState::connected);
    retrySeconds_ = 2;
    // Runs beside the refreshes below, so a slow answer does not hold up the login.
    im_async::spawn(checkSession());
    auto refreshing = refreshConversations();
    co_await std::move(refreshing);
    if (!self) co_return true;
    auto requests = refreshFriendRequests();
    co_await std::move(requests);
    co_return true;
}

void Im::attachStores(const QString& uid) {
    im_async::spawn(burn().attach(uid));
    live().attach();
    liveReporter().start();
    if (hooks.attachAccountStores) hooks.attachAccountStores(uid);
}

// Replaces a pending retry, so at most one is waiting. Starting from 2, the waits are 2, 4, 8, 16,
// 32 and then 60 s, as 64 is cut to the upper bound.
void Im::scheduleRetry() {
    retryTimer_.cancel();
    if (!session_) return;
    retryTimer_ = Clock::I().singleShot(qint64(retrySeconds_) * 1000, this, [this] {
        // Tested again when the timer fires, as a sign-out or a recovered connection in the
        // meantime makes the retry needless.
        if (session_ && conn.get() != ConnState::connected && conn.get() != ConnState::syncing)
            im_async::spawn(connect());
    });
    retrySeconds_ = std::clamp(retrySeconds_ * 2, 2, 60);
}

QString Im::remoteLogout() const {
    return i18n::t("im.app.loggedOutElsewhere");
}

// Asks whether this device's session was revoked. A failed request is ignored, so only a definite
// yes signs the user out.
QCoro::Task<> Im::checkSession() {
    if (!session_ || !store_) co_return;
    QPointer<Im> self(this);
    try {
        const QString device = store_->deviceID();
        auto asking = biz().sessionRevoked(device);
        const bool revoked = co_await std::move(asking);
        if (!self) co_return;
        if (revoked) {
            auto out = forcedOut(remoteLogout());
            co_await std::move(out);
        }
    } catch (...) {
    }
}

void Im::rememberSelf() {
    const auto& me = selfInfo.get();
    // The IDs must match, otherwise a profile left from another account would be stored under the
    // current one.
    if (!me || !session_ || !store_ || QString::fromStdString(me->userID()) != session_->userID)
        return;
    im_async::spawn(
        store_->remember(session_->userID, {.faceURL = QString::fromStdString(me->faceURL()),
                                            .nickname = QString::fromStdString(me->nickname())}));
}

}  // namespace fenk
