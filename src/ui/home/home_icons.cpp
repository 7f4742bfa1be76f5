/*
 * Turns an icon name into strokes and shapes on a 24 by 24 grid and scales that grid to whatever
 * box the caller gives. The helpers build reusable outlines, and paint() sets up one pen and
 * brush, then draws the outline with its extra lines or arcs. The tabs' icons can be filled, while
 * most header actions clear the brush and stay outlined. forTab() links a tab's number to its
 * icon.
 */
#include "ui/home/home_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::home_icons {
namespace {

// Paths on a 24 x 24 grid.
QPainterPath chatBubble() {
    QPainterPath p;
    p.addRoundedRect(QRectF(3, 4, 18, 13), 5, 5);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(6, 21);
    tail.lineTo(12, 16.5);
    tail.closeSubpath();
    // Uniting the two shapes removes the edge between bubble and tail, which would otherwise show
    // as a line in the outlined form.
    return p.united(tail);
}

QPainterPath person(double cx, double top, double scale) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, top + 4 * scale), 3.6 * scale, 3.6 * scale);
    QPainterPath body;
    body.moveTo(cx - 7 * scale, top + 17 * scale);
    body.cubicTo(cx - 7 * scale, top + 10 * scale, cx + 7 * scale, top + 10 * scale,
                 cx + 7 * scale, top + 17 * scale);
    body.closeSubpath();
    return p.united(body);
}

QPainterPath heart() {
    QPainterPath p;
    // Starts and ends at the lower tip; the curves mirror each other about x = 12.
    p.moveTo(12, 20);
    p.cubicTo(4, 14.5, 2.5, 10.5, 3.5, 7.5);
    p.cubicTo(4.7, 4, 9.5, 3.2, 12, 7);
    p.cubicTo(14.5, 3.2, 19.3, 4, 20.5, 7.5);
    p.cubicTo(21.5, 10.5, 20, 14.5, 12, 20);
    p.closeSubpath();
    return p;
}

QPainterPath grid() {
    QPainterPath p;
    // The cells start at 3.5 and 13 and are 7.5 wide, so the grid spans 3.5 to 20.5 both ways.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) p.addRoundedRect(QRectF(3.5 + c * 9.5, 3.5 + r * 9.5, 7.5, 7.5), 2, 2);
    return p;
}

QPainterPath circle(double r) {
    QPainterPath p;
    p.addEllipse(QPointF(12, 12), r, r);
    return p;
}

QPainterPath lockShape() {
    QPainterPath p;
    p.addRoundedRect(QRectF(5, 10.5, 14, 10), 2.5, 2.5);
    return p;
}

QPainterPath megaphone() {
    QPainterPath p;
    p.moveTo(4, 9.5);
    p.lineTo(13, 9.5);
    p.lineTo(19, 5);
    p.lineTo(19, 19);
    p.lineTo(13, 14.5);
    p.lineTo(4, 14.5);
    p.closeSubpath();
    return p;
}

}  // namespace

// Tab 0 and any number without a case of its own get the chats icon.
Icon forTab(int tab) {
    switch (tab) {
        case 1: return Icon::Contacts;
        case 2: return Icon::Me;
        case 3: return Icon::Moments;
        case 4: return Icon::Square;
        case 5: return Icon::Us;
        default: return Icon::Chats;
    }
}

void paint(QPainter& p, const QRectF& box, Icon icon, const QColor& color, bool filled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // The pen is scaled with the grid: in a 22 px box its 1.8 units become about 1.65 px. A box
    // that is not square stretches the icon.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    auto plus = [&p](double cx, double cy, double r) {
        p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
        p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
    };
    switch (icon) {
        case Icon::Chats:
            p.drawPath(chatBubble());
            // On a filled bubble a line in the icon's own colour would vanish, so it is drawn in
            // white.
            if (filled) p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            else p.setPen(pen);
            p.drawLine(QPointF(8, 10.5), QPointF(16, 10.5));
            break;
        case Icon::Contacts:
            p.drawPath(person(10, 3.5, 1.0));
            p.setBrush(Qt::NoBrush);
            // Arc angles are in sixteenths of a degree; this one runs from -60 to 90 degrees and
            // suggests a second head behind the first.
            p.drawArc(QRectF(15, 5, 6, 7), -60 * 16, 150 * 16);
            p.drawLine(QPointF(18.5, 13.5), QPointF(21, 19));
            break;
        case Icon::Me:
            p.drawPath(circle(9));
            p.setBrush(Qt::NoBrush);
            if (filled) p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawEllipse(QPointF(12, 10), 3, 3);
            p.drawArc(QRectF(6.5, 14, 11, 8), 20 * 16, 140 * 16);
            break;
        case Icon::Moments:
            p.drawPath(circle(9));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
            break;
        case Icon::Square: p.drawPath(grid()); break;
        case Icon::Us: p.drawPath(heart()); break;
        case Icon::NewChat:
            p.setBrush(Qt::NoBrush);
            p.drawPath(chatBubble());
            plus(12, 10.5, 3.5);
            break;
        case Icon::AddFriend:
            p.setBrush(Qt::NoBrush);
            p.drawPath(person(9.5, 3.5, 1.0));
            plus(19, 8, 3);
            break;
        case Icon::NewGroup:
            p.setBrush(Qt::NoBrush);
            // At scale 0.85 each figure is about 12 units wide, so the two outlines overlap in the
            // middle.
            p.drawPath(person(8, 5, 0.85));
            p.drawPath(person(16, 5, 0.85));
            break;
        case Icon::Lock:
            p.setBrush(Qt::NoBrush);
            p.drawPath(lockShape());
            // The upper half of the ellipse is the shackle, ending at y 9.5. The body starts at
            // 10.5, and the two strokes, each reaching 0.9 beyond its line, close the gap.
            p.drawArc(QRectF(8, 4, 8, 11), 0, 180 * 16);
            break;
        case Icon::Announce:
            p.drawPath(megaphone());
            p.drawLine(QPointF(8, 14.5), QPointF(9.5, 20));
            break;
        case Icon::Update:
            p.setBrush(Qt::NoBrush);
            p.drawPath(circle(9));
            p.drawLine(QPointF(12, 7), QPointF(12, 16));
            p.drawLine(QPointF(8.5, 12.5), QPointF(12, 16));
            p.drawLine(QPointF(15.5, 12.5), QPointF(12, 16));
            break;
    }
    // Gives the caller back its own transform, pen, brush and render hints.
    p.restore();
}

}  // namespace fenk::ui::home_icons
