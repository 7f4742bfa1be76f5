/*
 * Paints the story being edited and turns input on it into changes of the EditorState, which both
 * widgets hold by reference and which must outlive them. The canvas fits the medium in mediaBox(),
 * draws a cached, filtered pixmap there and puts the overlays over it. Mouse drags and touchpad
 * pinches of an overlay run through one OverlayDrag as begin, update and end, fed with points
 * relative to the media box, while a swipe beside the overlays steps the filter. Each such change
 * ends in a repaint and a call of onChanged.
 */
#include "ui/stories/editor/editor_canvas.h"

#include "feed/story_filters.h"
#include "services/i18n.h"
#include "ui/stories/story_paint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>

#include <cmath>

namespace fenk::ui::stories::editor {

using fenk::stories::overlayCenter;
using fenk::stories::overlayFontSize;

namespace {
constexpr int kEntryW = 56, kThumbW = 48, kThumbH = 58;
constexpr double kTextMargin = 6;
}  // namespace

EditorCanvas::EditorCanvas(EditorState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("editor-canvas"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumSize(200, 260);
}

// The raised key makes the next paint remake the cached pixmap even when size and filter are
// unchanged, as with the next frame of a video.
void EditorCanvas::setPicture(const QImage& picture) {
    picture_ = picture;
    ++shownKey_;
    update();
}

void EditorCanvas::setError(const QString& text) {
    error_ = text;
    update();
}

QRectF EditorCanvas::mediaBox() const {
    const QSizeF media = state_.mediaSize.value_or(QSizeF(size()));
    return fenk::stories::mediaBox(media, QSizeF(size()));
}

// The overlay's upright bounding box in canvas coordinates, for finding hits. The text is measured
// wrapped to the box's width and laid round the origin, so the turn is about its centre. A turned
// overlay gets a box larger than itself: 100 x 40 at 45 degrees becomes about 99 x 99.
QRectF EditorCanvas::overlayRect(int index, const QRectF& box) const {
    const auto& o = state_.overlays[index];
    QFont f = font();
    // At least 1, since a font's pixel size must be above zero and a very small box could round
    // down to it.
    f.setPixelSize(std::max(1, int(std::lround(overlayFontSize(o, box.width())))));
    f.setWeight(QFont::Bold);
    const QRectF text = QFontMetricsF(f).boundingRect(QRectF(0, 0, box.width(), 1e6),
                                                       Qt::AlignCenter | Qt::TextWordWrap, o.text);
    const QRectF local(-text.width() / 2 - kTextMargin, -text.height() / 2 - kTextMargin,
                       text.width() + 2 * kTextMargin, text.height() + 2 * kTextMargin);
    QTransform t;
    const QPointF c = box.topLeft() + overlayCenter(o, box.size());
    t.translate(c.x(), c.y());
    t.rotateRadians(o.rot);
    return t.mapRect(local);
}

int EditorCanvas::overlayAt(QPointF point) const {
    const QRectF box = mediaBox();
    for (int i = int(state_.overlays.size()) - 1; i >= 0; --i)
        if (overlayRect(i, box).contains(point)) return i;
    return -1;
}

// Kept at the resting size even while the painted bin is hot, so the hit area does not change
// under the pointer.
std::optional<QRectF> EditorCanvas::binOnScreen() const {
    if (!drag_.active()) return std::nullopt;
    return binRect(QSizeF(size()), false);
}

void EditorCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    if (!error_.isEmpty()) {
        p.setPen(QColor(255, 255, 255, 200));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, error_);
        return;
    }
    if (!state_.mediaSize) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 3));
        const QRectF spin(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
        p.drawArc(spin, 90 * 16, 270 * 16);
        return;
    }
    const QRectF box = mediaBox();
    const qreal dpr = devicePixelRatioF();
    const QSize want = (box.size() * dpr).toSize();
    // Scaling and filtering run only when the picture, the filter or the size in device pixels
    // differs from the last result, so repaints during a drag reuse the pixmap. A 300 x 400 box at
    // a ratio of 2 wants 600 x 800 pixels; the ratio set on the pixmap makes them cover 300 x 400
    // again.
    if (!picture_.isNull() && (shown_.isNull() || shownSize_ != want || shownFilter_ != state_.filterName() ||
                               madeKey_ != shownKey_)) {
        QImage scaled = picture_.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled = fenk::filters::filteredForShow(scaled, want, state_.filterName());
        shown_ = QPixmap::fromImage(scaled);
        shown_.setDevicePixelRatio(dpr);
        shownSize_ = want;
        shownFilter_ = state_.filterName();
        madeKey_ = shownKey_;
    }
    if (!shown_.isNull()) p.drawPixmap(box.topLeft(), shown_);
    p.save();
    p.setClipRect(box);
    for (const auto& o : state_.overlays) paintOverlay(p, box, o);
    p.restore();
    if (drag_.active()) {
        const bool hot = drag_.overBin();
        const QRectF bin = binRect(QSizeF(size()), hot);
        p.setPen(Qt::NoPen);
        p.setBrush(hot ? QColor(255, 59, 48) : QColor(0, 0, 0, 140));
        p.drawEllipse(bin);
        // A small bin symbol: lid and can.
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        const QPointF c = bin.center();
        const double s = bin.width() / 52.0;
        p.drawLine(c + QPointF(-9, -8) * s, c + QPointF(9, -8) * s);
        p.drawLine(c + QPointF(-3, -11) * s, c + QPointF(3, -11) * s);
        p.drawRoundedRect(QRectF(c + QPointF(-7, -6) * s, QSizeF(14, 17) * s), 2, 2);
    }
    if (state_.busy) {
        p.fillRect(rect(), QColor(0, 0, 0, 110));
        p.setPen(QPen(Qt::white, 3));
        p.drawArc(QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), 90 * 16, 270 * 16);
    }
}

