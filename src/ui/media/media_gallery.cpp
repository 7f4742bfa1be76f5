/*
 * Shows one media item at a time and, on request, a list of all of them above it. GalleryState
 * holds the items, the position and the loading, and this view only reflects it: a button calls
 * the state, the state's changed signal runs sync, and sync rebuilds or refreshes the frame and
 * refills the grid. Either the frame or the list panel is visible, and listPanel_ being non-null
 * decides which. The state keeps items oldest first while the grid gets them newest first, so
 * indexes are mirrored between the two.
 */
#include "ui/media/media_gallery.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_grid.h"
#include "ui/media/media_icons.h"
#include "ui/media/media_viewers.h"
#include "ui/media/viewer_route.h"
#include "ui/widgets/common.h"

namespace fenk::ui::media_pages {

MediaGalleryView::MediaGalleryView(QList<MediaItem> items, QString startId, bool atStart, OlderLoader loader,
                                   QWidget* parent)
    : QWidget(parent),
      state_(new GalleryState(std::move(items), std::move(startId), atStart, std::move(loader), this)) {
    setObjectName("mediaGallery");
    setFocusPolicy(Qt::StrongFocus);
    connect(state_, &GalleryState::changed, this, &MediaGalleryView::sync);
    connect(state_, &GalleryState::loadFailed, this, [this](const QString& err) {
        common::toast(this, i18n::t("app.chat.chatPage.loadFailed", {{"err", err}}));
    });
    // The first item is shown by hand, because changed reports only later moves. The connections
    // stand before the prefetch so that its result or failure is not missed.
    showItem();
    state_->prefetchSoon();
}

MediaGalleryView::~MediaGalleryView() {
    state_->close();
}

MediaFrame* MediaGalleryView::itemView() const {
    return frame_.data();
}

MediaNav MediaGalleryView::navFor() {
    MediaNav nav;
    nav.label = state_->label();
    nav.onList = [this] { openList(); };
    // A callback left empty means there is no neighbour on that side. Going back is a task because
    // older items may have to be loaded first; going forward is a plain call.
    if (state_->hasPrev()) nav.onPrev = [this] { im_async::spawn(state_->prev()); };
    if (state_->hasNext()) nav.onNext = [this] { state_->next(); };
    return nav;
}

void MediaGalleryView::showItem() {
    const MediaItem* item = state_->current();
    // Deleted later, not at once: a step may start from an arrow inside this very frame, whose
    // handler is then still on the stack.
    if (frame_) frame_->deleteLater();
    frame_ = nullptr;
    frameId_.clear();
    if (!item) return;
    const std::optional<QSizeF> size = item->size ? std::optional(QSizeF(*item->size)) : std::nullopt;
    if (item->isVideo) {
        frame_ = makeVideoViewer({.source = item->localPath.value_or(item->url.value_or(QString())),
                                  .size = size,
                                  .allowSave = true,
                                  .nav = navFor()});
    } else {
        frame_ = makeImageViewer(
            {.url = item->url, .localPath = item->localPath, .size = size, .allowSave = true, .nav = navFor()});
    }
    frameId_ = item->id;
    // setParent hides a widget, so visibility is set explicitly after it. With the list open the
    // new frame stays hidden and takes no focus.
    frame_->setParent(this);
    frame_->setGeometry(rect());
    frame_->setVisible(!listOpen());
    if (!listOpen()) frame_->setFocus();
}

// Rebuilds the frame only when the current id differs from the shown one. If older items merely
// arrive, the same viewer stays and just gets a new label and arrows.
void MediaGalleryView::sync() {
    const MediaItem* item = state_->current();
    if (!item || item->id != frameId_) showItem();
    else if (frame_) frame_->setNav(navFor());
    if (listOpen()) fillGrid();
}

QRect MediaGalleryView::listRect() const {
    // 85 percent of the view, capped at 720 by 620 and centred. A view of 800 by 600 gives 680 by
    // 510 at (60, 45).
    const int w = int(std::min(0.85 * width(), 720.0)), h = int(std::min(0.85 * height(), 620.0));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void MediaGalleryView::openList() {
    if (listOpen()) return;
    listPanel_ = new QWidget(this);
    listPanel_->setObjectName("galleryList");
    auto* column = new QVBoxLayout(listPanel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(48);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    auto* back = mediaButton(MediaIcon::back, i18n::t("common.back"), "galleryBack");
    auto* title = new QLabel(i18n::t("common.allMedia"));
    title->setStyleSheet("color:white;font-size:16px;font-weight:600;");
    auto* close = mediaButton(MediaIcon::close, i18n::t("common.close"), "galleryClose");
    row->addWidget(back);
    row->addWidget(title, 1);
    row->addWidget(close);
    column->addWidget(bar);
    grid_ = new MediaGrid(MediaGrid::Mode::gallery);
    column->addWidget(grid_, 1);
    connect(back, &QToolButton::clicked, this, &MediaGalleryView::closeList);
    connect(close, &QToolButton::clicked, this, [this] { closeViewer(this); });
    connect(grid_, &MediaGrid::picked, this, [this](int cell) {
        // The grid shows the newest first.
        const int i = int(state_->items().size()) - 1 - cell;
        closeList();
        state_->pick(i);
    });
    connect(grid_, &MediaGrid::nearEnd, this, [this] { state_->retry(); });
    listPanel_->setGeometry(listRect());
    if (frame_) frame_->hide();
    listPanel_->show();
    // Order matters: the panel needs its geometry and must be shown for the grid to know its
    // width, and the grid must be filled before centreOn, since the scroll bar clamps to the range
    // the items give it.
    fillGrid();
    grid_->centreOn(int(state_->items().size()) - 1 - state_->index());
    setFocus();
    update();
}

void MediaGalleryView::fillGrid() {
    QList<std::optional<MediaItem>> cells;
    const auto& items = state_->items();
    for (auto it = items.crbegin(); it != items.crend(); ++it) cells.append(*it);
    grid_->setItems(std::move(cells));
    grid_->setCurrent(state_->currentId());
    grid_->setFooter(state_->loading() ? MediaGrid::Footer::spinner : MediaGrid::Footer::none);
    if (state_->atStart() || state_->failed() || state_->loading()) return;
    // Waits for the event loop so the layout settles. The grid is the timer's context, so its
    // deletion cancels the call; grid_ is tested as well, because closeList clears it before the
    // deletion happens. Without this check, a grid too short to scroll would never emit nearEnd.
    // Each sync with the list open comes back here, so loading can repeat until the panel is full.
    QTimer::singleShot(0, grid_, [this] {
        // The grid does not fill its panel yet: fetch older items.
        if (grid_ && grid_->scrollExtent() < 200 && !state_->loading() && !state_->failed())
            im_async::spawn(state_->loadMore());
    });
}

void MediaGalleryView::closeList() {
    if (!listOpen()) return;
    listPanel_->hide();
    // Deferred because the call can come from the panel's own button or grid. Clearing both
    // pointers makes listOpen() false right away.
    listPanel_->deleteLater();
    listPanel_ = nullptr;
    grid_ = nullptr;
    if (frame_) {
        frame_->show();
        frame_->setFocus();
    }
    update();
}

void MediaGalleryView::resizeEvent(QResizeEvent*) {
    if (frame_) frame_->setGeometry(rect());
    if (listPanel_) listPanel_->setGeometry(listRect());
}

// Paints the rounded backing behind the list panel, which is why openList and closeList call
// update().
void MediaGalleryView::paintEvent(QPaintEvent*) {
    if (!listOpen()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(listRect()), 12, 12);
    p.fillPath(path, kViewerPanel);
}

void MediaGalleryView::keyPressEvent(QKeyEvent* e) {
    // Escape peels off one layer: first the list, then the viewer.
    if (e->key() == Qt::Key_Escape) {
        if (listOpen()) closeList();
        else closeViewer(this);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MediaGalleryView::mousePressEvent(QMouseEvent* e) {
    if (!listOpen() || !listRect().contains(e->position().toPoint())) closeViewer(this);
}

void openMediaGallery(const QWidget* context, bool atStart, QList<MediaItem> items, OlderLoader loader,
                      QString startId) {
    auto* view = new MediaGalleryView(std::move(items), std::move(startId), atStart, std::move(loader));
    im_async::spawn(showMediaViewer(context, view));
}

}  // namespace fenk::ui::media_pages

#include "moc_media_gallery.cpp"
