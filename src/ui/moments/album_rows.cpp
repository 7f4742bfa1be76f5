#include "ui/moments/album_rows.h"

#include "im/moments/moment_texts.h"
#include "services/i18n.h"

#include <array>

namespace fenk::ui::moments {

namespace {

// The local day of a post, worked out once per day rather than once per post:
// a post whose instant falls inside the last day's bounds is on that day.
// Time-zone conversions are the costly part of a regroup.
class LocalDays {
public:
    QDate dayOf(const QDateTime& time) {
        const qint64 ms = time.toMSecsSinceEpoch();
        if (day_.isValid() && ms >= start_ && ms < end_) return day_;
        day_ = time.toLocalTime().date();
        // A midnight inside a clock change resolves to the day's real start.
        start_ = QDateTime(day_, QTime(0, 0)).toMSecsSinceEpoch();
        end_ = QDateTime(day_.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        if (ms < start_ || ms >= end_) start_ = end_ = ms;  // odd zone rules: no shortcut
        return day_;
    }

private:
    QDate day_;
    qint64 start_ = 0, end_ = 0;
};

}  // namespace

QList<AlbumRow> albumRows(const QList<fenk::moments::MomentPost>& posts, const QDateTime& now, bool own) {
    QList<AlbumRow> rows;
    const QDate today = now.toLocalTime().date();
    LocalDays days;
    if (own && (posts.isEmpty() || days.dayOf(posts.first().createdAt) != today)) {
        const auto [large, small] = fenk::moments::albumDate(today, today);
        rows.append({AlbumRow::today, large, small, 0, 0});
    }
    // The month part of a label is the same text for every day of that month.
    std::array<QString, 13> months;
    int year = today.year();
    QDate runDay;
    for (int i = 0; i < posts.size(); ++i) {
        const QDate day = days.dayOf(posts[i].createdAt);
        if (!rows.isEmpty() && rows.last().kind == AlbumRow::day && day == runDay) {
            ++rows.last().count;
            continue;
        }
        if (day.year() != year) {
            rows.append({AlbumRow::year, i18n::t("app.moments.albumPage.year", {{"y", day.year()}}), {}, i, 0});
            year = day.year();
        }
        const qint64 ago = day.daysTo(today);
        if (ago == 0 || ago == 1 || !day.isValid()) {
            const auto [large, small] = fenk::moments::albumDate(day, today);
            rows.append({AlbumRow::day, large, small, i, 1});
        } else {
            QString& month = months[size_t(day.month())];
            if (month.isEmpty()) month = fenk::moments::albumMonth(day.month());
            rows.append({AlbumRow::day, QString::number(day.day()), month, i, 1});
        }
        runDay = day;
    }
    return rows;
}

}  // namespace fenk::ui::moments
