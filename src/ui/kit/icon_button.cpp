/*
 * Paints a fixed-size button by hand: first a disc for hover or press, then the glyph around the
 * centre. The colour setter and the hover events only store state and request a repaint; the theme
 * is looked up at each paint.
 */
#include "ui/kit/icon_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/theme_controller.h"

namespace fenk::ui {

IconButton::IconButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Reachable with the Tab key, while a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void IconButton::setColor(const QColor& c) {
    color_ = c;
    update();
}

void IconButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void IconButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // isDown() is tested as well, since a button can be pressed from the keyboard without the
    // pointer over it.
    if (hover_ || isDown()) {
        QColor h = tg.textMain;
        h.setAlphaF(isDown() ? 0.12 : 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawEllipse(r);
    }
    // A default QColor is invalid, so passing one to setColor() brings back the theme's colour.
    const QColor c = color_.isValid() ? color_ : tg.textMain;
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Glyph points are pixel offsets from the centre, with y growing downward.
    const QPointF o = r.center();
    QPainterPath path;
    switch (glyph_) {
        case Glyph::Back:
            path.moveTo(o + QPointF(3, -7));
            path.lineTo(o + QPointF(-4, 0));
            path.lineTo(o + QPointF(3, 7));
            break;
        case Glyph::Close:
            path.moveTo(o + QPointF(-6, -6));
            path.lineTo(o + QPointF(6, 6));
            path.moveTo(o + QPointF(6, -6));
            path.lineTo(o + QPointF(-6, 6));
            break;
        case Glyph::Check:
            path.moveTo(o + QPointF(-7, 0));
            path.lineTo(o + QPointF(-2, 5));
            path.lineTo(o + QPointF(7, -5));
            break;
        case Glyph::Plus:
            path.moveTo(o + QPointF(0, -7));
            path.lineTo(o + QPointF(0, 7));
            path.moveTo(o + QPointF(-7, 0));
            path.lineTo(o + QPointF(7, 0));
            break;
        case Glyph::More:
            // The dots are filled, not stroked, so pen and brush swap roles and the path is
            // skipped.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (int dx : {-6, 0, 6}) p.drawEllipse(o + QPointF(dx, 0), 1.8, 1.8);
            return;
    }
    p.drawPath(path);
}

}  // namespace fenk::ui

#include "moc_icon_button.cpp"
