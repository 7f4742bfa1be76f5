#include "ui/moments/album_rows.h"

#include "im/moments/moment_texts.h"
#include "services/i18n.h"

#include <array>

namespace fenk::ui::moments {

namespace {

// The local day of a post, worked out once per day rather than once per post:
// a post whose instant falls inside the last day's bounds is on that day, and
// posts come newest first, so the next day is most often the one before.
// Time-zone conversions are the costly part of a regroup.
class LocalDays {
public:
    QDate dayOf(const QDateTime& time) {
        const qint64 ms = time.toMSecsSinceEpoch();
        if (day_.isValid() && ms >= start_ && ms < end_) return day_;
        if (day_.isValid() && ms < start_) {
            // Only across a plain 24-hour day: a clock change at midnight
            // can make a day's computed start an hour off.
            const qint64 before = startOf(day_.addDays(-1));
            if (ms >= before && start_ - before == 86'400'000) {
                end_ = start_;
                start_ = before;
                day_ = day_.addDays(-1);
                return day_;
            }
        }
        day_ = time.toLocalTime().date();
        start_ = startOf(day_);
        end_ = startOf(day_.addDays(1));
        if (ms < start_ || ms >= end_) start_ = end_ = ms;  // odd zone rules: no shortcut
        return day_;
    }

private:
    // A midnight inside a clock change resolves to the day's real start.
    static qint64 startOf(const QDate& day) { return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(); }

    QDate day_;
    qint64 start_ = 0, end_ = 0;
};

}  // namespace

QList<AlbumRow> albumRows(const QList<fenk::moments::MomentPost>& posts, const QDateTime& now, bool own) {
    QList<AlbumRow> rows;
    const QDate today = now.toLocalTime().date();
    LocalDays days;
    // The own album always offers the camera tile: a user may post any number
    // of moments a day. Today's posts follow it under the same label.
    if (own) {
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
        if (own && ago == 0) {
            rows.append({AlbumRow::day, {}, {}, i, 1});
        } else if (ago == 0 || ago == 1 || !day.isValid()) {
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
