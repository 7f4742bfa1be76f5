#include "api/reply_timeouts.h"

#include <QCoreApplication>
#include <QPointer>

namespace fenk::api {

ReplyTimeouts* ReplyTimeouts::arm(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs,
                                  qint64 totalMs) {
    return new ReplyTimeouts(reply, connectMs, receiveMs, totalMs);
}

std::optional<NetworkError::Kind> ReplyTimeouts::firedOn(QNetworkReply* reply) {
    auto* self = reply->findChild<ReplyTimeouts*>(QString(), Qt::FindDirectChildrenOnly);
    return self ? self->fired_ : std::nullopt;
}

ReplyTimeouts::ReplyTimeouts(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs,
                             qint64 totalMs)
    : QObject(reply), reply_(reply), receiveMs_(receiveMs) {
    connect(reply, &QNetworkReply::requestSent, this, &ReplyTimeouts::onSent);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) onSent();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyTimeouts::onData);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyTimeouts::onData);
    connect(reply, &QNetworkReply::finished, this, [this] {
        timer_.cancel();
        total_.cancel();
    });
    restart(connectMs, NetworkError::Kind::ConnectTimeout);
    if (totalMs > 0 && !reply->isFinished())
        total_ = Clock::I().singleShot(totalMs, this,
                                       [this] { abortOn(NetworkError::Kind::ReceiveTimeout); });
}

void ReplyTimeouts::onSent() {
    if (sent_) return;
    sent_ = true;
    restart(receiveMs_, NetworkError::Kind::ReceiveTimeout);
}

void ReplyTimeouts::onData() {
    sent_ = true;
    restart(receiveMs_, NetworkError::Kind::ReceiveTimeout);
}

void ReplyTimeouts::restart(qint64 ms, NetworkError::Kind kind) {
    timer_.cancel();
    if (ms <= 0 || reply_->isFinished()) return;
    timer_ = Clock::I().singleShot(ms, this, [this, kind] { abortOn(kind); });
}

void ReplyTimeouts::abortOn(NetworkError::Kind kind) {
    if (reply_->isFinished()) return;
    // Qt starts a request with a body from the event queue. Aborted before
    // that start, the reply ends but Qt still sends the request afterwards and
    // reports on the ended reply (a second error, then a call into freed
    // memory). The time-out can fire first when the clock moves without the
    // event loop turning, so the queued start runs here before the abort.
    QPointer<ReplyTimeouts> self(this);
    QCoreApplication::sendPostedEvents(reply_, QEvent::MetaCall);
    if (!self || reply_->isFinished()) return;
    timer_.cancel();
    total_.cancel();
    fired_ = kind;
    reply_->abort();
}

}  // namespace fenk::api

#include "moc_reply_timeouts.cpp"
