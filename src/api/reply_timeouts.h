#pragma once
// Time-outs of one reply, on the injectable clock: the connect time-out runs
// until the request is on the wire, then the receive time-out runs until the
// first reply bytes and again between reads; an optional total limit runs
// from the start whatever happens. When one fires the reply is aborted and
// remembers which time-out it was (the total limit counts as receiving).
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
    static ReplyTimeouts* arm(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs,
                              qint64 totalMs = 0);
    // Which time-out aborted the reply, if one did.
    static std::optional<NetworkError::Kind> firedOn(QNetworkReply* reply);

private:
    ReplyTimeouts(QNetworkReply* reply, qint64 connectMs, qint64 receiveMs, qint64 totalMs);
    void onSent();
    void onData();
    void restart(qint64 ms, NetworkError::Kind kind);
    void abortOn(NetworkError::Kind kind);

    QNetworkReply* reply_;
    qint64 receiveMs_;
    bool sent_ = false;
    TimerHandle timer_;
    TimerHandle total_;
    std::optional<NetworkError::Kind> fired_;
};

}  // namespace fenk::api
