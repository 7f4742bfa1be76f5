#pragma once
// The full-screen image editor: rectangles, ellipses, arrows, pen strokes,
// text and a mosaic brush in six colours, with undo. Done gives a PNG of the
// picture's own size, or the input bytes untouched when nothing was drawn.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QWidget>

#include <optional>

#include "ui/media/editor/edit_marks.h"

class QToolButton;

namespace fenk::ui::media_pages {

class EditorCanvas;
class ColourRow;

class ImageEditor : public QWidget {
    Q_OBJECT
public:
    explicit ImageEditor(QByteArray bytes, QWidget* parent = nullptr);
    ~ImageEditor() override;

    bool ready() const { return !picture_.isNull() && !mosaic_.isNull(); }
    const QImage& picture() const { return picture_; }
    const QImage& mosaic() const { return mosaic_; }
    const QList<Mark>& marks() const { return marks_; }
    const std::optional<Mark>& currentMark() const { return current_; }
    EditTool tool() const { return tool_; }
    QRgb colour() const { return colour_; }
    double scale() const { return scale_; }
    bool busy() const { return busy_; }

    void setTool(EditTool tool);
    void setColour(QRgb colour);
    void undo();
    // Drag gestures in canvas pixels.
    void dragStart(QPointF canvasPos);
    void dragMove(QPointF canvasPos);
    void dragEnd();
    // A text at a canvas point (after the text dialog).
    void addTextAt(QPointF canvasPos, const QString& text);
    QCoro::Task<> askText(QPointF canvasPos);
    QCoro::Task<> done();
    void cancel();

    // Layout: screen pixels per picture pixel for a canvas area.
    static double fitScale(QSize area, QSize picture);
    // Where the picture sits in the canvas.
    QRectF pictureRect() const;

signals:
    void finished(std::optional<QByteArray> result);
    void changed();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void refresh();
    QPointF toPicture(QPointF canvasPos) const;

    QByteArray bytes_;
    QImage picture_, display_, mosaic_;
    QList<Mark> marks_;
    std::optional<Mark> current_;
    EditTool tool_ = EditTool::rect;
    QRgb colour_ = kEditorColours[0];
    double scale_ = 1;
    bool busy_ = false, closed_ = false;
    EditorCanvas* canvas_;
    ColourRow* colours_;
    QList<QToolButton*> tools_;
    QToolButton* undo_;
    QToolButton* done_;
    friend class EditorCanvas;
};

// Opens the editor over the window; the result bytes, or nothing when cancelled.
QCoro::Task<std::optional<QByteArray>> editImage(const QWidget* context, QByteArray bytes);

}  // namespace fenk::ui::media_pages
