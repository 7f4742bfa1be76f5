#pragma once
// Texts and sizes the moments screens show for their records: relative times,
// album day labels, who may see a post, inbox note lines, preview pictures,
// comment heads and the size of a post's only picture. Local time throughout;
// names come in through a name function (normally Moments::nameOf).
#include "im/moments/moment_records.h"

#include <QSizeF>

#include <functional>
#include <optional>
#include <utility>

namespace fenk::moments {

using NameFn = std::function<QString(const QString& userID)>;

// Relative to now (the clock): just now, minutes, hours, yesterday, M/D, Y/M/D.
QString momentTime(const QDateTime& time, const QDateTime& now);
QString momentTime(const QDateTime& time);
// The album's day heading: (large, small).
std::pair<QString, QString> albumDate(const QDateTime& time, const QDateTime& now);
// The same from local dates (for callers that already hold them).
std::pair<QString, QString> albumDate(const QDate& day, const QDate& today);
// The short month part of a day heading ("Dec"), for month 1 to 12.
QString albumMonth(int month);
bool sameDay(const QDateTime& a, const QDateTime& b);
QString rangeLabel(const QString& range);
QString visibilitySummary(const MomentVisibility& visibility, const QList<MomentTag>& tags,
                          const NameFn& nameOf);
// A short list of names: all under five, else four and "n in all".
QString nameList(const QStringList& names);
QString noteSummary(const MomentNote& note);
std::optional<QString> previewImage(const MomentPost& post);
std::pair<QString, std::optional<QString>> commentHead(const MomentComment& comment,
                                                       const NameFn& nameOf);
QSizeF singleMediaSize(const MomentMedia& media, double largestSide);

}  // namespace fenk::moments
