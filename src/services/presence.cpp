/*
 * Picks the text for a user's presence from the online flag and the local calendar day of the last
 * visit.
 */
#include "services/presence.h"

#include <QDateTime>

#include "services/i18n.h"

namespace fenk::presence {

QString presenceLabel(bool online, qint64 lastSeenMs, qint64 nowMs, bool hidden) {
    // Hidden comes first, so it also covers a user who is online.
    if (hidden) return i18n::t("util.presence.recent");
    if (online) return i18n::t("util.presence.online");
    if (lastSeenMs <= 0) return i18n::t("util.presence.recent");
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    // A last visit later than nowMs is taken as now and so reads as today.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::min(lastSeenMs, nowMs));
    const QString hm = t.toString("HH:mm");
    const QDate day = t.date();
    if (day == now.date()) return i18n::t("app.util.presence.lastSeenToday", {{"hm", hm}});
    // Days are calendar days: seen at 23:59 and viewed at 00:05 is yesterday, not today.
    if (day == now.date().addDays(-1))
        return i18n::t("app.util.presence.lastSeenYesterday", {{"hm", hm}});
    if (day.year() == now.date().year())
        return i18n::t("app.util.presence.lastSeenMd",
                       {{"m", day.month()}, {"d", day.day()}, {"hm", hm}});
    return i18n::t("app.util.presence.lastSeenYmd",
                   {{"y", day.year()}, {"m", day.month()}, {"d", day.day()}});
}

bool shownFor(const QString& userID) {
    return !userID.isEmpty() && userID != "fenknotice";
}

}  // namespace fenk::presence
