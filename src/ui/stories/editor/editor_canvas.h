#pragma once
// The story editor's canvas and filter strip, each painted by one widget.
// The canvas shows the medium fitted in its box through the current filter,
// the overlays on top, the bin while an overlay is dragged and a dark layer
// while an action runs; it turns mouse drags, pinches, the wheel and
// horizontal swipes into the editor's changes. The strip shows one filtered
// copy of the picture per filter (labels only for a video).
#include "ui/stories/editor/editor_state.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace fenk::ui::stories::editor {

class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(EditorState& state, QWidget* parent = nullptr);

    // The picture (or the current video frame); unfiltered.
    void setPicture(const QImage& picture);
    void setError(const QString& text);
    // The medium's box in the canvas (the whole canvas while its size is unknown).
    QRectF mediaBox() const;
    // The overlay under a point of the canvas (topmost first), or -1.
    int overlayAt(QPointF point) const;
    const OverlayDrag& drag() const { return drag_; }
    // Pinch of an overlay: scale and rotation (radians) since it began.
    void pinchOverlay(int index, QPointF focal, double scale, double rotation, bool finished);

    // An overlay changed, was removed, or the filter moved (the page rebuilds).
    std::function<void()> onChanged;
    // A text overlay was tapped.
    std::function<void(int index)> onTapText;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    QRectF overlayRect(int index, const QRectF& box) const;
    std::optional<QRectF> binOnScreen() const;

    EditorState& state_;
    QImage picture_;
    QString error_;
    // The filtered picture at the box's size, remade on a new size or filter.
    QPixmap shown_;
    QString shownFilter_;
    QSize shownSize_;
    qint64 shownKey_ = 0, madeKey_ = -1;
    OverlayDrag drag_;
    bool pressed_ = false, moved_ = false;
    int pressedOverlay_ = -1;
    QPointF pressAt_;
    qint64 pressMs_ = 0;
    double pinchScale_ = 1, pinchTurn_ = 0;
};

class FilterStrip : public QWidget {
    Q_OBJECT
public:
    FilterStrip(EditorState& state, bool video, QWidget* parent = nullptr);
    // The picture the copies are made from (decoded 120 px wide).
    void setPicture(const QImage& picture);
    QSize sizeHint() const override;
    // The entry under a point, or -1.
    int entryAt(QPoint p) const;
    std::function<void(int index)> onChoose;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    EditorState& state_;
    bool video_;
    QList<QImage> copies_;
};

}  // namespace fenk::ui::stories::editor
