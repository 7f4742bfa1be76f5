/*
 * Declares two widgets that show an ImageEditor's state and pass mouse input to it. They keep only
 * a reference, so the editor must outlive them; it does so by being their ancestor in the widget
 * tree.
 */
#pragma once
// The editor's canvas and colour row, painted widgets of the editor page.
#include <QWidget>

namespace fenk::ui::media_pages {

class ImageEditor;

class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(ImageEditor& editor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ImageEditor& editor_;
    // True from an accepted left press until the release; moves are ignored otherwise.
    bool dragging_ = false;
};

class ColourRow : public QWidget {
    Q_OBJECT
public:
    explicit ColourRow(ImageEditor& editor, QWidget* parent = nullptr);
    QRectF discRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    ImageEditor& editor_;
};

}  // namespace fenk::ui::media_pages
