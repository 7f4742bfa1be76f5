/*
 * Reads live-location tips out of messages and turns them, along with shares, times and distances,
 * into translated text. liveTipOf is the gate: the tip line, the chat summary and the card state
 * all start from its result and give up or fall back when it finds no tip. The remaining helpers
 * work on plain numbers, with the current time passed in by the caller.
 */
#include "im/kinds/live_tips.h"

#include "engine/clock.h"
#include "im/kinds/live_shares.h"
#include "services/i18n.h"

#include <QSet>
#include <cmath>

namespace fenk::live {

using namespace kinds;

namespace {
QString mapPage = QStringLiteral("https://www.openstreetmap.org");

// An accepted op becomes part of a translation key in liveTipText, so adding one here also needs
// its texts.
const QSet<QString>& ops() {
    static const QSet<QString> set{"invite", "accept", "decline", "cancel",
                                   "stop",   "end",    "lowbat"};
    return set;
}

bool mine(const Msg& m, const Me& me) {
    return me && *me == sendID(m);
}

// Halves away from zero; the nudge keeps decimal halves such as 9.95 from
// falling short through binary representation.
double nearest(double x) {
    return std::floor(x + 0.5 + 1e-9);
}
}  // namespace

std::optional<LiveTip> liveTipOf(const Msg& m) {
    auto p = customPayload(m, "fenk.live", "fenk.live");
    if (!p) return std::nullopt;
    auto op = strOpt(*p, "op");
    const QString share = str(*p, "share");
    // A tip that gets past this line has a known op and a non-empty share id; later code relies on
    // both.
    if (!op || !ops().contains(*op) || share.isEmpty()) return std::nullopt;
    return LiveTip{*op, share, numOpt(*p, "minutes"), numOpt(*p, "battery")};
}

bool isLiveTip(const Msg& m) {
    return liveTipOf(m).has_value();
}

std::optional<QString> liveTipText(const Msg& m, const Me& me) {
    auto tip = liveTipOf(m);
    if (!tip) return std::nullopt;
    const QString suffix = mine(m, me) ? "Me" : "Other";
    QString name = str(m, "senderNickname");
    if (name.isEmpty()) name = i18n::t("im.serviceText.other");
    // This text has no Me and Other variants, so it is handled before the suffix is used.
    if (tip->op == "end") return i18n::t("live.tip.end");
    if (tip->op == "lowbat")
        return i18n::t("live.tip.lowbat" + suffix, {{"n", tip->battery.value_or(0)}});
    if (tip->op == "invite")
        return i18n::t("live.tip.invite" + suffix,
                       {{"name", name}, {"time", durationText(tip->minutes)}});
    return i18n::t("live.tip." + tip->op + suffix, {{"name", name}});
}

std::optional<QString> liveSummaryOf(const Msg& m, const Me& me) {
    auto tip = liveTipOf(m);
    if (!tip) return std::nullopt;
    if (tip->op == "invite")
        return i18n::t("live.tag") + ' ' +
               i18n::t(mine(m, me) ? "live.summary.inviteMe" : "live.summary.inviteOther");
    return liveTipText(m, me);
}

// Whole hours read as hours and the rest as minutes: 120 gives 2 hours, 90 gives 90 minutes. A
// missing, zero or negative value means no limit.
QString durationText(std::optional<qint64> minutes) {
    if (!minutes || *minutes <= 0) return i18n::t("live.dur.always");
    if (*minutes % 60 == 0) return i18n::t("live.dur.hours", {{"n", *minutes / 60}});
    return i18n::t("live.dur.minutes", {{"n", *minutes}});
}

QString remainingText(std::optional<qint64> until, qint64 now) {
    if (!until) return i18n::t("live.dur.always");
    const qint64 left = *until - now;
    // Rounds up, so 60,001 ms left shows 2 minutes, and the floor of 1 keeps an ended share from
    // showing 0.
    const qint64 m = std::max<qint64>(1, left <= 0 ? 0 : (left + 59'999) / 60'000);
    if (m < 60) return i18n::t("live.left.minutes", {{"n", m}});
    const qint64 h = m / 60, r = m % 60;
    if (r == 0) return i18n::t("live.left.hours", {{"h", h}});
    return i18n::t("live.left.hoursMinutes", {{"h", h}, {"m", r}});
}

QString bannerText(const LiveShare& share, qint64 now) {
    return i18n::t("live.banner", {{"left", remainingText(share.until, now)}});
}

QString agoText(qint64 at, qint64 now) {
    // A time ahead of this clock counts as now. Ages round down: 59,999 ms is still now, and 119
    // minutes is 1 hour.
    const qint64 minutes = std::max<qint64>(0, now - at) / 60'000;
    if (minutes == 0) return i18n::t("live.ago.now");
    if (minutes < 60) return i18n::t("live.ago.minutes", {{"n", minutes}});
    return i18n::t("live.ago.hours", {{"n", minutes / 60}});
}

// Haversine great-circle distance on a sphere, from coordinates in degrees.
double distanceMeters(double lat1, double lng1, double lat2, double lng2) {
    const double rad = M_PI / 180;
    const double p1 = lat1 * rad, p2 = lat2 * rad;
    const double dp = p2 - p1, dl = (lng2 - lng1) * rad;
    const double a =
        std::pow(std::sin(dp / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
    // Rounding can push the root slightly above 1, where asin would give NaN. The factor is the
    // Earth's diameter in metres.
    return std::asin(std::min(1.0, std::sqrt(a))) * 12'742'000;
}

QString distanceText(double m) {
    if (!std::isfinite(m) || m < 0) return {};
    // From 100 m up the value goes to the nearest ten, below that to the nearest metre but at
    // least 1. So 994 shows 990 m, while 996 rounds to 1000 and moves on to kilometres as 1 km.
    const double shown = m >= 100 ? nearest(m / 10) * 10 : std::max(1.0, nearest(m));
    if (shown < 1000) return i18n::t("live.meters", {{"n", qint64(shown)}});
    const double k = m / 1000;
    if (k >= 10) return i18n::t("live.km", {{"n", qint64(nearest(k))}});
    // One decimal below 10 km, dropped when it is zero: 1,250 m gives 13 tenths and 1.3, and 9,950
    // m gives 100 tenths and 10.
    const double tenths = nearest(k * 10);
    const QString n = std::fmod(tenths, 10) == 0 ? QString::number(qint64(tenths / 10))
                                                 : QString::number(tenths / 10, 'f', 1);
    return i18n::t("live.km", {{"n", n}});
}

void setMapPageAddress(const QString& address) {
    mapPage = address;
}

QString osmLink(double lat, double lng) {
    // QString::number writes a decimal point whatever the locale, which the link needs.
    const QString la = QString::number(lat, 'f', 6), ln = QString::number(lng, 'f', 6);
    return mapPage + "/?mlat=" + la + "&mlon=" + ln + "#map=16/" + la + '/' + ln;
}

std::pair<LiveCardKind, QString> liveCardState(const Msg& tipMessage, const Me& me,
                                               const LiveShares& store,
                                               const std::vector<Json>& chatMessages) {
    auto tip = liveTipOf(tipMessage);
    if (!tip) return {LiveCardKind::done, {}};
    const qint64 now = store.now();
    // A share still open in the store outranks any closing tip in the chat.
    if (auto share = store.byId(tip->share); share && share->open(now)) {
        if (share->active(now)) return {LiveCardKind::sharing, i18n::t("live.card.sharing")};
        if (mine(tipMessage, me)) return {LiveCardKind::withdraw, i18n::t("live.card.waiting")};
        return {LiveCardKind::ask, {}};
    }
    QString closing;
    // The last matching tip in list order wins, so the order of chatMessages matters. Invite,
    // accept and lowbat tips leave the result as it was.
    for (const Json& m : chatMessages) {
        auto other = liveTipOf(m);
        if (!other || other->share != tip->share) continue;
        if (other->op == "decline")
            closing = "live.card.declined";
        else if (other->op == "cancel")
            closing = "live.card.cancelled";
        else if (other->op == "stop" || other->op == "end")
            closing = "live.card.ended";
    }
    if (!closing.isEmpty()) return {LiveCardKind::done, i18n::t(closing)};
    // An id absent from a loaded list, or no longer open, is reported as expired; before the first
    // successful load the answer is still unknown.
    if (store.loaded()) return {LiveCardKind::done, i18n::t("live.card.expired")};
    return {LiveCardKind::loading, {}};
}

}  // namespace fenk::live
