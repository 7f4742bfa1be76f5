/*
 * Keeps a numbered queue of updates per bot and answers requests from it, at once or after a wait.
 * A push and a timeout both finish a waiting request through answer, which reads the queue with
 * take. Whichever comes first removes the waiter from the list, so a request is answered once.
 */
#include "backend/bots/bot_inbox.h"

#include "backend/raw_connection.h"

#include <QTimer>

namespace fenk::backend {

void BotInbox::push(const QString& botID, Json update) {
    Queue& q = queues_[botID];
    update["updateID"] = q.next++;
    q.updates.push_back(std::move(update));
    while (q.updates.size() > kMaxQueued) q.updates.pop_front();
    // Answered ones leave the list before anyone else can touch it.
    std::vector<Waiter> waiting;
    waiting.swap(q.waiters);
    for (Waiter& w : waiting) answer(botID, w);
}

// Returned updates stay queued until a later call asks with a higher offset. A bot that has
// handled update 7 asks with 8; if it repeats its old offset, it gets the same updates again.
Json BotInbox::take(const QString& botID, qint64 offset, int limit) {
    Json out = Json::array();
    auto it = queues_.find(botID);
    if (it == queues_.end()) return out;
    std::deque<Json>& updates = it->updates;
    while (!updates.empty() && updates.front().value("updateID", qint64(0)) < offset) updates.pop_front();
    for (const Json& u : updates) {
        if (int(out.size()) >= limit) break;
        out.push_back(u);
    }
    return out;
}

void BotInbox::answer(const QString& botID, Waiter& waiter) {
    // Deleted later rather than at once, because this may run inside the timer's own timeout
    // signal.
    if (waiter.timer) waiter.timer->deleteLater();
    if (waiter.connection)
        waiter.connection->reply(HttpReply::json({{"updates", take(botID, waiter.offset, waiter.limit)}}));
}

void BotInbox::answerWhenReady(RawConnection& connection, const QString& botID, qint64 offset, int limit,
                               int waitMs) {
    Json ready = take(botID, offset, limit);
    if (!ready.empty() || waitMs <= 0) {
        connection.reply(HttpReply::json({{"updates", std::move(ready)}}));
        return;
    }
    // The timer lives with the connection: a bot that hangs up ends its wait.
    auto* timer = new QTimer(&connection);
    timer->setSingleShot(true);
    // Creates the queue if the bot has none yet, so it can wait for its very first update.
    Queue& q = queues_[botID];
    // Waiters whose connection is gone are cleared out here, so repeated hang-ups do not pile up.
    std::erase_if(q.waiters, [](const Waiter& w) { return w.connection.isNull(); });
    q.waiters.push_back(Waiter{&connection, timer, offset, limit});
    QPointer<RawConnection> guarded(&connection);
    // Finds the waiter by its connection, since its position may have changed meanwhile. If a push
    // has already answered it, nothing matches and nothing is sent.
    connect(timer, &QTimer::timeout, this, [this, botID, guarded] {
        auto it = queues_.find(botID);
        if (it == queues_.end()) return;
        auto& waiters = it->waiters;
        for (size_t i = 0; i < waiters.size(); ++i) {
            if (waiters[i].connection != guarded) continue;
            // Copied before the erase, which would destroy the entry.
            Waiter w = waiters[i];
            waiters.erase(waiters.begin() + qsizetype(i));
            answer(botID, w);
            return;
        }
    });
    timer->start(waitMs);
}

}  // namespace fenk::backend
