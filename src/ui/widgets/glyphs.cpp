/*
 * Draws the small line icons from code, so they scale to any box and take any colour. paintGlyph
 * does the drawing: GlyphGrid maps 24-unit coordinates into the target box, and each case of the
 * switch strokes or fills its shapes there. glyphIcon uses it to fill a pixmap for a QIcon, and
 * GlyphView to paint a widget, with an optional circle behind the glyph.
 */
#include "ui/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace fenk::ui {
namespace {

// Points of a 24-unit design grid mapped into the box.
struct GlyphGrid {
    QRectF box;
    // In a 48px box at (0, 0), grid point (12, 5) lands on pixel (24, 10).
    QPointF at(qreal x, qreal y) const {
        return {box.left() + x * box.width() / 24, box.top() + y * box.height() / 24};
    }
    // Lengths scale with the width alone, so in a box that is not square pen widths and corner
    // radii ignore the height.
    qreal len(qreal v) const { return v * box.width() / 24; }
    // Maps both corners instead of scaling the size, so edges meet points that at() gives for the
    // same coordinates.
    QRectF rect(qreal x, qreal y, qreal w, qreal h) const {
        return QRectF(at(x, y), at(x + w, y + h));
    }
};

// Leaves the path open; a caller that wants a closed outline repeats the first point at the end.
// drawPath also fills with the current brush, so outline glyphs rely on NoBrush.
void polyline(QPainter& p, const GlyphGrid& g, std::initializer_list<QPointF> pts) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
        const QPointF m = g.at(pt.x(), pt.y());
        if (first)
            path.moveTo(m);
        else
            path.lineTo(m);
        first = false;
    }
    p.drawPath(path);
}

}  // namespace

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color) {
    // The cases change pen and brush freely, because the restore at the end gives the caller's
    // painter state back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const GlyphGrid g{box};
    // The stroke is 2 grid units wide but at least 1.2px, so small glyphs stay visible: a 12px box
    // would give 1px and gets 1.2, a 24px box gives 2.
    QPen pen(color, std::max<qreal>(1.2, g.len(2)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::tick:
    case Glyph::check:
        polyline(p, g, {{4, 12.5}, {9.5, 18}, {20, 7}});
        break;
    case Glyph::doubleTick:
        polyline(p, g, {{1.5, 12.5}, {6.5, 17.5}, {16, 7}});
        // The second tick starts partway down its short stroke, so it reads as lying behind the
        // first.
        polyline(p, g, {{10.5, 16}, {12, 17.5}, {22.5, 7}});
        break;
    case Glyph::error:
        // Without a pen the disc keeps its exact 20 units; an outline would add half the stroke
        // width all round.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(g.rect(2, 2, 20, 20));
        // The mark is white whatever colour was passed in, which fills the disc. The round cap
        // turns the drawPoint below into a dot 2.4 units wide.
        p.setPen(QPen(Qt::white, g.len(2.4), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(g.at(12, 7), g.at(12, 13.5));
        p.drawPoint(g.at(12, 17));
        break;
    case Glyph::pin:
        p.setBrush(color);
        polyline(p, g, {{12, 16}, {12, 22}});
        p.drawPolygon(QPolygonF({g.at(8, 3), g.at(16, 3), g.at(15, 9), g.at(18, 13), g.at(6, 13),
                                 g.at(9, 9)}));
        p.drawLine(g.at(5, 15.5), g.at(19, 15.5));
        break;
    case Glyph::mutedBell: {
        QPainterPath bell;
        bell.moveTo(g.at(5, 17));
        bell.lineTo(g.at(7, 14));
        bell.lineTo(g.at(7, 10));
        bell.cubicTo(g.at(7, 4.5), g.at(17, 4.5), g.at(17, 10));
        bell.lineTo(g.at(17, 14));
        bell.lineTo(g.at(19, 17));
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(g.at(10, 20), g.at(14, 20));
        // The slash runs across the bell from corner to corner and is what marks it as muted.
        p.drawLine(g.at(3, 3), g.at(21, 21));
        break;
    }
    case Glyph::group:
        p.drawEllipse(g.rect(5, 4, 7, 7));
        // drawArc takes sixteenths of a degree, counted anticlockwise from three o'clock, so 0 to
        // 180 * 16 is the upper half of the ellipse. The rectangle reaches y = 25, past the grid,
        // but the drawn half ends at its middle, y = 19.
        p.drawArc(g.rect(2, 13, 13, 12), 0, 180 * 16);
        p.drawEllipse(g.rect(14, 6, 5, 5));
        // Stops at 150 degrees, which leaves the left end of the smaller shoulder open next to the
        // front figure.
        p.drawArc(g.rect(14, 14, 8, 9), 0, 150 * 16);
        break;
    case Glyph::person:
        p.drawEllipse(g.rect(8, 3, 8, 8));
        p.drawArc(g.rect(4, 13, 16, 14), 0, 180 * 16);
        break;
    case Glyph::personAdd:
        p.drawEllipse(g.rect(5, 3, 8, 8));
        p.drawArc(g.rect(1, 13, 16, 14), 0, 180 * 16);
        p.drawLine(g.at(19, 7), g.at(19, 15));
        p.drawLine(g.at(15, 11), g.at(23, 11));
        break;
    case Glyph::loudspeaker:
        p.drawPolygon(QPolygonF({g.at(3, 9), g.at(8, 9), g.at(15, 4), g.at(15, 20), g.at(8, 15),
                                 g.at(3, 15)}));
        // From -60 degrees over a span of 120, the arc bulges to the right, away from the horn.
        p.drawArc(g.rect(14, 8, 6, 8), -60 * 16, 120 * 16);
        break;
    case Glyph::search:
        p.drawEllipse(g.rect(3, 3, 14, 14));
        p.drawLine(g.at(15, 15), g.at(21, 21));
        break;
    case Glyph::folder:
        // The last point repeats the first to close the outline.
        polyline(p, g, {{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}, {3, 6}});
        break;
    case Glyph::chat: {
        QPainterPath b;
        b.addRoundedRect(g.rect(3, 4, 18, 13), g.len(4), g.len(4));
        p.drawPath(b);
        polyline(p, g, {{8, 17}, {6, 21}, {12, 17}});
        break;
    }
    case Glyph::label:
        p.drawPolygon(QPolygonF({g.at(3, 7), g.at(15, 7), g.at(21, 12), g.at(15, 17), g.at(3, 17)}));
        break;
    case Glyph::robot:
        p.drawRoundedRect(g.rect(4, 8, 16, 12), g.len(3), g.len(3));
        p.drawLine(g.at(12, 4), g.at(12, 8));
        // Points are drawn with the round pen, so each eye is a dot as wide as the stroke.
        p.drawPoint(g.at(9, 14));
        p.drawPoint(g.at(15, 14));
        break;
    case Glyph::block:
        p.drawEllipse(g.rect(3, 3, 18, 18));
        p.drawLine(g.at(6, 18), g.at(18, 6));
        break;
    case Glyph::chevron:
        polyline(p, g, {{9, 5}, {16, 12}, {9, 19}});
        break;
    case Glyph::dragHandle:
        for (qreal y : {7.0, 12.0, 17.0}) p.drawLine(g.at(4, y), g.at(20, y));
        break;
    case Glyph::plus:
        p.drawLine(g.at(12, 5), g.at(12, 19));
        p.drawLine(g.at(5, 12), g.at(19, 12));
        break;
    case Glyph::minus:
        p.drawLine(g.at(5, 12), g.at(19, 12));
        break;
    case Glyph::close:
        p.drawLine(g.at(6, 6), g.at(18, 18));
        p.drawLine(g.at(18, 6), g.at(6, 18));
        break;
    case Glyph::trash:
        p.drawLine(g.at(4, 6), g.at(20, 6));
        p.drawLine(g.at(9, 6), g.at(10, 3));
        p.drawLine(g.at(15, 6), g.at(14, 3));
        polyline(p, g, {{6, 6}, {7, 21}, {17, 21}, {18, 6}});
        break;
    case Glyph::scan:
        polyline(p, g, {{3, 8}, {3, 3}, {8, 3}});
        polyline(p, g, {{16, 3}, {21, 3}, {21, 8}});
        polyline(p, g, {{21, 16}, {21, 21}, {16, 21}});
        polyline(p, g, {{8, 21}, {3, 21}, {3, 16}});
        p.drawLine(g.at(6, 12), g.at(18, 12));
        break;
    case Glyph::qr:
        p.drawRect(g.rect(3, 3, 7, 7));
        p.drawRect(g.rect(14, 3, 7, 7));
        p.drawRect(g.rect(3, 14, 7, 7));
        p.drawRect(g.rect(15, 15, 3, 3));
        break;
    case Glyph::link:
        p.drawRoundedRect(g.rect(2, 9, 11, 6), g.len(3), g.len(3));
        p.drawRoundedRect(g.rect(11, 9, 11, 6), g.len(3), g.len(3));
        break;
    case Glyph::globe:
        p.drawEllipse(g.rect(3, 3, 18, 18));
        // The narrow ellipse shares the top and bottom of the circle and serves as a pair of
        // meridians.
        p.drawEllipse(g.rect(8, 3, 8, 18));
        p.drawLine(g.at(3, 12), g.at(21, 12));
        break;
    case Glyph::heart: {
        QPainterPath heart;
        // The halves mirror each other about x = 12: 4.5 and 19.5 both lie 7.5 away. A change on
        // one side needs its counterpart on the other.
        heart.moveTo(g.at(12, 20.5));
        heart.cubicTo(g.at(3, 14), g.at(1.5, 9), g.at(4.5, 6));
        heart.cubicTo(g.at(7.5, 3), g.at(11, 4.5), g.at(12, 7.5));
        heart.cubicTo(g.at(13, 4.5), g.at(16.5, 3), g.at(19.5, 6));
        heart.cubicTo(g.at(22.5, 9), g.at(21, 14), g.at(12, 20.5));
        p.setBrush(color);
        p.drawPath(heart);
        break;
    }
    case Glyph::location: {
        QPainterPath drop;
        drop.moveTo(g.at(12, 22));
        drop.cubicTo(g.at(6, 15), g.at(4.5, 12), g.at(4.5, 9.5));
        drop.cubicTo(g.at(4.5, 5), g.at(8, 2), g.at(12, 2));
        drop.cubicTo(g.at(16, 2), g.at(19.5, 5), g.at(19.5, 9.5));
        drop.cubicTo(g.at(19.5, 12), g.at(18, 15), g.at(12, 22));
        drop.addEllipse(g.rect(9, 6.5, 6, 6));  // a hole: odd-even fill
        drop.setFillRule(Qt::OddEvenFill);
        p.setBrush(color);
        p.drawPath(drop);
        break;
    }
    case Glyph::pen:
        polyline(p, g, {{4, 20}, {5, 15.5}, {16, 4.5}, {19.5, 8}, {8.5, 19}, {4, 20}});
        p.drawLine(g.at(13.5, 7), g.at(17, 10.5));
        break;
    case Glyph::eye: {
        QPainterPath lids;
        lids.moveTo(g.at(2, 12));
        // A quadratic curve reaches only halfway to its control point, so the upper lid peaks at y
        // = 7, not 2, and the lower one at 17. The iris, from 9 to 15, fits between them.
        lids.quadTo(g.at(12, 2), g.at(22, 12));
        lids.quadTo(g.at(12, 22), g.at(2, 12));
        p.drawPath(lids);
        p.drawEllipse(g.rect(9, 9, 6, 6));
        break;
    }
    }
    p.restore();
}

}  // namespace fenk::ui

#include <QPixmap>
#include "ui/theme/theme_controller.h"

namespace fenk::ui {

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
    // Twice the pixels with a device pixel ratio of 2 keeps the icon sharp on dense screens, while
    // drawing still uses logical units: size 20 gives 40x40 pixels and a box of 20.
    QPixmap pix(QSize(size, size) * 2);
    pix.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    paintGlyph(p, glyph, QRectF(0, 0, size, size), color);
    return QIcon(pix);
}

GlyphView::GlyphView(Glyph glyph, int size, QWidget* parent) : QWidget(parent), glyph_(glyph) {
    setFixedSize(size, size);
    // Clicks pass to the widget underneath, so a glyph on a button or row does not swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Sets the glyph colour as well, so a later setColor replaces onCircle. An invalid circle colour
// turns the disc off.
void GlyphView::setCircle(const QColor& circle, const QColor& onCircle) {
    circle_ = circle;
    color_ = onCircle;
    update();
}

void GlyphView::setGlyph(Glyph glyph) {
    glyph_ = glyph;
    update();
}

void GlyphView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = rect();
    if (circle_.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(circle_);
        p.drawEllipse(box);
        // The glyph is inset by 24% on each side: a 50px disc leaves 12px all round and a 26px
        // glyph.
        box = box.adjusted(box.width() * 0.24, box.height() * 0.24, -box.width() * 0.24,
                           -box.height() * 0.24);
    }
    // With no colour set, the muted text colour is looked up at each paint, so a repaint picks up
    // the current theme.
    paintGlyph(p, glyph_, box, color_.isValid() ? color_ : TgX::tg(this).textMuted);
}

}  // namespace fenk::ui

#include "moc_glyphs.cpp"
