#pragma once
// Where the pair card charts put things: the line chart's points and curve,
// the calendar's cells and year labels, the rings' circles and arcs. Pure
// geometry in the chart box's logical pixels (x right, y down from the
// top-left corner), so the painters and the tests share one source.
#include "im/pair_history/pair_history.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <optional>

namespace fenk::ui::us::charts {

// The line chart: P0 is the anchor without a dot, then one point per mark.
struct LineGeometry {
    double top = 0, base = 0, plot = 0, c = 0;
    double cut = 0;  // widest label or date under a mark
    QList<QPointF> points{};
};
// None when there is nothing to paint (no marks or a box lower than 40).
std::optional<LineGeometry> lineGeometry(QSizeF box, int marks);
// The smooth curve through the points, one cubic segment between neighbours.
QPainterPath lineCurve(const QList<QPointF>& points);

enum class CellTone { outside, milestone, inside };
struct CalendarCell {
    QDate day{};  // first day of the month in the months grid
    QRectF rect{};
    double radius = 0;
    CellTone tone = CellTone::outside;
    double opacity = 1;
};
struct YearLabel {
    QString text{};
    QRectF rect{};  // top-left at the label's top, at most 30 wide
    double fontSize = 0;
};
struct CalendarGeometry {
    bool months = false;
    int columns = 0, rows = 0;
    double cell = 0;
    QList<CalendarCell> cells{};
    QList<YearLabel> labels{};
};
// Pairs longer than this many days are drawn by month.
inline constexpr int kDaysGridLimit = 370;
std::optional<CalendarGeometry> calendarGeometry(QSizeF box, const pair_history::Span& span,
                                                 const QSet<QDate>& milestoneDays);
// The record's span and milestone days taken at now.
std::optional<CalendarGeometry> calendarGeometry(QSizeF box, const api::PairRecord& r, const QDateTime& now);

// One ring: fractions of a full turn, 0 at the top, clockwise.
struct RingInput {
    QColor color{};
    double from = 0, to = 0;
};
struct RingGeometry {
    QPointF centre{};
    double radius = 0, stroke = 0;
    double start = 0;  // radians, screen angle (y down), -pi/2 is the top
    double sweep = 0;  // radians clockwise; 0 leaves only the track
    double opacity = 1;
    bool flatEnds = false;
};
// Ring 0 is the innermost.
QList<RingGeometry> ringsGeometry(QSizeF box, const QList<RingInput>& rings, bool fade);

}  // namespace fenk::ui::us::charts
