/*
 * Computes chart positions from a box size and the pair's data, keeping no state between calls.
 * The line chart takes two steps, points first and then a curve through them. The calendar checks
 * its span once, then lays it out by day or by month depending on its length. The rings share the
 * outer half of the usable radius, whatever their number.
 */
#include "ui/us/charts/chart_geometry.h"

#include "im/couple/couple.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fenk::ui::us::charts {

// Fractions of the plot run downwards, so a smaller one is higher. For a 300 by 200 box with 4
// marks, top is 28, base 152 and plot 124; the marks stand at x 94, 158, 222 and 286 with
// fractions 0.72, 0.38, 0.32 and 0.05.
std::optional<LineGeometry> lineGeometry(QSizeF box, int marks) {
    const double w = box.width(), h = box.height();
    if (marks <= 0 || h < 40) return std::nullopt;
    LineGeometry g;
    g.top = std::min(0.14 * h, 30.0);
    // The 48 pixels under the base hold the label and date lines that paintLineChart puts there.
    g.base = h - 48;
    // In low boxes the base rises above the top (h = 40 gives -8 and 5.6), so the plot height is
    // held at 20 or more.
    g.plot = std::max(g.base - g.top, 20.0);
    g.c = w - 44;
    g.cut = std::max(g.c / marks + 8, 44.0);
    g.points << QPointF(6, g.top + 0.92 * g.plot);
    for (int i = 1; i <= marks; ++i) {
        const double x = marks == 1 ? w - 14 : 30 + i * g.c / marks;
        double f = 0.85 - 0.8 * i / marks;
        // A small zigzag on the way up; the last mark sits on the line's end.
        if (i != marks) f += (i % 2 == 1) ? 0.07 : -0.07;
        // With more than 40 marks the zigzag can push the last mark but one below 0.
        f = std::clamp(f, 0.0, 1.0);
        g.points << QPointF(x, g.top + f * g.plot);
    }
    return g;
}

// An empty list gives an empty path and a single point only a start position.
QPainterPath lineCurve(const QList<QPointF>& p) {
    QPainterPath path;
    if (p.isEmpty()) return path;
    path.moveTo(p.front());
    const qsizetype last = p.size() - 1;
    for (qsizetype k = 0; k < last; ++k) {
        const QPointF before = p[std::max<qsizetype>(k - 1, 0)];
        const QPointF after = p[std::min(k + 2, last)];
        // Both segments meeting at a point take their direction from its two neighbours, so the
        // curve has no corner there. At the ends the missing neighbour is replaced by the end
        // point itself.
        path.cubicTo(p[k] + (p[k + 1] - before) / 6, p[k + 1] - (after - p[k]) / 6, p[k + 1]);
    }
    return path;
}

namespace {

// The inset is a share of the cell taken on each side: a cell of 20 with 0.09 leaves a square of
// 16.4.
QRectF insetCell(double x, double y, double cell, double inset) {
    const double side = cell - 2 * inset * cell;
    return QRectF(x + inset * cell, y + inset * cell, side, side);
}

CalendarGeometry daysGrid(QSizeF box, const pair_history::Span& span, const QSet<QDate>& marks, int d) {
    CalendarGeometry g;
    // Columns are weeks starting on Monday, so a span that begins on a Wednesday starts two days
    // early; those two cells are toned outside.
    const QDate monday = span.from.addDays(1 - span.from.dayOfWeek());
    const int weeks = int(monday.daysTo(span.to) / 7) + 1;
    g.columns = weeks;
    g.rows = 7;
    // Counting at least 8 weeks keeps a short span from getting oversized cells; the real columns
    // are then centred.
    g.cell = std::min(box.width() / std::max(weeks, 8), box.height() / 7);
    const double x0 = (box.width() - weeks * g.cell) / 2, y0 = (box.height() - 7 * g.cell) / 2;
    for (int col = 0; col < weeks; ++col) {
        for (int row = 0; row < 7; ++row) {
            CalendarCell c;
            c.day = monday.addDays(col * 7 + row);
            c.rect = insetCell(x0 + col * g.cell, y0 + row * g.cell, g.cell, 0.09);
            c.radius = 0.22 * c.rect.width();
            if (c.day < span.from || c.day > span.to) {
                c.tone = CellTone::outside;
                c.opacity = 0.6;
            } else if (marks.contains(c.day)) {
                c.tone = CellTone::milestone;
            } else {
                c.tone = CellTone::inside;
                // Opacity grows from 0.28 on the first day to 0.78 on the last. The lower bound of
                // 1 avoids dividing by zero when the span is a single day.
                c.opacity = 0.28 + 0.5 * double(span.from.daysTo(c.day)) / std::max(1, d);
            }
            g.cells << c;
        }
    }
    return g;
}

CalendarGeometry monthsGrid(QSizeF box, const pair_history::Span& span, const QSet<QDate>& marks) {
    constexpr double kLabels = 34;
    CalendarGeometry g;
    g.months = true;
    g.columns = 12;
    g.rows = span.to.year() - span.from.year() + 1;
    g.cell = std::min((box.width() - kLabels) / 12, box.height() / g.rows);
    const double y0 = (box.height() - g.rows * g.cell) / 2;
    const double x0 = (box.width() - (kLabels + 12 * g.cell)) / 2;
    const double fontSize = std::min(0.62 * g.cell, 10.0);
    for (int row = 0; row < g.rows; ++row) {
        const int year = span.from.year() + row;
        const double top = y0 + row * g.cell;
        // Rows lower than 9 pixels are too tight for a label each, so just the first and last
        // years keep theirs.
        if (g.cell >= 9 || row == 0 || row == g.rows - 1)
            g.labels << YearLabel{QString::number(year),
                                  QRectF(x0, top + g.cell / 2 - 0.72 * fontSize, 30, fontSize * 1.5), fontSize};
        for (int month = 1; month <= 12; ++month) {
            CalendarCell c;
            c.day = QDate(year, month, 1);
            c.rect = insetCell(x0 + kLabels + (month - 1) * g.cell, top, g.cell, 0.08);
            c.radius = 0.22 * c.rect.width();
            const QDate first = std::max(c.day, span.from);
            const QDate last = std::min(c.day.addDays(c.day.daysInMonth() - 1), span.to);
            // Both ends count. A span starting on 20 April and running past the month covers 11 of
            // 30 days, which gives an opacity of about 0.43.
            const qint64 covered = first <= last ? first.daysTo(last) + 1 : 0;
            bool holdsMark = false;
            for (const QDate& m : marks) holdsMark = holdsMark || (m.year() == year && m.month() == month);
            // Coverage is tested before marks, so a mark in a month wholly outside the span does
            // not colour it.
            if (covered == 0) {
                c.tone = CellTone::outside;
                c.opacity = 0.6;
            } else if (holdsMark) {
                c.tone = CellTone::milestone;
            } else {
                c.tone = CellTone::inside;
                c.opacity = 0.25 + 0.5 * double(covered) / c.day.daysInMonth();
            }
            g.cells << c;
        }
    }
    return g;
}

}  // namespace