void EditorCanvas::mousePressEvent(QMouseEvent* e) {
    if (state_.busy || e->button() != Qt::LeftButton) return;
    pressed_ = true;
    moved_ = false;
    pressAt_ = e->position();
    pressMs_ = qint64(e->timestamp());
    pressedOverlay_ = overlayAt(pressAt_);
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_ || state_.busy) return;
    // Below 4 pixels of travel, across and down added up, the press still counts as a tap: 2
    // across and 1 down moves nothing.
    if (!moved_ && (e->position() - pressAt_).manhattanLength() < 4) return;
    if (pressedOverlay_ < 0) {
        moved_ = true;
        return;
    }
    const QRectF box = mediaBox();
    // Begun from the press point, not the current one, so the first update also covers the pixels
    // spent on reaching the threshold.
    if (!moved_) {
        // The drag works in the box's coordinates from its first point on.
        drag_.begin(state_.overlays, pressedOverlay_, pressAt_ - box.topLeft());
        moved_ = true;
    }
    const auto bin = binOnScreen();
    // The box's own coordinates: the bin is shifted alike, so the test holds.
    drag_.update(state_.overlays, e->position() - box.topLeft(), 1, 0, box.size(),
                 bin ? std::optional<QRectF>(bin->translated(-box.topLeft())) : std::nullopt);
    update();
    if (onChanged) onChanged();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    if (state_.busy) return;
    if (drag_.active()) {
        drag_.end(state_.overlays);
        update();
        if (onChanged) onChanged();
        return;
    }
    if (!moved_) {
        // The index dates from the press, so it is checked against the list as it is now. A tap on
        // an emoji does nothing.
        if (pressedOverlay_ >= 0 && pressedOverlay_ < state_.overlays.size() &&
            !state_.overlays[pressedOverlay_].isEmoji() && onTapText)
            onTapText(pressedOverlay_);
        return;
    }
    if (pressedOverlay_ < 0) {
        const double dx = e->position().x() - pressAt_.x();
        // At least 1 ms, so a press and release with the same timestamp cannot divide by zero.
        // Moving 120 px in 200 ms gives 600 px a second; leftward is negative.
        const double ms = std::max<qint64>(1, qint64(e->timestamp()) - pressMs_);
        const double velocity = dx * 1000.0 / ms;
        // A mostly vertical movement is no swipe. swipedFilter() returns the same index when the
        // swipe was too slow or the list ends there.
        if (std::abs(dx) > std::abs(e->position().y() - pressAt_.y())) {
            const int next = swipedFilter(state_.filterIndex, velocity);
            if (next != state_.filterIndex) {
                state_.filterIndex = next;
                update();
                if (onChanged) onChanged();
            }
        }
    }
}

// The first call starts the drag; later ones must name the same overlay or they are ignored. scale
// and rotation have to be totals, because OverlayDrag applies them to the overlay as it was at the
// start. The finishing call also removes an overlay held over the bin.
void EditorCanvas::pinchOverlay(int index, QPointF focal, double scale, double rotation, bool finished) {
    if (state_.busy) return;
    const QRectF box = mediaBox();
    if (!drag_.active()) drag_.begin(state_.overlays, index, focal - box.topLeft());
    if (drag_.index() != index) return;
    const auto bin = binRect(QSizeF(size()), false).translated(-box.topLeft());
    drag_.update(state_.overlays, focal - box.topLeft(), scale, rotation, box.size(), bin);
    if (finished) drag_.end(state_.overlays);
    update();
    if (onChanged) onChanged();
}

void EditorCanvas::wheelEvent(QWheelEvent* e) {
    if (state_.busy) return;
    const int i = overlayAt(e->position());
    if (i < 0) return;
    QList<StoryOverlay> next = state_.overlays;
    next[i] = wheeled(next[i], e->angleDelta().y(), e->modifiers() & Qt::ShiftModifier);
    state_.overlays = std::move(next);
    update();
    if (onChanged) onChanged();
    e->accept();
}

