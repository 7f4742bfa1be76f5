/*
 * Holds a map of streaks by peer, filled by the fetch callback at attach and then on a periodic
 * timer, and turns single entries into badge text. Each replacement of the map goes through set,
 * which emits changed; a failed fetch leaves the previous map in place.
 */
#include "im/streaks/streaks.h"

#include "im/session/im_async.h"

#include <QPointer>

namespace fenk::streaks {

std::optional<QString> streakBadge(qint64 count, qint64 expires, qint64 nowMs) {
    if (count < 3 || nowMs >= expires) return std::nullopt;
    const QString head = QStringLiteral("🔥") + QString::number(count);
    // Four hours are 14,400,000 ms: exactly that much left shows the plain badge, one millisecond
    // less adds the hourglass.
    if (expires - nowMs >= 4 * 3600 * 1000) return head;
    return head + QStringLiteral("⏳");
}

Streaks::Streaks(Fetch fetch, Now now, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)), now_(now ? std::move(now) : Now([] { return Clock::I().nowMs(); })) {}

void Streaks::attach() {
    attached_ = true;
    timer_.cancel();
    timer_ = Clock::I().periodic(kRefreshMs, this, [this] { im_async::spawn(load()); });
    im_async::spawn(load());
}

void Streaks::detach() {
    attached_ = false;
    timer_.cancel();
    timer_ = {};
    // Detaching with nothing loaded emits no signal.
    if (!streaks_.isEmpty()) set({});
}

QCoro::Task<> Streaks::load() {
    if (!attached_ || !fetch_) co_return;
    QPointer<Streaks> self(this);
    try {
        auto asking = fetch_();
        QMap<QString, Streak> map = co_await std::move(asking);
        // The store may be destroyed or detached during the wait. self is tested first because
        // attached_ is itself a member.
        if (!self || !attached_) co_return;
        set(std::move(map));
    } catch (...) {
    }
}

void Streaks::set(QMap<QString, Streak> streaks) {
    streaks_ = std::move(streaks);
    emit changed();
}

std::optional<Streak> Streaks::of(const std::optional<QString>& peer) const {
    if (!peer) return std::nullopt;
    const auto it = streaks_.constFind(*peer);
    if (it == streaks_.cend()) return std::nullopt;
    return *it;
}

std::optional<QString> Streaks::badgeFor(const std::optional<QString>& peer) const {
    const auto s = of(peer);
    if (!s) return std::nullopt;
    return streakBadge(s->count, s->expires, now_());
}

}  // namespace fenk::streaks

#include "moc_streaks.cpp"
