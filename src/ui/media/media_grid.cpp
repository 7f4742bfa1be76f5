/*
 * Lays out, paints and hit-tests thumbnails without a widget for each cell. All geometry comes
 * from the viewport width, the item count and the scroll value, so painting and mouse handling use
 * the same rectangles. New items, a new footer or a resize go through relayout, which sets the
 * scroll range. Painting a cell without a thumbnail starts its loading, and the finished image is
 * stored by item id and triggers a repaint. Clicks leave as signals carrying the cell index, and
 * the owner decides what they mean.
 */
#include "ui/media/media_grid.h"

#include <qcoro/qcorofuture.h>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "im/session/im_async.h"
#include "media/cached_image.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/media/media_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::media_pages {
namespace {

constexpr int kNearEndPx = 400;

// Fills the box and crops the excess evenly: a 200 by 100 image in a box of 100 is drawn 200 wide,
// with 50 cut off on each side by the clip.
void paintCoverImage(QPainter& p, const QRectF& box, const QImage& image) {
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.save();
    p.setClipRect(box);
    p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
    p.restore();
}

}  // namespace

MediaGrid::MediaGrid(Mode mode, QWidget* parent) : QAbstractScrollArea(parent), mode_(mode) {
    setObjectName(mode == Mode::gallery ? "galleryGrid" : "sharedMediaGrid");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // With a maximum of 1000 this fires from 601 on, and again at every further change, so the
    // receiver must cope with repeats.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > verticalScrollBar()->maximum() - kNearEndPx) emit nearEnd();
    });
}

// Shared mode picks the fewest columns that keep cells within the maximum. A width of 394 gives
// 396 / 132 = 3 columns of exactly 130; 400 gives 4 columns of 98.5. The lower bound of 1 protects
// the divisions by the column count when the viewport has no width yet.
int MediaGrid::columnsFor(Mode mode, int width) {
    if (mode == Mode::gallery) return std::max(1, width / kGalleryCell);
    return std::max(1, int(std::ceil(double(width + kGap) / (kSharedMaxCell + kGap))));
}

// Spreads the width left after the gaps over the columns, so gallery cells stretch too: a width of
// 680 gives 5 columns of 134.4. The minimum of 1 keeps the cell pitch positive.
double MediaGrid::cellSize() const {
    const int n = columns();
    return std::max(1.0, double(viewport()->width() - (n - 1) * kGap) / n);
}

// Thumbnails are keyed by id, not by position, so they survive a new list and a shift of the
// indexes.
void MediaGrid::setItems(QList<std::optional<MediaItem>> items) {
    items_ = std::move(items);
    relayout();
}

void MediaGrid::setCurrent(const QString& id) {
    currentId_ = id;
    viewport()->update();
}

void MediaGrid::setFooter(Footer footer) {
    if (footer_ == footer) return;
    footer_ = footer;
    relayout();
}

int MediaGrid::scrollExtent() const {
    return verticalScrollBar()->maximum();
}

// Rows round up: 11 items in 5 columns make 3 rows. With cells of 134.4 that is 407.2, so 408
// pixels, plus 44 for a footer; a viewport of 300 then scrolls up to 152. A changed range can show
// or hide the scroll bar, which alters the width and leads back here through resizeEvent.
void MediaGrid::relayout() {
    const int n = columns();
    const int rows = (int(items_.size()) + n - 1) / n;
    const double cell = cellSize();
    const int total = int(std::ceil(rows * cell + std::max(0, rows - 1) * kGap)) +
                      (footer_ == Footer::none ? 0 : kFooterHeight);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    viewport()->update();
}

void MediaGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// For index 7 in 5 columns of 134.4, row 1 and column 2 give x = 272.8 and y = 136.4 less the
// scroll value.
QRectF MediaGrid::cellRect(int index) const {
    const int n = columns();
    const double cell = cellSize();
    const int row = index / n, col = index % n;
    return {col * (cell + kGap), row * (cell + kGap) - verticalScrollBar()->value(), cell, cell};
}

QRectF MediaGrid::chatButtonRect(int index) const {
    const QRectF r = cellRect(index);
    return {r.right() - 30, r.top() + 4, 26, 26};
}

