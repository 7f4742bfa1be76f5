#pragma once
// Time-outs of one reply, on the injectable clock: the connect time-out runs
// until the request is on the wire, then the receive time-out runs until the
// first reply bytes and again between reads. When one fires the reply is
// aborted and remembers which time-out it was.
#include "api/errors.h"
#include "engine/clock.h"

#include <QNetworkReply>
#include <QObject>
#include <optional>

namespace fenk::api {

class ReplyTimeouts : public QObject {
    Q_OBJECT
public:
    // Lives as a child of the reply. A value of 0 or less disables a time-out.
    static ReplyTimeouts* arm(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs);
    // Which time-out aborted the reply, if one did.
    static std::optional<NetworkError::Kind> firedOn(QNetworkReply* reply);

private:
    ReplyTimeouts(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs);
    void onSent();
    void onData();
    void restart(qint64 ms, NetworkError::Kind kind);

    QNetworkReply* reply_;
    qint64 receiveMs_;
    bool sent_ = false;
    TimerHandle timer_;
    std::optional<NetworkError::Kind> fired_;
};

}  // namespace fenk::api
