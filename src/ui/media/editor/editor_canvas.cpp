/*
 * Paints the picture being edited with its marks, and the row of colour discs, and turns mouse
 * input into calls on the ImageEditor. Both widgets hold a reference to the editor and read its
 * state whenever they paint. A left press starts a drag, or asks for a text, and later moves and
 * the release go to the editor only while that drag lasts. The canvas also writes the editor's
 * scale_, which the editor uses to map pointer positions back to the picture.
 */
#include "ui/media/editor/editor_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "im/session/im_async.h"
#include "ui/media/editor/image_editor.h"
#include "ui/media/viewer_route.h"

namespace fenk::ui::media_pages {

void paintViewerSpinner(QPainter& p, const QPointF& centre, double radius);

EditorCanvas::EditorCanvas(ImageEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName("editorCanvas");
    setCursor(Qt::CrossCursor);
}

void EditorCanvas::resizeEvent(QResizeEvent*) {
    if (editor_.ready()) editor_.scale_ = ImageEditor::fitScale(size(), editor_.picture_.size());
}

void EditorCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF1E1E1E));
    if (!editor_.ready()) {
        paintViewerSpinner(p, QRectF(rect()).center(), 16);
        return;
    }
    // Fitted again before drawing, because pictureRect() uses scale_ and the pointer mapping has
    // to match what is on screen.
    editor_.scale_ = ImageEditor::fitScale(size(), editor_.picture_.size());
    const QRectF box = editor_.pictureRect();
    p.translate(box.topLeft());
    p.scale(editor_.scale_, editor_.scale_);
    p.setClipRect(QRectF(QPointF(0, 0), QSizeF(editor_.picture_.size())));
    // display_ may be a reduced copy, so the full picture's size is passed with it; marks are held
    // in full picture pixels.
    paintAll(p, editor_.display_, editor_.picture_.size(), editor_.mosaic_, editor_.marks_,
             editor_.current_ ? &*editor_.current_ : nullptr);
}

void EditorCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !editor_.ready()) return;
    if (editor_.tool() == EditTool::text) {
        // dragging_ stays false here, so the moves and release after this press do nothing.
        im_async::spawn(editor_.askText(e->position()));
        return;
    }
    dragging_ = true;
    editor_.dragStart(e->position());
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) editor_.dragMove(e->position());
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_) return;
    dragging_ = false;
    editor_.dragEnd();
}

ColourRow::ColourRow(ImageEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName("editorColours");
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
}

QRectF ColourRow::discRect(int index) const {
    const double pitch = 36;
    // Centre of the first disc. With six colours and a width of 400 it is 200 - 108 + 18 = 110, so
    // an unselected first disc spans x 101 to 119.
    const double left = width() / 2.0 - pitch * kEditorColours.size() / 2 + pitch / 2;
    const bool selected = kEditorColours[size_t(index)] == editor_.colour();
    const double d = selected ? 24 : 18;
    return {left + index * pitch - d / 2, height() / 2.0 - d / 2, d, d};
}

void ColourRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(kEditorColours.size()); ++i) {
        const bool selected = kEditorColours[size_t(i)] == editor_.colour();
        const double ring = selected ? 3 : 1.5;
        p.setPen(QPen(Qt::white, ring));
        p.setBrush(QColor::fromRgba(kEditorColours[size_t(i)]));
        // The pen is centred on the outline, so insetting by half the ring keeps the stroke inside
        // discRect().
        p.drawEllipse(discRect(i).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
}

void ColourRow::mousePressEvent(QMouseEvent* e) {
    for (int i = 0; i < int(kEditorColours.size()); ++i)
        if (discRect(i).adjusted(-6, -8, 6, 8).contains(e->position())) editor_.setColour(kEditorColours[size_t(i)]);
}

}  // namespace fenk::ui::media_pages