QRectF MediaGrid::footerRect() const {
    const int n = columns();
    const int rows = (int(items_.size()) + n - 1) / n;
    const double top = rows * (cellSize() + kGap) - verticalScrollBar()->value();
    return {0, top, double(viewport()->width()), double(kFooterHeight)};
}

int MediaGrid::cellAt(QPoint pos) const {
    const double cell = cellSize();
    const int n = columns();
    const double y = pos.y() + verticalScrollBar()->value();
    const int row = int(y / (cell + kGap)), col = int(pos.x() / (cell + kGap));
    // Conversion to int truncates towards zero, so a point just left of the grid would otherwise
    // count as column 0.
    if (col >= n || pos.x() < 0 || y < 0) return -1;
    const int index = row * n + col;
    // The division assigns a gap to the cell before it, and the contains test rejects it: with
    // cells of 98.5, x = 99 falls in column 0 but hits nothing.
    return index < items_.size() && cellRect(index).contains(pos) ? index : -1;
}

void MediaGrid::centreOn(int index) {
    const int row = index / columns();
    // Row 10 with cells of 100 in a grid 600 high scrolls to 700. Gaps are left out, so the result
    // is approximate. The scroll bar clamps it, so items must be set beforehand.
    verticalScrollBar()->setValue(std::max(0, int(row * cellSize() - height() / 2.0)));
}

void MediaGrid::requestThumb(const MediaItem& item) {
    // Runs at every paint of a cell without a thumbnail, so these sets prevent duplicate loads. A
    // failed id stays in failed_ and is not tried again by this grid.
    if (pending_.contains(item.id) || failed_.contains(item.id)) return;
    const int width = mode_ == Mode::gallery ? 360 : 300;
    pending_.insert(item.id);
    // The lambda captures nothing and takes parameters instead: a coroutine copies its parameters
    // into its own frame, while captures would die with the temporary lambda at the first
    // suspension.
    im_async::spawn([](QPointer<MediaGrid> self, MediaItem item, int width) -> QCoro::Task<> {
        QImage image;
        try {
            if (item.thumbPath) {
                const QString path = *item.thumbPath;
                // Decoding runs on a pool thread so that scrolling does not wait for it. A local
                // file takes precedence over a URL.
                QFuture<QImage> decoding = QtConcurrent::run([path, width] { return fenk::media::decodeFileAt(path, width); });
                image = co_await decoding;
            } else if (item.thumbUrl) {
                auto loading = fenk::media::cachedUrlImageAt(*item.thumbUrl, width);
                image = co_await std::move(loading);
            }
        } catch (...) {
        }
        // The grid may have been destroyed during the wait. A caught exception leaves the image
        // null and so counts as a failure below.
        if (!self) co_return;
        self->pending_.remove(item.id);
        if (image.isNull()) self->failed_.insert(item.id);
        else self->thumbs_.insert(item.id, std::move(image));
        self->viewport()->update();
    }(QPointer<MediaGrid>(this), item, width));
}

void MediaGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double cell = cellSize();
    const int n = columns();
    // Starts at the first row in view: scrolled by 300 with a pitch of 136.4, it skips 2 rows and
    // begins at index 10 of 5 columns. Rows only go down, so the loop can stop at the first one
    // below the viewport.
    const int first = int(verticalScrollBar()->value() / (cell + kGap)) * n;
    for (int i = std::max(0, first); i < items_.size(); ++i) {
        const QRectF r = cellRect(i);
        if (r.top() > viewport()->height()) break;
        paintCell(p, i, r);
    }
    const QRectF foot = footerRect();
    if (footer_ == Footer::spinner && foot.top() < viewport()->height()) {
        const QColor c = mode_ == Mode::gallery ? QColor(Qt::white) : TgX::tg(this).textMuted;
        p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree: from the top, three quarters of a circle
        // clockwise.
        p.drawArc(QRectF(foot.center() - QPointF(11, 11), QSizeF(22, 22)), 90 * 16, -270 * 16);
    } else if (footer_ == Footer::retry) {
        p.setPen(TgX::tg(this).accent);
        p.setFont(uiFont(14, 500));
        p.drawText(foot, Qt::AlignCenter, i18n::t("chatSearch.retry"));
    }
}

