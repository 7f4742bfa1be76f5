#include "api/reply_timeouts.h"

namespace fenk::api {

ReplyTimeouts* ReplyTimeouts::arm(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs) {
    return new ReplyTimeouts(reply, connectMs, receiveMs);
}

std::optional<NetworkError::Kind> ReplyTimeouts::firedOn(QNetworkReply* reply) {
    auto* self = reply->findChild<ReplyTimeouts*>(QString(), Qt::FindDirectChildrenOnly);
    return self ? self->fired_ : std::nullopt;
}

ReplyTimeouts::ReplyTimeouts(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs)
    : QObject(reply), reply_(reply), receiveMs_(receiveMs) {
    connect(reply, &QNetworkReply::requestSent, this, &ReplyTimeouts::onSent);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) onSent();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyTimeouts::onData);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyTimeouts::onData);
    connect(reply, &QNetworkReply::finished, this, [this] { timer_.cancel(); });
    restart(connectMs, NetworkError::Kind::ConnectTimeout);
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
    timer_ = Clock::I().singleShot(ms, this, [this, kind] {
        if (reply_->isFinished()) return;
        fired_ = kind;
        reply_->abort();
    });
}

}  // namespace fenk::api
