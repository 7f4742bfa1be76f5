/*
 * Draws the charts from the positions worked out in chart_geometry and the colours of a palette.
 * The line, calendar and ring painters get their geometry first and leave the painter untouched
 * when there is none; otherwise they save its state, draw from back to front and restore it. The
 * year rings build on the plain ring painter and add text in the middle and below. Text goes
 * through paintCardText, which leaves its font and pen set on the painter.
 */
#include "ui/us/charts/chart_painters.h"

#include "services/i18n.h"

#include <QFontMetricsF>
#include <QLinearGradient>

#include <cmath>
#include <numbers>

namespace fenk::ui::us::charts {

namespace {

// Scales the colour's own alpha instead of replacing it, so a translucent colour stays
// proportionally translucent.
QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Sizes are logical pixels, whatever the device's resolution.
QFont sized(const QPainter& p, const QFont& base, double size, int weight) {
    QFont f = base;
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    // A point is 1/72 inch, so 11 pixels at 96 dpi become 8.25 points. Points are used because
    // they can be fractional, while QFont's pixel size is a whole number. A device that reports no
    // resolution counts as 96 dpi.
    f.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 96));
    f.setWeight(QFont::Weight(weight));
    return f;
}

void disc(QPainter& p, QPointF c, double r, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

// The stroke is centred on r, so half of the width falls outside the radius.
void ring(QPainter& p, QPointF c, double r, const QColor& color, double width) {
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
}

}  // namespace

// The list holds milestone types. The line chart does not ask for its last mark, which has a dot
// style of its own.
bool bigDotMark(const QString& type) {
    static const QStringList big{"start", "kind", "anniv", "years", "end", "today"};
    return big.contains(type);
}

void paintCardText(QPainter& p, const QString& text, const QFont& font, const QColor& color, QPointF pos,
                   double maxWidth, bool center) {
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, maxWidth);
    // Measured after eliding, so that shortened text is centred by what is really drawn.
    const double width = fm.horizontalAdvance(shown);
    const double left = center ? pos.x() - width / 2 : pos.x();
    p.setFont(font);
    p.setPen(color);
    // drawText places the baseline, so the ascent is added to make pos.y() the top of the line.
    p.drawText(QPointF(left, pos.y() + fm.ascent()), shown);
}

void paintLineChart(QPainter& p, QSizeF box, const QList<pair_history::PairMilestone>& marks,
                    const CardPalette& palette, bool ended, const QFont& base) {
    // No geometry also covers an empty mark list, so front(), back() and the indexing below have
    // points to work on.
    const auto g = lineGeometry(box, int(marks.size()));
    if (!g) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF first = g->points.front(), last = g->points.back();
    const QPainterPath curve = lineCurve(g->points);

    QPainterPath area = curve;
    area.lineTo(last.x(), g->base + 6);
    area.lineTo(first.x(), g->base + 6);
    area.closeSubpath();
    QLinearGradient fill(0, g->top, 0, g->base + 6);
    fill.setColorAt(0, withAlpha(palette.accent, 0.16));
    fill.setColorAt(1, withAlpha(palette.accent, 0));
    p.fillPath(area, fill);

    // This gradient follows the straight line from first to last point, so the stroke strengthens
    // with time and is solid at the newest mark.
    QLinearGradient along(first, last);
    along.setColorAt(0, withAlpha(palette.accent, 0.45));
    along.setColorAt(1, palette.accent);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(along), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);

    const QFont labelFont = sized(p, base, 11, QFont::DemiBold), dateFont = sized(p, base, 8.5, QFont::Normal);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        // Point 0 is the anchor without a mark, hence the shift by one.
        const QPointF at = g->points[i + 1];
        p.setPen(QPen(withAlpha(palette.accent, 0.14), 1));
        // The guide starts 7 pixels below the dot's centre and stops 4 pixels above the label's
        // top.
        p.drawLine(QPointF(at.x(), at.y() + 7), QPointF(at.x(), g->base + 8));
        if (i == marks.size() - 1) {
            // The paper disc hides the curve inside the hollow dot. The ring then covers radii 4.5
            // to 7.5, and takes the stronger colour when the pair has ended.
            disc(p, at, 7, palette.paper);
            ring(p, at, 6, ended ? palette.strong : palette.accent, 3);
        } else if (bigDotMark(marks[i].type)) {
            disc(p, at, 5.5, palette.accent);
        } else {
            disc(p, at, 4.5, palette.paper);
            ring(p, at, 4.5, palette.accent, 2.5);
        }
        paintCardText(p, pair_history::cardMarkLabel(marks[i]), labelFont, palette.ink, {at.x(), g->base + 12}, g->cut);
        paintCardText(p, pair_history::cardDate(marks[i].date), dateFont, palette.faint, {at.x(), g->base + 28}, g->cut);
    }
    p.restore();
}

