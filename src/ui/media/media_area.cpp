/*
 * Shows content under a pan-and-zoom transform and tells taps, swipes and pans apart. A press
 * records the starting point, moves either pan the transform or add up dragDx_, and the release
 * decides between tap and swipe. Each transform change goes through setTransform(), which signals
 * it and repaints.
 */
#include "ui/media/media_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "ui/media/viewer_rules.h"

namespace fenk::ui::media_pages {

MediaArea::MediaArea(QWidget* parent) : QWidget(parent) {
    setObjectName("mediaArea");
    setMouseTracking(false);
}

void MediaArea::setTransform(const QTransform& t) {
    transform_ = t;
    emit transformChanged();
    update();
}

bool MediaArea::zoomed() const {
    // The margin keeps a scale that rounding leaves just above 1 from counting as zoomed.
    return largestScale(transform_) > 1.001;
}

QRectF MediaArea::fittedBox() const {
    const QSizeF natural = contentSize ? contentSize() : QSizeF();
    if (natural.isEmpty()) return QRectF(rect());
    QSizeF s = natural;
    // Shrinks but never enlarges: in an 800 by 600 area, 1600 by 600 becomes 800 by 300 at (0,
    // 150), while 400 by 300 keeps its size at (200, 150).
    if (s.width() > width() || s.height() > height()) s = s.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void MediaArea::paintEvent(QPaintEvent*) {
    if (!paintContent) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // When the area ends the viewer's panel (no footer below it), the panel's
    // lower corners are round and the picture stays inside them.
    constexpr qreal kPanelCornerRadius = 12;
    QPainterPath clip;
    const bool endsPanel = parentWidget() && geometry().bottom() >= parentWidget()->rect().bottom();
    // The rectangle reaches 12 pixels above the area, and below it too unless it ends the panel,
    // which puts the unwanted round corners out of sight.
    clip.addRoundedRect(QRectF(rect()).adjusted(0, -kPanelCornerRadius, 0, endsPanel ? 0 : kPanelCornerRadius),
                        kPanelCornerRadius, kPanelCornerRadius);
    // Set before the transform, so the clip stays fixed to the area while the content moves.
    p.setClipPath(clip);
    p.setTransform(transform_);
    paintContent(p, fittedBox());
}

void MediaArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    moved_ = false;
    pressAt_ = lastAt_ = e->position();
    dragDx_ = 0;
}

void MediaArea::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const QPointF delta = e->position() - lastAt_;
    lastAt_ = e->position();
    // Stays set even if the pointer returns to its start, so such a drag is no tap. A move by (3,
    // 2) counts, as 5 is more than 4.
    if ((e->position() - pressAt_).manhattanLength() > 4) moved_ = true;
    if (zoomed()) {
        // Multiplied on the right, the shift applies after the zoom, so content follows the
        // pointer pixel for pixel at any scale.
        setTransform(transform_ * QTransform::fromTranslate(delta.x(), delta.y()));
    } else if (onSwipe) {
        dragDx_ += delta.x();
    }
}

void MediaArea::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (!moved_) {
        if (onTap) onTap();
        return;
    }
    if (onSwipe && !zoomed()) {
        const int step = swipeStep(dragDx_);
        dragDx_ = 0;
        if (step) onSwipe(step);
    }
    dragDx_ = 0;
}

void MediaArea::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (!dy) return;
    // The factors are reciprocal, 1.25 × 0.8 = 1.
    setTransform(zoomStep(transform_, dy > 0 ? 1.25 : 0.8, e->position()));
    e->accept();
}

}  // namespace fenk::ui::media_pages

#include "moc_media_area.cpp"
