/*
 * Lets the user cut a rectangle out of a frozen picture of the desktop. The constructor prepares a
 * bright and a darkened copy. The mouse handlers only move start_ and end_ and ask for a repaint,
 * and paintEvent() lays the bright part of the selection over the dark copy. Accepting and
 * cancelling both go through finish(), which empties done_ before it closes the window, so the
 * destructor reports a cancel only if finish() never ran.
 */
#include "runner/region_selector.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace fenk::runner {
namespace {

const QColor kFrame(42, 171, 238);
const QString kHint = QString::fromUtf8(" 拖动鼠标选择截图区域，按 Esc 取消 ");
constexpr int kHintOffset = 16;
constexpr int kLabelAbove = 24;
constexpr int kLabelInside = 4;

QFont labelFont() {
    QFont font("Microsoft YaHei UI");
    font.setPixelSize(15);
    return font;
}

// Measures with the font already set on the painter, so setFont() has to come first.
void drawLabel(QPainter& p, QPoint topLeft, const QString& text) {
    const QFontMetrics metrics(p.font());
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
    p.fillRect(box, Qt::black);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

RegionSelector::RegionSelector(QImage shot, QRect geometry, std::function<void(QImage)> done)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      shot_(std::move(shot)),
      done_(std::move(done)) {
    setObjectName("regionCapture");
    setWindowTitle(QString::fromUtf8("Zolva 截图"));
    // close() also deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    // Without tracking, moves arrive only while a button is down and the hint would stand still.
    setMouseTracking(true);
    setGeometry(geometry);
    // Image pixels per window unit: a shot 3840 wide over a geometry 1920 wide gives 2. It is set
    // before the copy below, which takes the ratio over, so the dimming fill can be given in
    // window units.
    shot_.setDevicePixelRatio(geometry.width() > 0 ? qreal(shot_.width()) / geometry.width() : 1);
    dimmed_ = shot_.convertToFormat(QImage::Format_RGB32);
    QPainter p(&dimmed_);
    p.fillRect(QRect(QPoint(0, 0), geometry.size()), QColor(0, 0, 0, kDimAlpha));
}

RegionSelector::~RegionSelector() {
    if (done_) std::exchange(done_, nullptr)(QImage());  // closed from outside: cancelled
}

void RegionSelector::open() {
    show();
    raise();
    activateWindow();
    setFocus();
}

QRect RegionSelector::selection() const {
    // A drag from (10,10) to (50,40) gives 40 by 30; QRect built from two corners would count 41
    // by 31.
    return QRect(QPoint(std::min(start_.x(), end_.x()), std::min(start_.y(), end_.y())),
                 QPoint(std::max(start_.x(), end_.x()), std::max(start_.y(), end_.y())))
        .adjusted(0, 0, -1, -1);  // right and bottom are exclusive
}

void RegionSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPoint(0, 0), dimmed_);
    p.setFont(labelFont());
    if (selectionShown_) {
        const QRect sel = selection();
        p.drawImage(sel.topLeft(), shot_,
                    QRectF(sel.topLeft() * shot_.devicePixelRatio(),
                           sel.size() * shot_.devicePixelRatio()));
        p.setPen(kFrame);
        p.setBrush(Qt::NoBrush);
        // Both outlines lie outside the selection: for columns 10 to 49 they run at 8 and 51, then
        // at 9 and 50.
        p.drawRect(sel.adjusted(-2, -2, 1, 1));
        p.drawRect(sel.adjusted(-1, -1, 0, 0));
        const QString size = QString("%1 × %2").arg(sel.width()).arg(sel.height());
        const int y = sel.top() < kLabelAbove ? sel.top() + kLabelInside : sel.top() - kLabelAbove;
        drawLabel(p, QPoint(sel.left(), y), size);
    } else {
        drawLabel(p, mapFromGlobal(QCursor::pos()) + QPoint(kHintOffset, kHintOffset), kHint);
    }
}

void RegionSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) finish(false);
}

void RegionSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = selectionShown_ = true;
    start_ = end_ = event->position().toPoint();
    update();
}

void RegionSelector::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) end_ = event->position().toPoint();
    update();  // the hint follows the pointer
}

void RegionSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) return finish(false);
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    end_ = event->position().toPoint();
    if (std::abs(end_.x() - start_.x()) < kMinSelection ||
        std::abs(end_.y() - start_.y()) < kMinSelection) {
        selectionShown_ = false;
        update();
        return;
    }
    finish(true);
}

void RegionSelector::finish(bool accept) {
    QImage picture;
    const QRect sel = selection();
    if (accept && sel.width() >= 2 && sel.height() >= 2) {
        const qreal dpr = shot_.devicePixelRatio();
        // The selection is in window units, the copy in image pixels: at ratio 2, 40 by 30 becomes
        // 80 by 60.
        picture = shot_.copy(QRect(sel.topLeft() * dpr, sel.size() * dpr));
        picture.setDevicePixelRatio(1);
    }
    // Taken out before close(), so the destructor cannot call it again; from here on only locals
    // are used.
    auto done = std::exchange(done_, nullptr);
    close();
    if (done) done(picture);
}

}  // namespace fenk::runner
