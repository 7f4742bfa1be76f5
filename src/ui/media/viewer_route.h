#pragma once
// The viewers' modal layer: a barrier over the whole window (black at 54 %
// for viewers, opaque for the editor) holding one scene that lays itself out.
#include <qcoro/qcorotask.h>
#include <QColor>
#include <QWidget>

#include "ui/kit/completer.h"

namespace fenk::ui::media_pages {

class ViewerRoute : public QWidget {
    Q_OBJECT
public:
    ViewerRoute(QWidget* scene, QColor barrier);
    // Deleted with its window: whoever awaits the viewer is released.
    ~ViewerRoute() override;
    void close();
    bool isClosed() const { return closed_; }
    QWidget* scene() const { return scene_; }
    Completer<bool> result() const { return result_; }
    static ViewerRoute* of(const QWidget* view);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QWidget* scene_;
    QColor barrier_;
    Completer<bool> result_;
    bool closed_ = false;
};

// Shows scene over the root overlay above context; completes when it closes
// (at once when there is no overlay).
QCoro::Task<> showViewerScene(const QWidget* context, QWidget* scene, QColor barrier);
// Closes the viewer holding view.
void closeViewer(const QWidget* view);

}  // namespace fenk::ui::media_pages
