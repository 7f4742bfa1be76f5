#pragma once
// Small rules of the notebook's lists: the relative time label and the
// one-line preview.
#include <QDateTime>
#include <QString>

namespace fenk::ui::notebook {

// "" below 1; "HH:mm" today (or later), yesterday, a weekday within a week,
// month and day within the year, else the full date.
QString noteTime(qint64 ms, const QDateTime& now);
// Runs of white space as one blank, trimmed.
QString notePreviewLine(const QString& text);

}  // namespace fenk::ui::notebook
