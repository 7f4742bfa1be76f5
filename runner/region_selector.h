#pragma once
// The full-screen window of a region screenshot: the frozen desktop, dimmed,
// with the dragged rectangle shown undimmed. Left-drag selects; a drag under
// 4 px in either direction is dropped (the user tries again); Esc or a
// right-click cancels.
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

namespace fenk::runner {

class RegionSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinSelection = 4;
    static constexpr int kDimAlpha = 110;

    // shot: the whole virtual desktop in device pixels; geometry: where it lies
    // in desktop coordinates. done runs once: the selected pixels, or a null
    // image when cancelled.
    RegionSelector(QImage shot, QRect geometry, std::function<void(QImage)> done);
    ~RegionSelector() override;

    void open();
    bool selectionShown() const { return selectionShown_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRect selection() const;
    void finish(bool accept);

    QImage shot_;
    QImage dimmed_;
    std::function<void(QImage)> done_;
    QPoint start_, end_;
    bool dragging_ = false;
    bool selectionShown_ = false;
};

}  // namespace fenk::runner
