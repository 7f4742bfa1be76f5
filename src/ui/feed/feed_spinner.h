#pragma once
// A turning arc for waits (the music list loading, a video waiting for
// data); it turns on the app clock only while shown.
#include "engine/clock.h"

#include <QColor>
#include <QWidget>

namespace fenk::ui::feed {

class FeedSpinner : public QWidget {
public:
    FeedSpinner(int size, QColor color, qreal stroke, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int size_;
    QColor color_;
    qreal stroke_;
    int angle_ = 0;
    TimerHandle turn_;
};

}  // namespace fenk::ui::feed
