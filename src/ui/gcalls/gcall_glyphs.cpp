/*
 * Draws the call icons as strokes in a 24-unit square, so one set of coordinates serves all sizes.
 * paintCallGlyph maps that square onto the caller's box, draws one glyph and restores the painter;
 * callGlyphIcon runs the same code on a pixmap to get a QIcon. New shapes belong in the switch, in
 * 24-unit coordinates.
 */
#include "ui/gcalls/gcall_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace fenk::ui::gcalls {
namespace {

// A handset lying on its back, in a 24-unit box.
QPainterPath handsetPath() {
    // The outline is symmetric about the diagonal x + y = 24: each point (x, y) has a partner (24
    // - y, 24 - x), such as (6.6, 3.5) and (20.5, 17.4). Moving one point means moving its partner
    // too, or the two ends differ.
    QPainterPath path;
    path.moveTo(6.6, 3.5);
    path.cubicTo(5.2, 3.5, 3.5, 4.6, 3.5, 6.4);
    path.cubicTo(3.5, 13.9, 10.1, 20.5, 17.6, 20.5);
    path.cubicTo(19.4, 20.5, 20.5, 18.8, 20.5, 17.4);
    path.lineTo(20.5, 15.6);
    path.lineTo(16.2, 14.2);
    path.lineTo(14.2, 16.2);
    path.cubicTo(11.3, 14.8, 9.2, 12.7, 7.8, 9.8);
    path.lineTo(9.8, 7.8);
    path.lineTo(8.4, 3.5);
    path.closeSubpath();
    return path;
}

void slash(QPainter& p) {
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
}

}  // namespace

void paintCallGlyph(QPainter& p, CallGlyph glyph, const QRectF& box, const QColor& color) {
    const qreal side = std::min(box.width(), box.height());
    // An empty box leaves before save(), so save and restore stay paired and the scale is never
    // zero.
    if (side <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Translation comes before scaling, so the offset is in the caller's units: a 40 by 20 box
    // gives a side of 20, starting 10 to the right of the box's left edge.
    p.translate(box.center() - QPointF(side / 2, side / 2));
    p.scale(side / 24.0, side / 24.0);
    // The pen is scaled with the shape: 1.9 wide at size 24, about 1.6 at size 20.
    QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case CallGlyph::handset:
        p.drawPath(handsetPath());
        break;
    case CallGlyph::hangup:
        // The handset turned down.
        p.translate(12, 13);
        // Painter transforms act on points in reverse order of the calls: the handset's centre
        // (12, 12) goes to the origin, turns there by 135 degrees clockwise and lands at (12, 13),
        // one unit low.
        p.rotate(135);
        p.translate(-12, -12);
        p.setBrush(color);
        p.drawPath(handsetPath());
        break;
    case CallGlyph::camera:
    case CallGlyph::cameraOff:
        p.drawRoundedRect(QRectF(2.5, 6.5, 13, 11), 2.5, 2.5);
        p.drawPolygon(QPolygonF({QPointF(15.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(15.5, 13.5)}));
        if (glyph == CallGlyph::cameraOff) slash(p);
        break;
    case CallGlyph::mic:
    case CallGlyph::micOff:
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so this runs
        // from 200 to 340 degrees, the cup under the microphone.
        p.drawArc(QRectF(5.5, 6.5, 13, 11), 200 * 16, 140 * 16);
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        p.drawLine(QPointF(9, 21), QPointF(15, 21));
        if (glyph == CallGlyph::micOff) slash(p);
        break;
    case CallGlyph::screen:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 12), 2, 2);
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
        p.drawLine(QPointF(12, 13.5), QPointF(12, 8));
        p.drawLine(QPointF(9.5, 10.5), QPointF(12, 8));
        p.drawLine(QPointF(14.5, 10.5), QPointF(12, 8));
        break;
    case CallGlyph::group:
        p.drawEllipse(QPointF(9, 8.5), 3.5, 3.5);
        p.drawArc(QRectF(2.5, 14, 13, 12), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 9.5), 2.8, 2.8);
        p.drawArc(QRectF(13, 15, 9, 9), 0, 150 * 16);
        break;
    case CallGlyph::reconnect:
        // The two arcs cover 30 to 190 and 210 to 370 degrees, leaving two 20 degree gaps where
        // the arrowheads sit.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 160 * 16);
        p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 160 * 16);
        p.drawLine(QPointF(18.9, 8), QPointF(19.5, 3.8));
        p.drawLine(QPointF(18.9, 8), QPointF(15, 7.6));
        p.drawLine(QPointF(5.1, 16), QPointF(4.5, 20.2));
        p.drawLine(QPointF(5.1, 16), QPointF(9, 16.4));
        break;
    case CallGlyph::minimize:
        p.drawLine(QPointF(6, 9), QPointF(12, 15));
        p.drawLine(QPointF(12, 15), QPointF(18, 9));
        break;
    }
    p.restore();
}

QIcon callGlyphIcon(CallGlyph glyph, const QColor& color, int size) {
    // Twice the pixels at a device ratio of 2: size 20 gives a 40 by 40 pixmap that is still
    // painted in 0 to 20 coordinates, and stays sharp on dense screens.
    QPixmap pix(size * 2, size * 2);
    pix.setDevicePixelRatio(2);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    paintCallGlyph(p, glyph, QRectF(0, 0, size, size), color);
    // Painting has to end before the pixmap is handed on to the icon.
    p.end();
    return QIcon(pix);
}

}  // namespace fenk::ui::gcalls
