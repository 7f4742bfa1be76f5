#pragma once
// Chat streaks: days in a row the user and a peer kept chatting, and until
// when each stays alive. The store (reached as Im's streaks through the app's
// wiring) refreshes every 300 s while attached; the chat list and the chat
// header show its badge.
#include "api/records/pair_records.h"
#include "engine/clock.h"

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

namespace fenk::streaks {

using api::Streak;

// "🔥n" while at least 4 hours are left, "🔥n⏳" under that; none below 3 days
// or once expired.
std::optional<QString> streakBadge(qint64 count, qint64 expires, qint64 nowMs);

class Streaks : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 300'000;
    using Fetch = std::function<QCoro::Task<QMap<QString, Streak>>()>;
    using Now = std::function<qint64()>;

    explicit Streaks(Fetch fetch, Now now = {}, QObject* parent = nullptr);

    void attach();
    void detach();
    QCoro::Task<> load();
    void set(QMap<QString, Streak> streaks);

    std::optional<Streak> of(const std::optional<QString>& peer) const;
    std::optional<QString> badgeFor(const std::optional<QString>& peer) const;
    const QMap<QString, Streak>& streaks() const { return streaks_; }
    bool attached() const { return attached_; }
    bool timerRunning() const { return timer_.isActive(); }

signals:
    void changed();

private:
    Fetch fetch_;
    Now now_;
    QMap<QString, Streak> streaks_;
    TimerHandle timer_;
    bool attached_ = false;
};

}  // namespace fenk::streaks
