/*
 * Turns a note's timestamp and text into short labels for a list row.
 */
#include "ui/notebook/notes_list_rules.h"

#include "services/i18n.h"

namespace fenk::ui::notebook {

using i18n::t;

QString noteTime(qint64 ms, const QDateTime& now) {
    if (ms < 1) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QDate today = now.toLocalTime().date();
    // Counts calendar days, not 24-hour spans: at 00:10 a note from 23:50 is 20 minutes old but
    // gives 1, so it reads as yesterday; a later date gives a negative count.
    const qint64 days = at.date().daysTo(today);
    if (days < 1) return at.toString(QStringLiteral("HH:mm"));
    if (days == 1) return t("im.timeline.yesterday");
    if (days <= 6) return t(QStringLiteral("app.chatsTab.weekday%1").arg(at.date().dayOfWeek()));
    const QVariantMap md{{"y", at.date().year()}, {"m", at.date().month()}, {"d", at.date().day()}};
    if (at.date().year() == today.year()) return t("im.timeline.monthDay", md);
    return t("im.timeline.fullDate", md);
}

QString notePreviewLine(const QString& text) { return text.simplified(); }

}  // namespace fenk::ui::notebook
