/*
 * Keeps the last fetched list of shares and answers questions about it against the injected clock.
 * attach() must come before refresh() has any effect, and reset() ends that until the next
 * attach(). A failed fetch leaves the list and the loaded flag as they were.
 */
#include "im/kinds/live_shares.h"

#include "engine/clock.h"

namespace fenk {

LiveShares::LiveShares(Fetch fetch, std::function<qint64()> now, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)), now_(std::move(now)) {
    if (!now_) now_ = [] { return Clock::I().nowMs(); };
}

void LiveShares::attach() {
    attached_ = true;
    refresh();
}

QCoro::Task<> LiveShares::refresh() {
    if (!attached_ || !fetch_) co_return;
    const int generation = ++generation_;
    QPointer<LiveShares> self(this);
    try {
        QList<LiveShare> list = co_await fetch_();
        // Replies may arrive out of order: if refresh 2 starts while 1 is waiting, reply 1 finds
        // generation_ at 2 and is dropped.
        if (!self || !attached_ || generation != generation_) co_return;
        loaded_ = true;
        this->shares.update([&](QList<LiveShare>& value) { value = list; });
    } catch (...) {
    }
}

void LiveShares::reset() {
    attached_ = false;
    // Makes a fetch still under way stale, even if attach() follows before it answers.
    ++generation_;
    loaded_ = false;
    if (!value().isEmpty()) shares.update([](QList<LiveShare>& value) { value.clear(); });
}

std::optional<LiveShare> LiveShares::byId(const QString& id) const {
    for (const LiveShare& s : value())
        if (s.id == id) return s;
    return std::nullopt;
}

std::optional<LiveShare> LiveShares::shareWith(const std::optional<QString>& peer) const {
    if (!peer || peer->isEmpty()) return std::nullopt;
    const qint64 t = now();
    for (const LiveShare& s : value())
        if (s.peer == *peer && s.open(t)) return s;
    return std::nullopt;
}

std::optional<LiveShare> LiveShares::activeWith(const std::optional<QString>& peer) const {
    auto s = shareWith(peer);
    if (s && s->active(now())) return s;
    return std::nullopt;
}

// One active share that the user has not paused is enough to keep the position uploads going.
bool LiveShares::reporting() const {
    const qint64 t = now();
    for (const LiveShare& s : value())
        if (s.active(t) && !s.pausedMe) return true;
    return false;
}

}  // namespace fenk

#include "moc_live_shares.cpp"
