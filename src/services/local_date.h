#pragma once
// The local calendar date of an instant, as QDateTime gives it. Converting
// asks the C library for the zone each time (on Linux a stat of the zone
// file), and every painted chat row asks for its own and its neighbours'
// days: the zone's offset is kept per quarter hour for a few seconds.
#include <QDate>

namespace fenk::timeline {

QDate localDate(qint64 ms);

}  // namespace fenk::timeline
