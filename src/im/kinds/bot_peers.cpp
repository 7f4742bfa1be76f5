/*
 * Looks up bot profiles through a timed cache in front of one injected fetch. A caller of profile
 * gets a fresh cached answer, waits on a request already running for that id, or starts the
 * request itself and wakes the waiters when it ends. cached never starts a request.
 */
#include "im/kinds/bot_peers.h"

#include "engine/clock.h"

namespace fenk {

BotPeers::BotPeers(Fetch fetch, std::function<qint64()> now)
    : fetch_(std::move(fetch)), now_(std::move(now)) {
    if (!now_) now_ = [] { return Clock::I().nowMs(); };
}

std::optional<BotProfile> BotPeers::cached(const QString& userID) const {
    auto it = cache_.constFind(userID);
    if (it == cache_.constEnd() || now_() - it->at >= kTtlMs) return std::nullopt;
    return it->profile;
}

void BotPeers::clear() {
    cache_.clear();
}

QCoro::Task<std::optional<BotProfile>> BotPeers::profile(QString userID) {
    if (userID.isEmpty()) co_return std::nullopt;
    const auto hit = cache_.constFind(userID);
    if (hit != cache_.constEnd() && now_() - hit->at < kTtlMs) co_return hit->profile;
    std::shared_ptr<Pending> running = inFlight_.value(userID);
    if (running) {
        std::optional<BotProfile> shared = co_await Wait{running.get()};
        co_return shared;
    }

    auto pending = std::make_shared<Pending>();
    inFlight_.insert(userID, pending);
    std::optional<BotProfile> answer;
    try {
        answer = co_await fetch_(userID);
    } catch (...) {
        answer.reset();  // a failed look-up counts as "no bot" until it expires
    }
    cache_.insert(userID, Entry{now_(), answer});
    if (inFlight_.value(userID) == pending) inFlight_.remove(userID);
    pending->done = true;
    pending->answer = answer;
    // done and answer are set before this because a resumed waiter reads them at once. The list is
    // moved out first, so resuming cannot alter it mid-loop.
    for (auto h : std::exchange(pending->waiters, {})) h.resume();
    co_return answer;
}

}  // namespace fenk
