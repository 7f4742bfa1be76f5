/*
 * Draws the media icons as vector strokes in a single colour, so they fit any size and need no
 * image files. paintMediaIcon does the drawing and can be used directly inside another widget's
 * painting. mediaIcon renders the same shapes into pixmaps for the normal and disabled states, and
 * mediaButton puts such an icon on a flat tool button.
 */
#include "ui/media/media_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

namespace fenk::ui::media_pages {
namespace {

// Shaft, arrow head and a tray line below. Like paintArrowIcon, it sets no pen of its own and
// relies on the one paintMediaIcon has prepared.
void paintDownloadIcon(QPainter& p, const QRectF& r) {
    const double cx = r.center().x();
    p.drawLine(QPointF(cx, r.top() + r.height() * 0.15), QPointF(cx, r.top() + r.height() * 0.65));
    p.drawPolyline(QPolygonF({QPointF(cx - r.width() * 0.22, r.top() + r.height() * 0.45),
                              QPointF(cx, r.top() + r.height() * 0.67),
                              QPointF(cx + r.width() * 0.22, r.top() + r.height() * 0.45)}));
    p.drawLine(QPointF(r.left() + r.width() * 0.18, r.bottom() - r.height() * 0.15),
               QPointF(r.right() - r.width() * 0.18, r.bottom() - r.height() * 0.15));
}

void paintArrowIcon(QPainter& p, const QRectF& r) {
    const QPointF a(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.2);
    const QPointF b(r.right() - r.width() * 0.2, r.top() + r.height() * 0.2);
    p.drawLine(a, b);
    // The head has one leg running left from the tip and one running down, each 35 percent of the
    // box, which suits a shaft rising to the right.
    p.drawPolyline(QPolygonF({QPointF(b.x() - r.width() * 0.35, b.y()), b,
                              QPointF(b.x(), b.y() + r.height() * 0.35)}));
}

}  // namespace

// Cases may change pen and brush freely, since save and restore shield the caller's painter. Sizes
// and most offsets derive from the width alone, so the box should be square. The switch has no
// default: an icon without a case draws nothing.
void paintMediaIcon(QPainter& p, MediaIcon icon, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // One twelfth of the box, but never thinner than 1.5: a box of 24 gets a stroke of 2, a box of
    // 12 gets 1.5.
    const double w = std::max(1.5, box.width() / 12);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The 10 percent margin leaves room for the stroke, half of which falls outside the path. A
    // box of 24 leaves an area of 19.2.
    const QRectF r = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
    const QPointF c = r.center();
    const double s = r.width();
    switch (icon) {
    case MediaIcon::zoomIn:
    case MediaIcon::zoomOut: {
        const QRectF lens(r.left(), r.top(), s * 0.68, s * 0.68);
        p.drawEllipse(lens);
        // The lens has a radius of 0.34 s, so its rim crosses the diagonal at about 0.24 s from
        // the centre; starting at 0.25 s, the handle touches the rim without entering the glass.
        p.drawLine(lens.center() + QPointF(s * 0.25, s * 0.25), r.bottomRight());
        p.drawLine(lens.center() - QPointF(s * 0.16, 0), lens.center() + QPointF(s * 0.16, 0));
        if (icon == MediaIcon::zoomIn)
            p.drawLine(lens.center() - QPointF(0, s * 0.16), lens.center() + QPointF(0, s * 0.16));
        break;
    }
    case MediaIcon::grid:
    case MediaIcon::mosaic: {
        // Two cells of 0.42 s leave a gap of 0.16 s between them.
        const double g = s * 0.42;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const QRectF cell(r.left() + i * (s - g), r.top() + j * (s - g), g, g);
                // Fills the top left and bottom right cells. The brush has to be reset for the
                // other two, as it carries over from one cell to the next.
                if (icon == MediaIcon::mosaic && (i + j) % 2 == 0) p.setBrush(color);
                else p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(cell, 1.5, 1.5);
            }
        break;
    }
    case MediaIcon::download: paintDownloadIcon(p, r); break;
    case MediaIcon::close:
        p.drawLine(r.topLeft() + QPointF(s * 0.15, s * 0.15), r.bottomRight() - QPointF(s * 0.15, s * 0.15));
        p.drawLine(r.topRight() + QPointF(-s * 0.15, s * 0.15), r.bottomLeft() + QPointF(s * 0.15, -s * 0.15));
        break;
    case MediaIcon::chevronLeft:
    case MediaIcon::back:
        // Both share the left-pointing angle; back adds a shaft running right from its tip.
        p.drawPolyline(QPolygonF({c + QPointF(s * 0.15, -s * 0.3), c + QPointF(-s * 0.15, 0), c + QPointF(s * 0.15, s * 0.3)}));
        if (icon == MediaIcon::back) p.drawLine(c + QPointF(-s * 0.15, 0), c + QPointF(s * 0.35, 0));
        break;
    case MediaIcon::chevronRight:
        p.drawPolyline(QPolygonF({c + QPointF(-s * 0.15, -s * 0.3), c + QPointF(s * 0.15, 0), c + QPointF(-s * 0.15, s * 0.3)}));
        break;
    case MediaIcon::play:
    case MediaIcon::playCircle: {
        // The triangle is smaller in the circle so that its corners clear the ring. The ring is
        // drawn before the pen is dropped, otherwise it would have no outline.
        const double k = icon == MediaIcon::playCircle ? 0.55 : 0.8;
        if (icon == MediaIcon::playCircle) p.drawEllipse(r);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double h = s * k / 2;
        // The tip lies h from the centre and the back edge only 0.7 h, which shifts the shape to
        // the right. In a box of 36, s is 28.8 and h is 11.52.
        p.drawPolygon(QPolygonF({c + QPointF(-h * 0.7, -h), c + QPointF(h, 0), c + QPointF(-h * 0.7, h)}));
        break;
    }
    case MediaIcon::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The bars span -0.28 s to -0.1 s and 0.1 s to 0.28 s, symmetric about the centre.
        p.drawRect(QRectF(c.x() - s * 0.28, r.top() + s * 0.1, s * 0.18, s * 0.8));
        p.drawRect(QRectF(c.x() + s * 0.1, r.top() + s * 0.1, s * 0.18, s * 0.8));
        break;
    case MediaIcon::picture:
    case MediaIcon::brokenPicture: {
        p.drawRoundedRect(r, s * 0.08, s * 0.08);
        p.drawEllipse(QRectF(r.left() + s * 0.2, r.top() + s * 0.2, s * 0.16, s * 0.16));
        // A ridge line with two peaks across the frame; the broken variant below adds a diagonal
        // stroke over the same picture.
        p.drawPolyline(QPolygonF({QPointF(r.left(), r.bottom() - s * 0.2), QPointF(r.left() + s * 0.35, r.top() + s * 0.5),
                                  QPointF(r.left() + s * 0.6, r.bottom() - s * 0.25), QPointF(r.right() - s * 0.2, r.top() + s * 0.55),
                                  QPointF(r.right(), r.bottom() - s * 0.3)}));
        if (icon == MediaIcon::brokenPicture) p.drawLine(r.topRight(), r.bottomLeft());
        break;
    }
    case MediaIcon::rect: p.drawRect(r.adjusted(s * 0.05, s * 0.05, -s * 0.05, -s * 0.05)); break;
    case MediaIcon::ellipse: p.drawEllipse(r.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03)); break;
    case MediaIcon::arrow: paintArrowIcon(p, r); break;
    case MediaIcon::brush: {
        QPainterPath path(QPointF(r.left(), r.bottom() - s * 0.1));
        path.cubicTo(QPointF(r.left() + s * 0.3, r.top()), QPointF(r.left() + s * 0.6, r.bottom()), QPointF(r.right(), r.top() + s * 0.1));
        p.drawPath(path);
        break;
    }
    case MediaIcon::title:
        p.drawLine(QPointF(r.left() + s * 0.1, r.top() + s * 0.1), QPointF(r.right() - s * 0.1, r.top() + s * 0.1));
        p.drawLine(QPointF(c.x(), r.top() + s * 0.1), QPointF(c.x(), r.bottom()));
        break;
    case MediaIcon::undo: {
        QPainterPath path;
        path.moveTo(r.left() + s * 0.15, r.top() + s * 0.35);
        // The second control point lies right of the area, but it only pulls the curve, which
        // itself stays inside. The arrow head's corner sits exactly on the curve's starting point.
        path.cubicTo(QPointF(r.left() + s * 0.5, r.top()), QPointF(r.right() + s * 0.1, r.top() + s * 0.5), QPointF(r.right() - s * 0.2, r.bottom()));
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(r.left() + s * 0.15, r.top()), QPointF(r.left() + s * 0.15, r.top() + s * 0.35),
                                  QPointF(r.left() + s * 0.5, r.top() + s * 0.35)}));
        break;
    }
    case MediaIcon::chatBubble: {
        QPainterPath path;
        path.addRoundedRect(QRectF(r.left(), r.top() + s * 0.05, s, s * 0.7), s * 0.25, s * 0.25);
        p.drawPath(path);
        // The tail starts on the lower edge of the bubble, at 0.05 s + 0.7 s = 0.75 s.
        p.drawLine(QPointF(r.left() + s * 0.25, r.top() + s * 0.75), QPointF(r.left() + s * 0.15, r.bottom()));
        break;
    }
    case MediaIcon::file:
        p.drawPolygon(QPolygonF({QPointF(r.left() + s * 0.15, r.top()), QPointF(r.right() - s * 0.35, r.top()),
                                 QPointF(r.right() - s * 0.1, r.top() + s * 0.25), QPointF(r.right() - s * 0.1, r.bottom()),
                                 QPointF(r.left() + s * 0.15, r.bottom())}));
        break;
    case MediaIcon::link:
        // Two capsules 0.55 s long overlap by 0.1 s in the middle, like links of a chain. The
        // radius is half the height, which makes the ends round.
        p.drawRoundedRect(QRectF(r.left(), c.y() - s * 0.18, s * 0.55, s * 0.36), s * 0.18, s * 0.18);
        p.drawRoundedRect(QRectF(r.right() - s * 0.55, c.y() - s * 0.18, s * 0.55, s * 0.36), s * 0.18, s * 0.18);
        break;
    case MediaIcon::voice:
        p.drawRoundedRect(QRectF(c.x() - s * 0.15, r.top(), s * 0.3, s * 0.6), s * 0.15, s * 0.15);
        // Starts at the left and runs counterclockwise through the bottom to the right, giving the
        // lower half of the ellipse. Its lowest point, 0.2 s + 0.55 s = 0.75 s, is where the stem
        // begins.
        p.drawArc(QRectF(c.x() - s * 0.3, r.top() + s * 0.2, s * 0.6, s * 0.55), 180 * 16, 180 * 16);
        p.drawLine(QPointF(c.x(), r.top() + s * 0.75), QPointF(c.x(), r.bottom()));
        break;
    }
    p.restore();
}

