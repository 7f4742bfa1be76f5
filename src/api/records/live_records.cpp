/*
 * Reads live-sharing replies leniently: input of the wrong shape gives nullopt or an empty result.
 * The detail and list readers build on the parsers of single shares and points, so an unusable
 * entry is left out while the others stay.
 */
#include "api/records/live_records.h"

namespace fenk {

using namespace kinds;

std::optional<LiveShare> LiveShare::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    LiveShare s;
    s.id = idText(j, "id");
    s.peer = idText(j, "peer");
    if (s.id.isEmpty() || s.peer.isEmpty()) return std::nullopt;
    s.from = idText(j, "from");
    s.status = idText(j, "status");
    auto until = numOpt(j, "until");
    // An "until" below 1 counts as no end time: with 0, active() holds for as long as the status
    // is "active".
    if (until && *until >= 1) s.until = until;
    s.pausedMe = isTrue(j, "pausedMe");
    s.pausedPeer = isTrue(j, "pausedPeer");
    return s;
}

std::optional<LivePoint> LivePoint::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto lat = j.find("lat"), lng = j.find("lng");
    if (lat == j.end() || lng == j.end() || !lat->is_number() || !lng->is_number())
        return std::nullopt;
    LivePoint p;
    p.lat = lat->get<double>();
    p.lng = lng->get<double>();
    auto battery = j.find("battery");
    if (battery != j.end() && battery->is_number()) {
        const double b = battery->get<double>();
        // The range is checked before the cut to int: 55.9 is kept as 55, while 100.5 is dropped
        // rather than read as 100.
        if (b >= 0 && b <= 100) p.battery = int(b);
    }
    p.at = num(j, "at", 0);
    return p;
}

LiveShareDetail LiveShareDetail::fromJson(const Json& j) {
    if (!j.is_object()) return {};
    LiveShareDetail d;
    if (auto it = j.find("share"); it != j.end()) d.share = LiveShare::fromJson(*it);
    if (auto it = j.find("peer"); it != j.end()) d.peer = LivePoint::fromJson(*it);
    return d;
}

namespace live {
QList<LiveShare> parseLiveShares(const Json& answer) {
    QList<LiveShare> out;
    const Json* shares = arrAt(answer, "shares");
    if (!shares) return out;
    for (const Json& s : *shares)
        if (auto share = LiveShare::fromJson(s)) out << *share;
    return out;
}
}  // namespace live

}  // namespace fenk
