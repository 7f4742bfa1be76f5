#pragma once
// The blend toward the dark full-bleed video look: moves its value to 1 while
// the videos pane is current and back to 0 otherwise, eased out over the
// theme's video fade (at once when the platform asks for fewer animations),
// and tells its listener each step. The square tab and the narrow home
// window's tab bar each hold one, so both blend with the same timing.
#include <QObject>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace fenk::ui {

class VideoTint : public QObject {
    Q_OBJECT
public:
    // onBlend(t) runs for every step of the blend; view gives the fade time.
    VideoTint(QWidget* view, std::function<void(double t)> onBlend);

    void setVideos(bool videos);
    bool videos() const { return videos_; }
    double blend() const { return blend_; }

private:
    void step(double t);

    QWidget* view_;
    std::function<void(double)> onBlend_;
    QVariantAnimation* anim_;
    bool videos_ = false;
    double blend_ = 0;
};

}  // namespace fenk::ui
