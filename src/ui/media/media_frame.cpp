/*
 * Builds the viewer's frame: a centred panel with a button bar, a MediaArea and an optional
 * footer, plus previous and next arrows at the window's edges. Buttons, arrow keys and swipes all
 * meet in step(), and zoom buttons change the area's transform, whose signal updates the
 * percentage through refreshBar(). Navigation and saving are optional, and their widgets exist
 * only when the arguments ask for them. save() runs as a coroutine that may outlast the frame.
 */
#include "ui/media/media_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/clock.h"
#include "im/session/im_async.h"
#include "media/download_cache.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/media/media_area.h"
#include "ui/media/media_icons.h"
#include "ui/media/media_save.h"
#include "ui/media/viewer_route.h"
#include "ui/media/viewer_rules.h"
#include "ui/widgets/common.h"

namespace fenk::ui::media_pages {
namespace {

QToolButton* roundArrow(MediaIcon icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = mediaButton(icon, tip, name, Qt::white, 24);
    b->setParent(parent);
    b->setFixedSize(44, 44);
    // The radius is half of the 44 pixel side, which makes the button a circle.
    b->setStyleSheet("QToolButton{border:none;border-radius:22px;background:rgba(0,0,0,150);}"
                     "QToolButton:hover{background:rgba(40,40,40,200);}");
    return b;
}

}  // namespace

MediaFrame::MediaFrame(FrameArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName("mediaFrame");
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QWidget(this);
    panel_->setObjectName("mediaPanel");
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setFixedHeight(int(kBarHeight));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    auto* zoomOut = mediaButton(MediaIcon::zoomOut, i18n::t("common.zoomOut"), "mediaZoomOut");
    auto* zoomIn = mediaButton(MediaIcon::zoomIn, i18n::t("common.zoomIn"), "mediaZoomIn");
    percent_ = new QLabel("100%");
    percent_->setObjectName("mediaZoomPercent");
    percent_->setFixedWidth(52);
    percent_->setAlignment(Qt::AlignCenter);
    percent_->setStyleSheet("color:white;font-size:13px;");
    row->addWidget(zoomOut);
    row->addWidget(percent_);
    row->addWidget(zoomIn);
    row->addStretch(1);
    connect(zoomOut, &QToolButton::clicked, this, [this] { zoom(0.8); });
    connect(zoomIn, &QToolButton::clicked, this, [this] { zoom(1.25); });
    if (args_.nav) {
        navLabel_ = new QLabel(args_.nav->label);
        navLabel_->setObjectName("mediaNavLabel");
        navLabel_->setStyleSheet("color:white;font-size:13px;");
        row->addWidget(navLabel_);
        row->addSpacing(6);
        auto* all = mediaButton(MediaIcon::grid, i18n::t("common.viewAll"), "mediaViewAll");
        // Looks up args_.nav at the time of the click, so a callback replaced through setNav()
        // takes effect without reconnecting.
        connect(all, &QToolButton::clicked, this, [this] {
            if (args_.nav && args_.nav->onList) args_.nav->onList();
        });
        row->addWidget(all);
    }
    if (args_.saveSource) {
        save_ = mediaButton(MediaIcon::download, i18n::t("common.save"), "mediaSave");
        connect(save_, &QToolButton::clicked, this, [this] { launch(this, save()); });
        row->addWidget(save_);
    }
    auto* close = mediaButton(MediaIcon::close, i18n::t("common.close"), "mediaClose");
    connect(close, &QToolButton::clicked, this, [this] { closeViewer(this); });
    row->addWidget(close);
    column->addWidget(bar);

    area_ = new MediaArea;
    area_->onTap = args_.onTap;
    // Without navigation onSwipe stays unset, and MediaArea then ignores swipes.
    if (args_.nav) area_->onSwipe = [this](int direction) { step(direction); };
    // Wheel zooming happens inside the area, so the label follows this signal rather than the zoom
    // buttons.
    connect(area_, &MediaArea::transformChanged, this, &MediaFrame::refreshBar);
    column->addWidget(area_, 1);
    // Without a footer the area ends the panel, and MediaArea then rounds its lower corners.
    if (args_.footer) column->addWidget(args_.footer);

    if (args_.nav) {
        // The arrows belong to the frame, not the panel, so they can stand outside the panel;
        // resizeEvent() places them.
        prev_ = roundArrow(MediaIcon::chevronLeft, i18n::t("common.previous"), "mediaPrev", this);
        next_ = roundArrow(MediaIcon::chevronRight, i18n::t("common.next"), "mediaNext", this);
        // An unset callback means there is nowhere to go in that direction, so the arrow is
        // disabled.
        prev_->setEnabled(bool(args_.nav->onPrev));
        next_->setEnabled(bool(args_.nav->onNext));
        connect(prev_, &QToolButton::clicked, this, [this] { step(-1); });
        connect(next_, &QToolButton::clicked, this, [this] { step(1); });
    }
    // Needs percent_ and area_, so it comes after both are made.
    refreshBar();
}

// Used for the panel's geometry, its painted ground and the click test in mousePressEvent(), so
// the three agree.
QRect MediaFrame::panelRect() const {
    const QSizeF box = mediaBoxSize(args_.size, QSizeF(size()));
    return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box).toRect();
}