QIcon mediaIcon(MediaIcon icon, const QColor& color, int size) {
    QIcon out;
    for (const bool on : {true, false}) {
        // Rendered at twice the size for sharp edges on dense screens: size 24 makes 48 pixels,
        // and the ratio of 2 lets the painter keep working in 0 to 24. The ratio has to be set
        // before the painter opens the pixmap.
        QPixmap pm(size * 2, size * 2);
        pm.setDevicePixelRatio(2);
        // A new pixmap has undefined content, so it must be cleared first.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QColor c = color;
        // The disabled image keeps 38 percent of the colour's own alpha, so a translucent colour
        // fades in proportion.
        if (!on) c.setAlphaF(c.alphaF() * 0.38);
        paintMediaIcon(p, icon, QRectF(0, 0, size, size), c);
        // Painting must end before the pixmap is copied into the icon.
        p.end();
        out.addPixmap(pm, on ? QIcon::Normal : QIcon::Disabled);
    }
    return out;
}

// The button has no parent, so the caller must add it to a layout or give it one. The colour is
// baked into the icon; another colour needs a new icon.
QToolButton* mediaButton(MediaIcon icon, const QString& tooltip, const QString& objectName,
                         const QColor& color, int size) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    b->setIcon(mediaIcon(icon, color, size));
    b->setIconSize(QSize(size, size));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Leaves 7 pixels around the icon on each side, so the hover background is larger than the
    // picture.
    b->setFixedSize(size + 14, size + 14);
    b->setStyleSheet("QToolButton{border:none;background:transparent;border-radius:6px;}"
                     "QToolButton:hover{background:rgba(255,255,255,30);}");
    return b;
}

}  // namespace fenk::ui::media_pages
