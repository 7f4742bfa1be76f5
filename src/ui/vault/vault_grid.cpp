/*
 * Lays out, paints and hit-tests square tiles in a scrolling area, holding only the item ids and
 * the current press. Layout, painting and hit tests all derive from columns() and tileSide(), so
 * they agree at any width. Painting asks the view for each visible tile's thumbnail and metadata,
 * which starts loading what is not cached; the view repaints the viewport when a result arrives.
 * Mouse input is turned into signals carrying an id, and the view decides what to do with them.
 */
#include "ui/vault/vault_grid.h"

#include "ui/theme/theme_controller.h"
#include "ui/vault/vault_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace fenk::ui::vault {

namespace {

constexpr int kLongPressMs = 500;

void paintFilmMark(QPainter& p, const QRectF& box, const QColor& c) {
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(2, 5, -2, -5), 3, 3);
    for (int i = 0; i < 3; ++i) {
        // For a box 28 wide the dots fall 6, 14 and 22 from its left edge.
        const qreal x = box.left() + 6 + i * (box.width() - 12) / 2;
        p.drawPoint(QPointF(x, box.top() + 8));
        p.drawPoint(QPointF(x, box.bottom() - 8));
    }
}

void paintPictureMark(QPainter& p, const QRectF& box, const QColor& c) {
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(2, 4, -2, -4), 3, 3);
    QPainterPath hills;
    hills.moveTo(box.left() + 4, box.bottom() - 7);
    hills.lineTo(box.left() + box.width() * 0.4, box.center().y());
    hills.lineTo(box.left() + box.width() * 0.6, box.bottom() - 10);
    hills.lineTo(box.left() + box.width() * 0.75, box.center().y() + 2);
    hills.lineTo(box.right() - 4, box.bottom() - 7);
    p.drawPath(hills);
}

void paintBrokenMark(QPainter& p, const QRectF& box, const QColor& c) {
    paintPictureMark(p, box, c);
    p.setPen(QPen(c, 2));
    p.drawLine(box.topRight() + QPointF(-4, 4), box.bottomLeft() + QPointF(4, -4));
}

void paintPlayMark(QPainter& p, const QRectF& tile) {
    const QPointF c = tile.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(c, 18, 18);
    QPainterPath tri;
    // The corners lie at -6, -6 and 10 from the centre, an average of about -0.7, so the triangle
    // looks centred in the circle.
    tri.moveTo(c + QPointF(-6, -9));
    tri.lineTo(c + QPointF(10, 0));
    tri.lineTo(c + QPointF(-6, 9));
    tri.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(tri);
}

}  // namespace