// Paints in layers, later ones on top: tint, picture, video marks, chat button, current mark. A
// cell whose thumbnail is still loading shows just the tint beneath.
void MediaGrid::paintCell(QPainter& p, int index, const QRectF& r) {
    const bool gallery = mode_ == Mode::gallery;
    p.fillRect(r, gallery ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15));
    const auto& slot = items_[index];
    const QColor iconColor = gallery ? QColor(255, 255, 255, 110) : TgX::tg(this).textMuted;
    const QRectF iconBox(r.center() - QPointF(16, 16), QSizeF(32, 32));
    if (!slot || (!slot->thumbPath && !slot->thumbUrl)) {
        if (!gallery) paintMediaIcon(p, MediaIcon::picture, iconBox, iconColor);
    } else if (auto it = thumbs_.constFind(slot->id); it != thumbs_.constEnd()) {
        paintCoverImage(p, r, *it);
    } else if (failed_.contains(slot->id)) {
        paintMediaIcon(p, MediaIcon::brokenPicture, iconBox, iconColor);
    } else {
        requestThumb(*slot);
    }
    if (slot && slot->isVideo) {
        p.setFont(uiFont(11, 500));
        const QString label = fenk::media::durationLabel(slot->duration);
        if (gallery) {
            paintMediaIcon(p, MediaIcon::play, QRectF(r.center() - QPointF(18, 18), QSizeF(36, 36)), Qt::white);
            if (slot->duration > 0) {
                const int w = p.fontMetrics().horizontalAdvance(label) + 10;
                const QRectF plate(r.right() - w - 4, r.bottom() - 22, w, 18);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 128));
                p.drawRoundedRect(plate, 4, 4);
                p.setPen(Qt::white);
                p.drawText(plate, Qt::AlignCenter, label);
            }
        } else {
            // The extra 26 holds the small play icon and the margins: a label 30 wide gets a plate
            // of 56, with 34 left for the text.
            const int w = p.fontMetrics().horizontalAdvance(label) + 26;
            const QRectF plate(r.left() + 4, r.bottom() - 22, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 128));
            p.drawRoundedRect(plate, 9, 9);
            paintMediaIcon(p, MediaIcon::play, QRectF(plate.left() + 4, plate.top() + 3, 12, 12), Qt::white);
            p.setPen(Qt::white);
            p.drawText(plate.adjusted(18, 0, -4, 0), Qt::AlignCenter, label);
        }
    }
    // Drawn for placeholders as well, matching the release handler, which reports showInChat
    // without looking for an item.
    if (!gallery) {
        const QRectF b = chatButtonRect(index);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawEllipse(b);
        paintMediaIcon(p, MediaIcon::chatBubble, b.adjusted(6, 6, -6, -6), Qt::white);
    }
    if (gallery && slot && slot->id == currentId_) {
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen width so that the whole stroke stays within the cell.
        p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

void MediaGrid::mouseMoveEvent(QMouseEvent* e) {
    const int i = cellAt(e->position().toPoint());
    const bool onFooter = footer_ == Footer::retry && footerRect().contains(e->position());
    viewport()->setCursor(i >= 0 || onFooter ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The retry footer is tested first, then the chat button before the cell under it. A right click
// or the chat button can report a placeholder's index; picked is emitted only for a cell with an
// item.
void MediaGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (footer_ == Footer::retry && footerRect().contains(pos)) {
        emit retryRequested();
        return;
    }
    const int i = cellAt(pos);
    if (i < 0) return;
    if (e->button() == Qt::RightButton) {
        emit menuRequested(i, e->globalPosition().toPoint());
    } else if (e->button() == Qt::LeftButton) {
        if (mode_ == Mode::shared && chatButtonRect(i).contains(pos)) emit showInChat(i);
        else if (items_[i]) emit picked(i);
    }
}

void MediaGrid::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();  // the right button's release opens the menu
}

}  // namespace fenk::ui::media_pages

#include "moc_media_grid.cpp"