std::optional<CalendarGeometry> calendarGeometry(QSizeF box, const pair_history::Span& span,
                                                 const QSet<QDate>& milestoneDays) {
    if (box.height() < 30 || !span.from.isValid() || !span.to.isValid() || span.to < span.from) return std::nullopt;
    const int d = int(span.from.daysTo(span.to));
    // A difference of 370 days still goes by day and needs at most 54 week columns; 371 goes by
    // month.
    if (d > kDaysGridLimit) return monthsGrid(box, span, milestoneDays);
    return daysGrid(box, span, milestoneDays, d);
}

std::optional<CalendarGeometry> calendarGeometry(QSizeF box, const api::PairRecord& r, const QDateTime& now) {
    const auto span = pair_history::pairSpan(r, now);
    if (!span) return std::nullopt;
    // The set merges milestones that share a day, and dates that do not parse are left out.
    QSet<QDate> days;
    for (const auto& m : pair_history::milestonesOf(r))
        if (const auto day = couple::parseDay(m.date)) days.insert(*day);
    return calendarGeometry(box, *span, days);
}

QList<RingGeometry> ringsGeometry(QSizeF box, const QList<RingInput>& rings, bool fade) {
    QList<RingGeometry> out;
    const auto n = rings.size();
    if (n == 0) return out;
    constexpr double kTurn = 2 * std::numbers::pi;
    const double side = std::min(box.width(), box.height());
    // With a side of 108 and two rings, the usable radius is 50, the hole 25 and the step 12.5,
    // giving radii 31.25 and 43.75 and a stroke of 8.25.
    const double hole = (side / 2 - 4) * 0.5;
    const double step = (side / 2 - 4 - hole) / double(n);
    const double stroke = std::clamp(0.66 * step, 2.0, 16.0);
    for (qsizetype i = 0; i < n; ++i) {
        RingGeometry g;
        g.centre = QPointF(box.width() / 2, box.height() / 2);
        g.radius = hole + (double(i) + 0.5) * step;
        g.stroke = stroke;
        g.start = rings[i].from * kTurn - std::numbers::pi / 2;
        const double sweep = std::clamp(rings[i].to - rings[i].from, 0.0, 1.0) * kTurn;
        if (sweep > 0) {
            // A tiny share is widened to 0.02 radians so that it still shows, while a zero share
            // keeps the default sweep and leaves the track bare.
            g.sweep = std::max(sweep, 0.02);
            // Round caps would overlap where a nearly full circle meets itself, so it gets flat
            // ends.
            g.flatEnds = sweep >= kTurn - 0.01;
            // Fading runs from 0.45 on the innermost ring to 1 on the outermost; the test for n
            // also avoids a division by zero with one ring.
            g.opacity = fade && n > 1 ? 0.45 + 0.55 * double(i) / double(n - 1) : 1.0;
        }
        out << g;
    }
    return out;
}

}  // namespace fenk::ui::us::charts