void paintCalendar(QPainter& p, QSizeF box, const api::PairRecord& r, const QDateTime& now,
                   const CardPalette& palette, const QFont& base) {
    const auto g = calendarGeometry(box, r, now);
    if (!g) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the cells would be outlined. paintCardText sets a pen again, so the cells must
    // all be drawn before the year labels.
    p.setPen(Qt::NoPen);
    for (const auto& c : g->cells) {
        // Milestone cells take the strong colour at full strength and do not use the cell's
        // opacity.
        const QColor color = c.tone == CellTone::outside     ? withAlpha(palette.track, c.opacity)
                             : c.tone == CellTone::milestone ? palette.strong
                                                             : withAlpha(palette.accent, c.opacity);
        p.setBrush(color);
        p.drawRoundedRect(c.rect, c.radius, c.radius);
    }
    for (const auto& l : g->labels)
        paintCardText(p, l.text, sized(p, base, l.fontSize, QFont::Normal), palette.muted, l.rect.topLeft(),
                      l.rect.width(), false);
    p.restore();
}

void paintRings(QPainter& p, QSizeF box, const QList<RingInput>& rings, const CardPalette& palette, bool fade) {
    const auto geometry = ringsGeometry(box, rings, fade);
    if (geometry.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The geometry has one entry per input ring in the same order, so an index fits both lists.
    for (qsizetype i = 0; i < geometry.size(); ++i) {
        const auto& g = geometry[i];
        p.setPen(QPen(palette.track, g.stroke));
        p.drawEllipse(g.centre, g.radius, g.radius);
        if (g.sweep <= 0) continue;
        // Qt counts degrees anticlockwise with y up; the geometry turns clockwise on screen.
        const QRectF bounds(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
        QPainterPath arc;
        // The sign flips convert between the two directions: a start of -pi/2 becomes 90 degrees,
        // Qt's top, and a quarter turn becomes -90, ending on the right. Moving to the start first
        // keeps arcTo from adding a line from the path's origin.
        arc.arcMoveTo(bounds, -g.start * 180 / std::numbers::pi);
        arc.arcTo(bounds, -g.start * 180 / std::numbers::pi, -g.sweep * 180 / std::numbers::pi);
        p.setPen(QPen(withAlpha(rings[i].color, g.opacity), g.stroke, Qt::SolidLine,
                      g.flatEnds ? Qt::FlatCap : Qt::RoundCap));
        p.drawPath(arc);
    }
    p.restore();
}

void paintYearRings(QPainter& p, QSizeF box, const api::PairRecord& r, const QDateTime& now,
                    const CardPalette& palette, const QFont& base) {
    const auto arcs = pair_history::yearArcs(r, now);
    // The square leaves 22 pixels below it for the line of years: a box 222 high gives rings of up
    // to 200.
    const double side = std::min(box.width(), box.height() - 22);
    if (side <= 0) return;
    const double left = (box.width() - side) / 2;
    QList<RingInput> rings;
    for (const auto& a : arcs) rings << RingInput{palette.accent, a.from, a.to};
    p.save();
    // Rings and centre text use the square's own coordinates from here until restore().
    p.translate(left, 0);
    paintRings(p, {side, side}, rings, palette, true);
    const QFont days = sized(p, base, 0.17 * side, QFont::ExtraBold);
    const QFont unit = sized(p, base, std::max(0.06 * side, 6.0), QFont::Normal);
    const double daysHeight = QFontMetricsF(days).height(), unitHeight = QFontMetricsF(unit).height();
    // The number and its unit are centred as one block: heights of 40 and 15 in a side of 200
    // start at 72.5.
    const double top = (side - daysHeight - unitHeight) / 2;
    paintCardText(p, QString::number(r.days), days, palette.accent, {side / 2, top}, side);
    paintCardText(p, i18n::t("pairsHist.card.days", {{"n", r.days}}), unit, palette.muted, {side / 2, top + daysHeight}, side);
    p.restore();
    // Without arcs paintRings draws nothing, but the day count is still shown; only the years are
    // left out.
    if (arcs.isEmpty()) return;
    const QString years = arcs.size() == 1
                              ? QString::number(arcs.front().year)
                              : QString::number(arcs.front().year) + " – " + QString::number(arcs.back().year);
    // Drawn after restore(), so x is measured across the whole box again.
    paintCardText(p, years, sized(p, base, 9, QFont::Normal), palette.faint, {box.width() / 2, side + 6}, box.width());
}

}  // namespace fenk::ui::us::charts
