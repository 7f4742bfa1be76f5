#include "imcore/ws_transport.h"
#include "src/util/json_safe.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>

namespace fenk::imcore {

namespace {

using Clock = std::chrono::steady_clock;

// The stand-in core only ever talks to a back end on this machine.
bool loopback(const QUrl& url) {
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

}  // namespace

Outcome outcomeOf(const Json& answer) {
    const int code = int(jsafe::integer(answer, "errCode", int(kErrNetwork)));
    if (code != 0) return Outcome::error(code, jsafe::text(answer, "errMsg", std::string("refused")));
    return Outcome::okJson(jsafe::object(answer, "data"));
}

WsTransport::WsTransport(std::string wsAddr, std::string apiAddr)
    : wsAddr_(std::move(wsAddr)), apiAddr_(std::move(apiAddr)) {
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("imcore-link"));
    thread_.start();
}

WsTransport::~WsTransport() {
    logout();
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete socket_;
            socket_ = nullptr;
            delete context_;  // and the network manager under it
            context_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void WsTransport::setIncomingSink(IncomingSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

Outcome WsTransport::login(const std::string& userID, const std::string& token) {
    if (!loopback(QUrl(QString::fromStdString(wsAddr_))))
        return Outcome::error(kErrNetwork, "the stand-in core links only to a back end on "
                                           "this machine, not " + wsAddr_);
    logout();
    std::unique_lock lock(mutex_);
    userID_ = userID;
    token_ = token;
    wanted_ = true;
    everLinked_ = false;
    loginError_.clear();
    loginCode_ = 0;
    backoffMs_ = kFirstBackoffMs;
    lock.unlock();
    QMetaObject::invokeMethod(context_, [this] { open(); });
    lock.lock();
    // Once the login was answered it stands, even when the link dropped again
    // before this thread woke: the reconnect carries on from there.
    const bool settled = changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
        return everLinked_ || !loginError_.empty();
    });
    if (everLinked_) return Outcome::ok();
    const Outcome failed = Outcome::error(loginCode_ ? loginCode_ : kErrNetwork,
                                          settled ? loginError_ : "the IM server did not answer");
    lock.unlock();
    logout();
    return failed;
}

void WsTransport::logout() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = false;
        linked_ = false;
        ++epoch_;
        posted_.clear();
        early_.clear();
    }
    changed_.notify_all();
    QMetaObject::invokeMethod(context_, [this] {
        if (!socket_) return;
        QWebSocket* s = std::exchange(socket_, nullptr);
        s->disconnect(context_);
        s->close();
        s->deleteLater();
    });
}

Outcome WsTransport::deliver(const Json& message) {
    {
        // A message is not held here for the link's return: the caller would
        // wait the whole deadline (and the core's queue behind it). The app's
        // outbox keeps it and sends it again once the link is back.
        std::lock_guard lock(mutex_);
        if (wanted_ && !linked_) return Outcome::error(kErrNoConnection, "no connection to the IM server");
    }
    return exchange(Json{{"type", "send"}, {"message", message}}, true);
}

Outcome WsTransport::request(const Json& frame) {
    // Reading requests are safe to send again after a loss.
    const std::string type = jsafe::text(frame, "type");
    return exchange(frame, type == "pull" || type == "sync");
}

void WsTransport::post(const Json& frame) {
    std::unique_lock lock(mutex_);
    if (!wanted_) return;
    if (!linked_) {
        // Only the latest of a kind for one conversation matters (read marks).
        for (auto& f : posted_)
            if (jsafe::text(f, "type") == jsafe::text(frame, "type") &&
                jsafe::text(f, "conversationID") == jsafe::text(frame, "conversationID")) {
                f = frame;
                return;
            }
        posted_.push_back(frame);
        return;
    }
    Json f = frame;
    f["id"] = nextID_++;  // nobody waits: the answer is dropped
    const uint64_t epoch = epoch_;
    lock.unlock();
    QMetaObject::invokeMethod(context_, [this, text = f.dump(), epoch] { sendNow(text, epoch); });
}

Outcome WsTransport::exchange(Json frame, bool resend) {
    std::unique_lock lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        if (!changed_.wait_until(lock, deadline, [&] { return linked_ || !wanted_; }))
            return Outcome::error(kErrNetwork, "no connection to the IM server");
        if (!wanted_) return Outcome::error(kErrNotLoggedIn, "not logged in");
        const uint64_t id = nextID_++, epoch = epoch_;
        frame["id"] = id;
        pending_[id];
        QMetaObject::invokeMethod(context_,
                                  [this, text = frame.dump(), epoch] { sendNow(text, epoch); });
        const bool ended = changed_.wait_until(lock, deadline, [&] {
            return pending_[id].done || epoch_ != epoch || !wanted_;
        });
        Pending p = std::move(pending_[id]);
        pending_.erase(id);
        if (p.done) return outcomeOf(p.answer);
        if (!ended) return Outcome::error(kErrNetwork, "the IM server did not answer in time");
        if (!wanted_) return Outcome::error(kErrNotLoggedIn, "not logged in");
        if (!resend) return Outcome::error(kErrNetwork, "the link to the IM server was lost");
        // Sent again once the link is back; the server keeps one copy.
    }
}

void WsTransport::sendNow(const std::string& text, uint64_t epoch) {
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_ || !linked_) return;  // the exchange notices the loss
    }
    if (socket_) socket_->sendTextMessage(QString::fromStdString(text));
}

}  // namespace fenk::imcore
