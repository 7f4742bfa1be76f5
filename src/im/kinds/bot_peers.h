#pragma once
// Which users are bots, with their profiles: answers (a profile or "no bot")
// are kept for 300 s, one request per user id at a time.
#include "api/records/bot_records.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>

namespace fenk {

class BotPeers {
public:
    // BizApi.botPeer
    using Fetch = std::function<QCoro::Task<std::optional<BotProfile>>(QString userID)>;
    static constexpr qint64 kTtlMs = 300'000;

    explicit BotPeers(Fetch fetch, std::function<qint64()> now = {});

    QCoro::Task<std::optional<BotProfile>> profile(QString userID);
    std::optional<BotProfile> cached(const QString& userID) const;
    void clear();

private:
    struct Pending {
        bool done = false;
        std::optional<BotProfile> answer;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Entry {
        qint64 at = 0;
        std::optional<BotProfile> profile;
    };
    // Holds no ownership: GCC 12 may destroy a co_await operand twice, so the
    // caller's local keeps the pending answer alive.
    struct Wait {
        Pending* pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
        std::optional<BotProfile> await_resume() const { return pending->answer; }
    };

    Fetch fetch_;
    std::function<qint64()> now_;
    QHash<QString, Entry> cache_;
    QHash<QString, std::shared_ptr<Pending>> inFlight_;
};

}  // namespace fenk
