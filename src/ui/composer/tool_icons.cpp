/*
 * Draws the line icons by name with plain painter calls. paintToolIcon() maps a 24-unit square
 * onto the target box and sets the pen and brush; toolIconShape() then compares the name and
 * strokes the matching shape. The shapes rely on that setup, so a new one needs only coordinates
 * from 0 to 24 and no colour of its own.
 */
#include "ui/composer/tool_icons.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::tool_icons {

namespace {

// Draws in a 24-unit square mapped onto the box.
void toolIconShape(QPainter& p, const QString& n) {
    auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    if (n == "emoji") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. From
        // 200 over 140 degrees the arc ends at 340, which is the lower part of the ellipse, a
        // smile.
        p.drawArc(QRectF(7.5, 8, 9, 8), 200 * 16, 140 * 16);
        // A point has no size of its own; the round-capped pen turns it into a dot as wide as the
        // line.
        p.drawPoint(QPointF(9, 10));
        p.drawPoint(QPointF(15, 10));
    } else if (n == "media") {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        QPainterPath m;
        m.moveTo(5, 17);
        m.lineTo(10, 11);
        m.lineTo(14, 15);
        m.lineTo(16, 13);
        m.lineTo(19, 17);
        p.drawPath(m);
        p.drawEllipse(QPointF(16, 9), 1.5, 1.5);
    } else if (n == "file") {
        QPainterPath f;
        f.moveTo(3, 7);
        f.lineTo(3, 19);
        f.lineTo(21, 19);
        f.lineTo(21, 9);
        f.lineTo(12, 9);
        f.lineTo(10, 6);
        f.lineTo(3, 6);
        f.closeSubpath();
        p.drawPath(f);
    } else if (n == "screenshot") {
        p.drawEllipse(QPointF(7, 17), 3, 3);
        p.drawEllipse(QPointF(17, 17), 3, 3);
        // Each blade runs from one ring to the opposite upper side, so the two cross at x = 12.
        line(9, 15, 18, 4);
        line(15, 15, 6, 4);
    } else if (n == "voice") {
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // The lower half of a circle centred on (12, 12) with radius 6. Its lowest point is (12,
        // 18), where the stem begins.
        p.drawArc(QRectF(6, 6, 12, 12), 180 * 16, 180 * 16);
        line(12, 18, 12, 21);
    } else if (n == "schedule") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        line(12, 12, 12, 7);
        line(12, 12, 16, 14);
    } else if (n == "translate") {
        p.save();
        // The font size is in icon units as well, because the painter is already scaled, so the
        // text grows and shrinks with the box.
        p.setFont(uiFont(11, 600));
        p.drawText(QRectF(1, 2, 22, 20), Qt::AlignCenter, QStringLiteral("文A"));
        p.restore();
    } else if (n == "camera") {
        p.drawRoundedRect(QRectF(3, 7, 18, 12), 2, 2);
        p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
        line(9, 7, 10, 4.5);
        line(10, 4.5, 14, 4.5);
        line(14, 4.5, 15, 7);
    } else if (n == "location") {
        QPainterPath pin;
        pin.moveTo(12, 21);
        // Two mirrored-looking curves form the outline: up the left side from the tip to the top,
        // then down the right side back to the tip.
        pin.cubicTo(4, 13, 5, 3, 12, 3);
        pin.cubicTo(19, 3, 20, 13, 12, 21);
        p.drawPath(pin);
        p.drawEllipse(QPointF(12, 10), 2.5, 2.5);
    } else if (n == "contact") {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawEllipse(QPointF(9, 11), 2.2, 2.2);
        p.drawArc(QRectF(5.5, 14, 7, 5), 0, 180 * 16);
        line(14, 10, 18, 10);
        line(14, 14, 18, 14);
    } else if (n == "article") {
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        for (qreal y : {8.0, 12.0, 16.0}) line(8, y, 16, y);
    } else if (n == "favorite") {
        QPolygonF star;
        // Ten corners 36 degrees apart, alternating between radius 9 for the tips and 4 for the
        // notches. The start at -90 degrees points up because y grows downwards: corner 0 is (12,
        // 3.5) and corner 1 about (14.4, 9.3).
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4 : 9;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        p.drawPolygon(star);
    } else if (n == "once") {
        p.drawPolygon(QPolygonF({QPointF(13, 2), QPointF(5, 14), QPointF(11, 14), QPointF(10, 22),
                                 QPointF(19, 9), QPointF(13, 9)}));
    } else if (n == "more") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        line(12, 8, 12, 16);
        line(8, 12, 16, 12);
    } else if (n == "commands") {
        for (qreal y : {7.0, 12.0, 17.0}) line(5, y, 19, y);
    } else if (n == "edit") {
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(5, 15);
        pen.lineTo(16, 4);
        pen.lineTo(20, 8);
        pen.lineTo(9, 19);
        pen.closeSubpath();
        p.drawPath(pen);
    } else if (n == "reply") {
        QPainterPath r;
        r.moveTo(10, 5);
        r.lineTo(4, 11);
        r.lineTo(10, 17);
        p.drawPath(r);
        QPainterPath tail;
        tail.moveTo(4, 11);
        tail.lineTo(14, 11);
        tail.cubicTo(18, 11, 20, 14, 20, 19);
        p.drawPath(tail);
    } else if (n == "close") {
        line(7, 7, 17, 17);
        line(17, 7, 7, 17);
    } else if (n == "keyboard") {
        p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        for (qreal x : {7.0, 10.0, 13.0, 16.0}) p.drawPoint(QPointF(x, 10));
        line(8, 14, 16, 14);
    } else if (n == "voiceCall") {
        QPainterPath ph;
        ph.moveTo(6, 4);
        ph.lineTo(9, 4);
        ph.lineTo(10, 9);
        ph.lineTo(8, 10);
        ph.cubicTo(9, 13, 11, 15, 14, 16);
        ph.lineTo(15, 14);
        ph.lineTo(20, 15);
        ph.lineTo(20, 18);
        // Ends on the starting point, so the outline closes without closeSubpath().
        ph.cubicTo(12, 20, 4, 12, 6, 4);
        p.drawPath(ph);
    } else if (n == "videoCall") {
        p.drawRoundedRect(QRectF(3, 7, 12, 10), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(15, 11), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(15, 13)}));
    } else if (n == "chevronDown") {
        QPainterPath c;
        c.moveTo(7, 10);
        c.lineTo(12, 15);
        c.lineTo(17, 10);
        p.drawPath(c);
    } else if (n == "arrowUp" || n == "arrowDown") {
        // Both arrows share the shaft; the head is mirrored about y = 12, so a tip at 5 with wings
        // at 10 becomes a tip at 19 with wings at 14.
        const bool up = n == "arrowUp";
        line(12, 5, 12, 19);
        QPainterPath h;
        h.moveTo(7, up ? 10 : 14);
        h.lineTo(12, up ? 5 : 19);
        h.lineTo(17, up ? 10 : 14);
        p.drawPath(h);
    } else {
        p.drawEllipse(QPointF(12, 12), 8, 8);
    }
}

}  // namespace

void paintToolIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // The shorter side sets the scale, which keeps the proportions. The drawing starts at the top
    // left, so a box that is not square has its spare room at the right or bottom.
    const qreal s = std::min(box.width(), box.height()) / 24.0;
    p.scale(s, s);
    // The pen width scales too: 1.7 units come to about 1.6 px in a 22 px box and 1.1 px in a 16
    // px box.
    p.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The caller's brush may still be set, as after ToolButton paints its hover highlight, and
    // would fill the closed shapes.
    p.setBrush(Qt::NoBrush);
    toolIconShape(p, name);
    p.restore();
}

}  // namespace fenk::ui::tool_icons
