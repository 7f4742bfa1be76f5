#pragma once
// A feed video over its cover: the picture, scaled by the fit and clipped,
// fades in (250 ms, none when animations are off) once the video shows
// frames; above it the load overlay: a spinner while waiting, a retry pill
// when slow or failed. A tap anywhere else goes to onTap.
#include "feed/feed_video.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class QVariantAnimation;

namespace fenk::ui::feed {

class FeedSpinner;

// The spinner or the retry pill for a video's load state.
class VideoLoadOverlay : public QWidget {
public:
    VideoLoadOverlay(fenk::feed::LoadWatch& watch, std::function<void()> onRetry, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void show_(fenk::feed::VideoLoad load);
    FeedSpinner* spinner_;
    QPushButton* retry_;
};

class FeedVideoView : public QWidget {
public:
    explicit FeedVideoView(QWidget* parent = nullptr);

    // video may be null (the cover alone); the view does not own it.
    void setVideo(fenk::feed::FeedVideo* video);
    void setCover(QImage cover);
    // Qt::KeepAspectRatioByExpanding fills (cover), Qt::KeepAspectRatio fits inside.
    void setFit(Qt::AspectRatioMode fit);
    // Behind a video shown whole: a small blurred picture drawn enlarged to
    // cover the view under a dark veil (null: the plain background).
    void setBackdrop(QImage blurred);
    const QImage& backdrop() const { return backdrop_; }
    QColor background = Qt::black;
    std::function<void()> onTap;
    double pictureOpacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    QRect placed(QSize source) const;

    QPointer<fenk::feed::FeedVideo> video_;
    QMetaObject::Connection changed_;
    QImage cover_;
    QImage backdrop_;
    Qt::AspectRatioMode fit_ = Qt::KeepAspectRatioByExpanding;
    double opacity_ = 0;
    double target_ = 0;
    QVariantAnimation* fade_;
    VideoLoadOverlay* overlay_ = nullptr;
};

}  // namespace fenk::ui::feed
