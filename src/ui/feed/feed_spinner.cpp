/*
 * Draws a three-quarter arc and turns it by a timer that runs between the show and hide events.
 */
#include "ui/feed/feed_spinner.h"

#include <QPainter>

namespace fenk::ui::feed {

FeedSpinner::FeedSpinner(int size, QColor color, qreal stroke, QWidget* parent)
    : QWidget(parent), size_(size), color_(color), stroke_(stroke) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
}

void FeedSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half the pen width plus one pixel keeps the stroke inside the widget.
    const qreal inset = stroke_ / 2 + 1;
    // Qt counts arcs in sixteenths of a degree; the negative start turns it clockwise.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

void FeedSpinner::showEvent(QShowEvent*) {
    turn_.cancel();
    turn_ = Clock::I().periodic(40, this, [this] {
        angle_ = (angle_ + 18) % 360;
        update();
    });
}

void FeedSpinner::hideEvent(QHideEvent*) {
    turn_.cancel();
}

}  // namespace fenk::ui::feed
