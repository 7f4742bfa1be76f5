/*
 * Paints line icons from strokes given as fractions of the icon's width, so one description serves
 * every size. paintMeGlyph() sets up the pen and draws on any painter; MeIcon wraps it in a fixed
 * square widget with an optional colour of its own.
 */
#include "ui/me/me_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/theme_controller.h"

namespace fenk::ui::me {

namespace {

// For a 24 px box the body starts 10.8 px down and is 14.4 wide and 10.8 high. The shackle runs up
// the left side and over the top; an open lock differs only in lacking the right leg, so its end
// hangs free.
void meLockBody(QPainter& p, const QRectF& b, bool open) {
    const qreal w = b.width();
    const QRectF body(b.left() + w * 0.2, b.top() + w * 0.45, w * 0.6, w * 0.45);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
    QPainterPath shackle;
    const qreal left = b.left() + w * 0.32, right = b.left() + w * 0.68;
    shackle.moveTo(left, body.top());
    shackle.lineTo(left, b.top() + w * 0.3);
    // The bounding square runs from 0.12 to 0.48 of the width, so its middle is at 0.3, where the
    // left leg ends. Starting at 180 degrees, the negative sweep goes clockwise over the top to
    // the right side.
    shackle.arcTo(QRectF(left, b.top() + w * 0.12, right - left, w * 0.36), 180, -180);
    if (!open) shackle.lineTo(right, body.top());
    p.drawPath(shackle);
    p.drawLine(QPointF(b.center().x(), body.top() + w * 0.15),
               QPointF(b.center().x(), body.top() + w * 0.28));
}

}  // namespace

void paintMeGlyph(QPainter& p, MeGlyph glyph, const QRectF& b, const QColor& colour) {
    // Paired with the restore at the end, so the caller's pen, brush and hints survive. A return
    // from within the switch would skip it.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the width, but at least 1.5: a 24 px icon gets 2, while a 12 px icon would get
    // 1 and is raised to 1.5.
    p.setPen(QPen(colour, qMax(1.5, b.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal w = b.width();
    // Both axes scale by the width, so the box is expected to be square. At 24 px, at(0.5, 0.25)
    // lies 12 right and 6 down from its corner.
    const auto at = [&](qreal x, qreal y) { return QPointF(b.left() + w * x, b.top() + w * y); };
    // There is no default branch, so a glyph added to the enum without a case here draws nothing.
    switch (glyph) {
    case MeGlyph::Lock:
    case MeGlyph::Pin:
        meLockBody(p, b, false);
        break;
    case MeGlyph::OpenLock:
        meLockBody(p, b, true);
        break;
    case MeGlyph::Mail:
        p.drawRoundedRect(QRectF(at(0.12, 0.25), at(0.88, 0.75)), w * 0.06, w * 0.06);
        p.drawPolyline(QPolygonF({at(0.14, 0.3), at(0.5, 0.55), at(0.86, 0.3)}));
        break;
    case MeGlyph::Phone:
        p.drawRoundedRect(QRectF(at(0.3, 0.12), at(0.7, 0.88)), w * 0.08, w * 0.08);
        p.drawLine(at(0.45, 0.78), at(0.55, 0.78));
        break;
    case MeGlyph::Key:
        p.drawEllipse(QRectF(at(0.12, 0.32), at(0.44, 0.64)));
        p.drawLine(at(0.44, 0.48), at(0.88, 0.48));
        p.drawLine(at(0.76, 0.48), at(0.76, 0.62));
        p.drawLine(at(0.86, 0.48), at(0.86, 0.58));
        break;
    case MeGlyph::Shield:
        // drawPolygon joins the last point to the first, which closes the outline; the tick below
        // is a polyline and stays open.
        p.drawPolygon(QPolygonF({at(0.5, 0.1), at(0.84, 0.24), at(0.8, 0.58), at(0.5, 0.9),
                                 at(0.2, 0.58), at(0.16, 0.24)}));
        p.drawPolyline(QPolygonF({at(0.36, 0.5), at(0.47, 0.61), at(0.66, 0.4)}));
        break;
    case MeGlyph::Devices:
    case MeGlyph::Computer:
        p.drawRoundedRect(QRectF(at(0.12, 0.2), at(0.88, 0.68)), w * 0.05, w * 0.05);
        p.drawLine(at(0.5, 0.68), at(0.5, 0.8));
        p.drawLine(at(0.32, 0.82), at(0.68, 0.82));
        break;
    case MeGlyph::Edit:
        p.drawLine(at(0.2, 0.8), at(0.72, 0.28));
        p.drawLine(at(0.62, 0.2), at(0.8, 0.38));
        p.drawLine(at(0.2, 0.8), at(0.3, 0.8));
        break;
    case MeGlyph::Logout:
        p.drawPolyline(QPolygonF({at(0.5, 0.18), at(0.18, 0.18), at(0.18, 0.82), at(0.5, 0.82)}));
        p.drawLine(at(0.4, 0.5), at(0.86, 0.5));
        p.drawPolyline(QPolygonF({at(0.7, 0.34), at(0.86, 0.5), at(0.7, 0.66)}));
        break;
    }
    p.restore();
}

MeIcon::MeIcon(MeGlyph glyph, int size, QColor colour, QWidget* parent)
    : QWidget(parent), glyph_(glyph), colour_(colour) {
    setFixedSize(size, size);
    // Clicks go through to the widget underneath, so an icon does not block the control it sits
    // on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MeIcon::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void MeIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An invalid colour means none was chosen. The theme's soft text colour is then looked up at
    // each paint, not stored.
    paintMeGlyph(p, glyph_, QRectF(rect()),
                 colour_.isValid() ? colour_ : TgX::tg(this).textSoft);
}

}  // namespace fenk::ui::me

#include "moc_me_icons.cpp"
