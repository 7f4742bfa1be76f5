/*
 * Animates one value between 0 and 1 as the videos pane comes and goes, passing each step to the
 * listener.
 */
#include "ui/theme/video_tint.h"

#include "ui/theme/video_nav_theme.h"

#include <QVariantAnimation>
#include <QWidget>

namespace fenk::ui {

VideoTint::VideoTint(QWidget* view, std::function<void(double t)> onBlend)
    : QObject(view), view_(view), onBlend_(std::move(onBlend)), anim_(new QVariantAnimation(this)) {
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
}

void VideoTint::setVideos(bool videos) {
    // Repeated calls don't restart a running fade, and an initial false reports nothing.
    if (videos == videos_) return;
    videos_ = videos;
    const double target = videos ? 1.0 : 0.0;
    anim_->stop();
    const int fade = videoFadeOf(view_);
    if (fade <= 0) {
        step(target);
        return;
    }
    anim_->setDuration(fade);
    // Starts from the value last shown, so switching back at 0.6 fades from 0.6 without a jump.
    anim_->setStartValue(blend_);
    anim_->setEndValue(target);
    anim_->start();
}

void VideoTint::step(double t) {
    blend_ = t;
    if (onBlend_) onBlend_(t);
}

}  // namespace fenk::ui

#include "moc_video_tint.cpp"