void MediaFrame::resizeEvent(QResizeEvent*) {
    panel_->setGeometry(panelRect());
    if (prev_) prev_->move(8, (height() - prev_->height()) / 2);
    // In a frame 1000 wide, the 44 pixel arrow starts at 1000 - 8 - 44 = 948.
    if (next_) next_->move(width() - 8 - next_->width(), (height() - next_->height()) / 2);
}

void MediaFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(panelRect()), 12, 12);
    // The panel's children draw no ground of their own, so the corners stay round.
    p.fillPath(path, kViewerPanel);
}

void MediaFrame::setNav(MediaNav nav) {
    // The label and arrows are created only if the constructor was given navigation, so it can be
    // replaced later but not added.
    if (!args_.nav) return;
    args_.nav = std::move(nav);
    navLabel_->setText(args_.nav->label);
    prev_->setEnabled(bool(args_.nav->onPrev));
    next_->setEnabled(bool(args_.nav->onNext));
}

void MediaFrame::refreshBar() {
    percent_->setText(zoomLabel(area_->transform()));
    // save_ is null when there is nothing to save.
    if (save_) save_->setEnabled(!saving_);
}

void MediaFrame::zoom(double factor) {
    // The buttons have no pointer position to zoom about, so they use the area's centre: (400,
    // 300) for 800 by 600.
    area_->setTransform(zoomStep(area_->transform(), factor, QPointF(area_->width() / 2.0, area_->height() / 2.0)));
}

void MediaFrame::step(int direction) {
    if (!args_.nav) return;
    const auto& action = direction < 0 ? args_.nav->onPrev : args_.nav->onNext;
    // Keys and swipes aren't stopped by a disabled arrow, so an unset callback is tested here as
    // well.
    if (action) action();
}

void MediaFrame::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape: closeViewer(this); break;
    case Qt::Key_Left: step(-1); break;
    case Qt::Key_Right: step(1); break;
    // Returns before accept(), leaving other keys to the default handling.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void MediaFrame::mousePressEvent(QMouseEvent* e) {
    // A click on the barrier around the panel closes the viewer.
    if (!panelRect().contains(e->position().toPoint())) closeViewer(this);
}

QCoro::Task<> MediaFrame::save() {
    // saving_ allows one save at a time and is cleared only at the end, after success or failure.
    if (!args_.saveSource || saving_) co_return;
    Alive alive(this);
    saving_ = true;
    refreshBar();
    // Copied into the coroutine frame, so it stays valid in the catch block even if the frame
    // widget is gone.
    const QString source = *args_.saveSource;
    bool failed = false;
    try {
        const QString name = mediaSaveName(source, args_.isVideo, Clock::I().nowMs());
        QString file = source;
        if (isWebUrl(source)) {
            // A web source is first fetched to a local file. Only a video is fetched under its
            // save name, but the saved file gets that name either way.
            auto fetching = fenk::media::cachedDownload(source, args_.isVideo ? name : QStringLiteral("image"));
            file = co_await std::move(fetching);
        }
        // The frame may have been closed during the download; the save step needs it, so it is
        // skipped then.
        if (alive) {
            auto saving = saveMediaFile(this, file, name);
            co_await std::move(saving);
        }
    } catch (const std::exception& e) {
        qWarning("saving %s failed: %s", qPrintable(source), e.what());
        failed = true;
    } catch (...) {
        failed = true;
    }
    // Comes before the toast and the members below, since both paths, normal and failed, may get
    // here after the frame is destroyed.
    if (!alive) co_return;
    if (failed) common::toast(this, i18n::t("common.saveFailed"));
    saving_ = false;
    refreshBar();
}

}  // namespace fenk::ui::media_pages

#include "moc_media_frame.cpp"
