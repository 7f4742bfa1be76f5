#include "ui/moments/album_rows.h"

#include "im/moments/moment_texts.h"
#include "services/i18n.h"

namespace fenk::ui::moments {

QList<AlbumRow> albumRows(const QList<fenk::moments::MomentPost>& posts, const QDateTime& now, bool own) {
    QList<AlbumRow> rows;
    const QDateTime localNow = now.toLocalTime();
    if (own && (posts.isEmpty() || !fenk::moments::sameDay(posts.first().createdAt, localNow))) {
        const auto [large, small] = fenk::moments::albumDate(localNow, localNow);
        rows.append({AlbumRow::today, large, small, 0, 0});
    }
    int year = localNow.date().year();
    QDate runDay;
    for (int i = 0; i < posts.size(); ++i) {
        const QDate day = posts[i].createdAt.toLocalTime().date();
        if (!rows.isEmpty() && rows.last().kind == AlbumRow::day && day == runDay) {
            ++rows.last().count;
            continue;
        }
        if (day.year() != year) {
            rows.append({AlbumRow::year, i18n::t("app.moments.albumPage.year", {{"y", day.year()}}), {}, i, 0});
            year = day.year();
        }
        const auto [large, small] = fenk::moments::albumDate(posts[i].createdAt, localNow);
        rows.append({AlbumRow::day, large, small, i, 1});
        runDay = day;
    }
    return rows;
}

}  // namespace fenk::ui::moments
