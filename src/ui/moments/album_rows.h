#pragma once
// The album's rows from its posts (newest first): day rows of consecutive
// posts of one local day, a year heading before the first day of each earlier
// year, and on the own album a "today" row with the camera tile (today's own
// posts then follow it without a label of their own).
#include "im/moments/moment_records.h"

#include <QList>
#include <QString>

namespace fenk::ui::moments {

struct AlbumRow {
    enum Kind { today, year, day };
    Kind kind = day;
    QString large{}, small{};  // the day's label, or the year's heading
    int first = 0, count = 0;  // the posts of a day row: [first, first + count)
};

QList<AlbumRow> albumRows(const QList<fenk::moments::MomentPost>& posts, const QDateTime& now, bool own);

}  // namespace fenk::ui::moments
