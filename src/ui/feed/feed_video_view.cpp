/*
 * Layers a video's current frame over its cover and puts a load overlay on top. setVideo ties the
 * view to one video: its changed signal runs follow, which picks the picture's target opacity and
 * starts the fade, and paintEvent draws with whatever opacity_ has reached. The overlay listens to
 * the video's load watch by itself, so it is rebuilt with each new video.
 */
#include "ui/feed/feed_video_view.h"

#include "services/i18n.h"
#include "ui/feed/feed_spinner.h"
#include "ui/theme/theme.h"
#include "ui/theme/video_nav_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVariantAnimation>

namespace fenk::ui::feed {

using fenk::feed::VideoLoad;

VideoLoadOverlay::VideoLoadOverlay(fenk::feed::LoadWatch& watch, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    spinner_ = new FeedSpinner(40, Qt::white, 3, this);
    spinner_->setObjectName("video-spinner");
    retry_ = new QPushButton(this);
    retry_->setObjectName("video-retry");
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setFont(uiFont(14));
    retry_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    retry_->setIconSize(QSize(18, 18));
    retry_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,153); color: white; border: none;"
                                         " border-radius: 20px; padding: 10px 16px; }"));
    connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) onRetry();
    });
    // Bound last, since show_ uses both child widgets.
    watch.value.bind(this, [this](const VideoLoad& load) { show_(load); });
}

void VideoLoadOverlay::show_(VideoLoad load) {
    spinner_->setVisible(load == VideoLoad::spinner);
    const bool pill = load == VideoLoad::slow || load == VideoLoad::failed;
    if (pill) {
        retry_->setText(QStringLiteral(" ") + i18n::t(load == VideoLoad::slow ? "video.slow" : "video.failed"));
        retry_->adjustSize();
    }
    retry_->setVisible(pill);
    // Only the pill takes taps; the rest lets them through to the video.
    setAttribute(Qt::WA_TransparentForMouseEvents, !pill);
    // The pill's size changes with its text, so both children are centred again and the mask is
    // renewed. The handler doesn't read its event, so null is fine here.
    resizeEvent(nullptr);
}

void VideoLoadOverlay::resizeEvent(QResizeEvent*) {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    retry_->move((width() - retry_->width()) / 2, (height() - retry_->height()) / 2);
    // The mask cuts the overlay down to the pill, so taps beside it reach the video view below.
    if (retry_->isVisible()) setMask(retry_->geometry());
    else clearMask();
}

FeedVideoView::FeedVideoView(QWidget* parent) : QWidget(parent), fade_(new QVariantAnimation(this)) {
    setObjectName("feed-video");
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    fade_->setObjectName("video-picture-fade");
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
}

// The old signal connection and overlay go before the new video is stored, so neither can act on
// the wrong one. The retry callback reads video_ when clicked, and as a QPointer it is null once
// the video has been deleted.
void FeedVideoView::setVideo(fenk::feed::FeedVideo* video) {
    if (video_ == video) return;
    disconnect(changed_);
    delete overlay_;
    overlay_ = nullptr;
    video_ = video;
    if (video) {
        changed_ = connect(video, &fenk::feed::FeedVideo::changed, this, [this] { follow(); });
        overlay_ = new VideoLoadOverlay(
            video->watch,
            [this] {
                if (video_) video_->retry();
            },
            this);
        overlay_->setGeometry(rect());
        overlay_->show();
    }
    follow();
}

void FeedVideoView::setCover(QImage cover) {
    cover_ = std::move(cover);
    update();
}

void FeedVideoView::setBackdrop(QImage blurred) {
    backdrop_ = std::move(blurred);
    update();
}

void FeedVideoView::setFit(Qt::AspectRatioMode fit) {
    fit_ = fit;
    update();
}

void FeedVideoView::follow() {
    // A video that failed shows its cover again, not its last frame.
    const bool failed = video_ && video_->watch.get() == VideoLoad::failed;
    const double target = video_ && !failed && video_->initialized() && video_->showing() ? 1.0 : 0.0;
    // changed can fire repeatedly with the same outcome; comparing targets keeps a running fade
    // from being restarted each time. A reversal starts at the current opacity: a fade in stopped
    // at 0.6 goes back from 0.6 without a jump.
    if (target != target_) {
        target_ = target;
        fade_->stop();
        fade_->setDuration(videoFadeOf(this));
        // With no duration the end value is set directly, and the update below shows it.
        if (fade_->duration() <= 0) {
            opacity_ = target;
        } else {
            fade_->setStartValue(opacity_);
            fade_->setEndValue(target);
            fade_->start();
        }
    }
    update();
}

// Centres the source after scaling it by fit_. In a 400 x 800 view, a 1600 x 900 picture that
// fills becomes 1422 x 800 at x = -511, its sides clipped; fitted inside it becomes 400 x 225 at y
// = 287. An empty size gives the whole view.
QRect FeedVideoView::placed(QSize source) const {
    if (source.isEmpty()) return rect();
    const QSize s = source.scaled(size(), fit_);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void FeedVideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    p.fillRect(rect(), background);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!backdrop_.isNull()) {
        // Enlarged 1.15 times about the centre, so the blurred edges stay outside.
        const QSize s = backdrop_.size().scaled(size() * 1.15, Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), backdrop_);
        QColor veil = background;
        veil.setAlphaF(0.45);
        p.fillRect(rect(), veil);
    }
    // The cover stays fully opaque under the frame, so a fade blends between the two and a missing
    // frame leaves the cover in view.
    if (!cover_.isNull()) p.drawImage(placed(cover_.size()), cover_);
    if (video_ && video_->controller() && opacity_ > 0) {
        const QImage frame = video_->controller()->frame();
        if (!frame.isNull()) {
            p.setOpacity(opacity_);
            // The player's video size sets the proportions; the frame's own size serves only while
            // that is empty.
            const QSize natural = video_->controller()->videoSize().isEmpty() ? frame.size()
                                                                                : video_->controller()->videoSize();
            p.drawImage(placed(natural), frame);
        }
    }
}

void FeedVideoView::resizeEvent(QResizeEvent*) {
    if (overlay_) overlay_->setGeometry(rect());
}

void FeedVideoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onTap) onTap();
}

}  // namespace fenk::ui::feed
