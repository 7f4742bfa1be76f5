/*
 * Holds plain records for live sharing, filled from JSON by their fromJson. A share derives its
 * state from its status text and a time passed in by the caller, so no record reads a clock.
 */
#pragma once
// Live location sharing: the "fenk.live" tip, shares and position points.
#include "util/json_read.h"

#include <QList>
#include <optional>

namespace fenk {

struct LiveTip {
    QString op, share;
    std::optional<qint64> minutes, battery;
};

struct LiveShare {
    QString id, peer, from, status;
    std::optional<qint64> until;
    bool pausedMe = false, pausedPeer = false;

    // The end is exclusive: with until = 1000 the share is active at 999 and no longer at 1000,
    // even though status still says "active".
    bool active(qint64 now) const { return status == "active" && (!until || now < *until); }
    bool pending() const { return status == "pending"; }
    // A pending share counts as open whatever its "until" says.
    bool open(qint64 now) const { return pending() || active(now); }
    bool invitedBy(const std::optional<QString>& user) const { return user && *user == from; }
    static std::optional<LiveShare> fromJson(const Json& j);
};

struct LivePoint {
    double lat = 0, lng = 0;
    std::optional<int> battery;
    qint64 at = 0;
    static std::optional<LivePoint> fromJson(const Json& j);
};

struct LiveShareDetail {
    std::optional<LiveShare> share;
    std::optional<LivePoint> peer;
    static LiveShareDetail fromJson(const Json& j);
};

struct LiveFix {
    double lat = 0, lng = 0, acc = 0;
    bool operator==(const LiveFix&) const = default;
};

enum class LiveCardKind { ask, withdraw, sharing, done, loading };

namespace live {
QList<LiveShare> parseLiveShares(const Json& answer);
}

}  // namespace fenk
