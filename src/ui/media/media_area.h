#pragma once
// The pan-and-zoom area of a viewer: paints its content fitted and centred
// under the shared transform; drags pan while zoomed and swipe while not,
// the wheel zooms about the pointer and a click is a tap.
#include <QTransform>
#include <QWidget>

#include <functional>

namespace fenk::ui::media_pages {

class MediaArea : public QWidget {
    Q_OBJECT
public:
    explicit MediaArea(QWidget* parent = nullptr);

    // Paints the content into box (area coordinates before the transform).
    std::function<void(QPainter&, const QRectF& box)> paintContent;
    // The content's shape; empty: it fills the area.
    std::function<QSizeF()> contentSize;
    // A click on the area.
    std::function<void()> onTap;
    // A finished horizontal swipe: -1 previous, 1 next. Unset: no swiping.
    std::function<void(int step)> onSwipe;

    const QTransform& transform() const { return transform_; }
    void setTransform(const QTransform& t);
    // The content's box at no zoom.
    QRectF fittedBox() const;
    double dragDx() const { return dragDx_; }

signals:
    void transformChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool zoomed() const;
    QTransform transform_;
    QPointF pressAt_, lastAt_;
    bool pressed_ = false, moved_ = false;
    double dragDx_ = 0;
};

}  // namespace fenk::ui::media_pages