bool EditorCanvas::event(QEvent* e) {
    // Touchpad pinches and turns arrive as native gestures over an overlay.
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        // Once begun, the gesture stays with its overlay even if the pointer is no longer over it.
        const int i = drag_.active() ? drag_.index() : overlayAt(g->position());
        if (i >= 0) {
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // Each event brings only its own step, so the factors are multiplied up: 0.1 twice
                // gives 1.21. Turns are added instead, from degrees to radians: 90 gives about
                // 1.57.
                pinchScale_ *= 1 + g->value();
                pinchOverlay(i, g->position(), pinchScale_, pinchTurn_, false);
            } else if (g->gestureType() == Qt::RotateNativeGesture) {
                pinchTurn_ += g->value() * M_PI / 180.0;
                pinchOverlay(i, g->position(), pinchScale_, pinchTurn_, false);
            } else if (g->gestureType() == Qt::EndNativeGesture && drag_.active()) {
                pinchOverlay(i, g->position(), pinchScale_, pinchTurn_, true);
            }
            // Back to neutral, so the next gesture does not start from this one's totals.
            if (g->gestureType() == Qt::EndNativeGesture || g->gestureType() == Qt::BeginNativeGesture) {
                pinchScale_ = 1;
                pinchTurn_ = 0;
            }
            return true;
        }
    }
    return QWidget::event(e);
}

FilterStrip::FilterStrip(EditorState& state, bool video, QWidget* parent)
    : QWidget(parent), state_(state), video_(video) {
    setObjectName(QStringLiteral("editor-filters"));
    setFixedHeight(video ? 40 : 86);
    setMinimumWidth(sizeHint().width());
}

QSize FilterStrip::sizeHint() const {
    return {int(fenk::filters::filterNames().size()) * kEntryW + 8, video_ ? 40 : 86};
}

void FilterStrip::setPicture(const QImage& picture) {
    copies_.clear();
    if (picture.isNull() || video_) return update();
    // 120 px wide, cropped to cover the 48 x 58 copy.
    const QImage small = picture.scaledToWidth(120, Qt::SmoothTransformation);
    // Twice the drawn size, which keeps the copies sharp on dense screens. A 1200 x 1600 picture
    // becomes 120 x 160, then 96 x 128, and losing 6 rows above and below leaves 96 x 116.
    const QSize cover = QSize(kThumbW, kThumbH) * 2;
    QImage fill = small.scaled(cover, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    fill = fill.copy((fill.width() - cover.width()) / 2, (fill.height() - cover.height()) / 2, cover.width(),
                     cover.height());
    for (const QString& name : fenk::filters::filterNames())
        copies_ << fenk::filters::filteredForShow(fill, cover, name);
    update();
}

int FilterStrip::entryAt(QPoint p) const {
    // The separate test for x >= 4 is needed because integer division rounds toward zero: x = 1
    // would otherwise hit entry 0. x = 60 gives entry 1. The height is not looked at.
    const int i = (p.x() - 4) / kEntryW;
    return p.x() >= 4 && i >= 0 && i < fenk::filters::filterNames().size() ? i : -1;
}

void FilterStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& names = fenk::filters::filterNames();
    QFont f = font();
    f.setPixelSize(12);
    for (int i = 0; i < names.size(); ++i) {
        const int x = 4 + i * kEntryW + (kEntryW - kThumbW) / 2;
        const bool current = i == state_.filterIndex;
        int labelTop = 8;
        if (!video_) {
            const QRect thumb(x, 4, kThumbW, kThumbH);
            if (i < copies_.size()) p.drawImage(thumb, copies_[i]);
            if (current) {
                p.setPen(QPen(Qt::white, 2));
                p.drawRect(QRectF(thumb).adjusted(1, 1, -1, -1));
            }
            // bottom() is the last row inside the rect, here 61, so the label starts at 65, 3 px
            // below the copy.
            labelTop = thumb.bottom() + 1 + 3;
        }
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(current ? QColor(Qt::white) : QColor(255, 255, 255, 150));
        p.drawText(QRect(4 + i * kEntryW, labelTop, kEntryW, 18), Qt::AlignHCenter | Qt::AlignTop,
                   i18n::t(fenk::filters::labelKey(names[i])));
    }
}

void FilterStrip::mouseReleaseEvent(QMouseEvent* e) {
    // Neither filterIndex nor the painted strip changes here, so the handler of onChoose has to
    // set the one and repaint the other.
    const int i = entryAt(e->position().toPoint());
    if (i >= 0 && onChoose) onChoose(i);
}

}  // namespace fenk::ui::stories::editor