VaultGrid::VaultGrid(VaultView* view, QWidget* parent) : QAbstractScrollArea(parent), view_(view) {
    setObjectName(QStringLiteral("vault-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VaultGrid::setItems(const QList<api::VaultItem>& items) {
    QStringList ids;
    ids.reserve(items.size());
    for (const auto& item : items) ids << item.id;
    // The same ids in the same order need only a repaint, as the scroll range cannot have changed.
    // The repaint still matters, because what the view holds for them may have.
    if (ids == ids_) {
        viewport()->update();
        return;
    }
    ids_ = std::move(ids);
    layoutScroll();
    viewport()->update();
}

int VaultGrid::columns() const {
    const int width = std::max(1, viewport()->width());
    // Rounded up so that tiles shrink rather than exceed kMaxTile. At width 394, 396 / 132 is
    // exactly 3 columns of 130; at 400 it is just over 3, so 4 columns.
    return std::max(1, int(std::ceil(double(width + kGap) / (kMaxTile + kGap))));
}

int VaultGrid::tileSide() const {
    const int cols = columns();
    // At width 400 with 4 columns this is (400 - 6) / 4 = 98, and the 2 px left over stay empty at
    // the right edge.
    return std::max(1, (viewport()->width() - kGap * (cols - 1)) / cols);
}

QRect VaultGrid::tileRect(int index) const {
    const int cols = columns(), side = tileSide();
    const int row = index / cols, col = index % cols;
    return {col * (side + kGap), row * (side + kGap) - verticalScrollBar()->value(), side, side};
}

QString VaultGrid::itemAt(QPoint pos) const {
    const int cols = columns(), side = tileSide();
    const int y = pos.y() + verticalScrollBar()->value();
    // Integer division rounds towards zero, so a point just left of or above the grid would
    // otherwise land in the first column or row.
    if (pos.x() < 0 || y < 0) return {};
    const int col = pos.x() / (side + kGap), row = y / (side + kGap);
    // Rejects the leftover strip at the right and the gaps: with side 98 the step is 100, so x =
    // 99 lies between two tiles.
    if (col >= cols || pos.x() % (side + kGap) >= side || y % (side + kGap) >= side) return {};
    const int index = row * cols + col;
    return index < ids_.size() ? ids_[index] : QString();
}

void VaultGrid::layoutScroll() {
    const int cols = columns(), side = tileSide();
    // Rounds up for a part-filled last row: 9 tiles in 4 columns make (9 + 3) / 4 = 3 rows.
    const int rows = (int(ids_.size()) + cols - 1) / cols;
    const int height = rows * side + std::max(0, rows - 1) * kGap;
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void VaultGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    layoutScroll();
}

void VaultGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Tg& tg = TgX::tg(this);
    const int cols = columns(), side = tileSide();
    // Starts at the first row that can be seen: scrolled by 250 with a step of 100, that is row 2,
    // or index 8 in 4 columns.
    const int first = std::max(0, verticalScrollBar()->value() / (side + kGap)) * cols;
    for (int i = first; i < ids_.size(); ++i) {
        const QRect r = tileRect(i);
        // Tiles are in row order, so the first one below the viewport ends the loop and later ones
        // cause no loading.
        if (r.top() > viewport()->height()) break;
        const QString& id = ids_[i];
        p.fillRect(r, tg.fill);
        // The outer optional is empty while loading, which leaves the plain tile; an empty inner
        // one means there is no thumbnail and draws a mark.
        const auto thumb = view_->thumbOf(id);
        const auto meta = view_->metaOf(id);
        const bool video = meta && *meta && (*meta)->video();
        const QRectF mark(r.center().x() - 14, r.center().y() - 14, 28, 28);
        if (thumb && *thumb) {
            const QImage& image = **thumb;
            if (image.isNull()) {
                paintBrokenMark(p, mark, tg.textMuted);
            } else {
                // Cropped to the square like a photo grid.
                const QSize scaled = image.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                // A 320 x 240 picture on a 98 px tile scales to 130 x 98. The 32 px of extra width
                // are split, and mapped back to the picture they give a source 241 wide starting
                // at x = 39.
                const QRect source((scaled.width() - r.width()) / 2 * image.width() / std::max(1, scaled.width()),
                                   (scaled.height() - r.height()) / 2 * image.height() / std::max(1, scaled.height()),
                                   r.width() * image.width() / std::max(1, scaled.width()),
                                   r.height() * image.height() / std::max(1, scaled.height()));
                p.drawImage(r, image, source);
            }
        } else if (thumb) {
            if (video)
                paintFilmMark(p, mark, tg.textMuted);
            else
                paintPictureMark(p, mark, tg.textMuted);
        }
        if (video) paintPlayMark(p, r);
    }
}

void VaultGrid::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton ? itemAt(e->position().toPoint()) : QString();
    pressTime_.start();
}

void VaultGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QString id = itemAt(e->position().toPoint());
    // Press and release must hit the same tile, so dragging off it cancels the click.
    if (e->button() != Qt::LeftButton || id.isEmpty() || id != pressed_) return;
    pressed_.clear();
    // Measured at release, so holding the button shows no menu until it is let go.
    if (pressTime_.elapsed() >= kLongPressMs)
        emit menuAsked(id);
    else
        emit opened(id);
}

void VaultGrid::contextMenuEvent(QContextMenuEvent* e) {
    const QString id = itemAt(e->pos());
    if (!id.isEmpty()) emit menuAsked(id);
}

void VaultLockButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    const QPointF c = rect().center();
    p.setPen(QPen(isEnabled() ? tg.textMain : tg.textMuted, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 5, c.y() - 9, 10, 11), 0, 180 * 16);
    p.drawLine(c + QPointF(-5, -3.5), c + QPointF(-5, -1));
    p.drawLine(c + QPointF(5, -3.5), c + QPointF(5, -1));
    p.drawRoundedRect(QRectF(c.x() - 7.5, c.y() - 1, 15, 11), 2.5, 2.5);
}

}  // namespace fenk::ui::vault

#include "moc_vault_grid.cpp"
