#pragma once
// The updates waiting for bots that their owners run: what users wrote to a
// bot and the buttons they pressed under its messages, numbered per bot.
// A bot asks with an offset: updates below it count as handled and are
// dropped; a bot that asks while nothing is new may wait for the next one.
#include "backend/http_types.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <deque>
#include <vector>

class QTimer;

namespace fenk::backend {

class RawConnection;

class BotInbox : public QObject {
    Q_OBJECT
public:
    // Kept per bot; the oldest go first when a bot does not collect them.
    static constexpr size_t kMaxQueued = 1000;
    static constexpr int kMaxTake = 100;
    static constexpr int kMaxWaitSeconds = 30;

    explicit BotInbox(QObject* parent = nullptr) : QObject(parent) { setObjectName("botInbox"); }

    // Numbers the update ("updateID") and hands it to a waiting request of the bot.
    void push(const QString& botID, Json update);
    // Drops the updates below offset; returns up to limit of the rest, oldest first.
    Json take(const QString& botID, qint64 offset, int limit);
    // Answers the connection with {"updates"} at once when there are some or
    // waitMs is 0, else when the next update arrives or the time is up.
    void answerWhenReady(RawConnection& connection, const QString& botID, qint64 offset, int limit, int waitMs);

private:
    struct Waiter {
        QPointer<RawConnection> connection;
        QPointer<QTimer> timer;
        qint64 offset = 0;
        int limit = 0;
    };
    struct Queue {
        qint64 next = 1;
        std::deque<Json> updates;
        std::vector<Waiter> waiters;
    };
    void answer(const QString& botID, Waiter& waiter);

    QHash<QString, Queue> queues_;
};

}  // namespace fenk::backend
