#pragma once
// The viewers' common chrome: a dark rounded panel sized to the media, with a
// top bar (zoom, position, all media, save, close), the pan-and-zoom area,
// an optional footer, and previous and next arrows over the dialog when the
// gallery navigates. Escape closes; Left and Right step.
#include <qcoro/qcorotask.h>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/media/media_item.h"

class QLabel;
class QToolButton;

namespace fenk::ui::media_pages {

class MediaArea;

inline const QColor kViewerPanel{0x16, 0x18, 0x1C};

struct FrameArgs {
    bool isVideo = false;
    std::optional<QSizeF> size{};
    std::optional<QString> saveSource{};  // no save button without one
    QWidget* footer = nullptr;
    std::function<void()> onTap{};
    std::optional<MediaNav> nav{};
};

class MediaFrame : public QWidget {
    Q_OBJECT
public:
    explicit MediaFrame(FrameArgs args, QWidget* parent = nullptr);

    MediaArea* area() const { return area_; }
    QWidget* panel() const { return panel_; }
    QRect panelRect() const;
    bool saving() const { return saving_; }
    // One zoom step (1.25 in, 0.8 out) about the area's centre.
    void zoom(double factor);
    QCoro::Task<> save();
    // New position text and arrows for the same item (older items arrived).
    void setNav(MediaNav nav);

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refreshBar();
    void step(int direction);

    FrameArgs args_;
    QWidget* panel_;
    MediaArea* area_;
    QLabel* percent_;
    QLabel* navLabel_ = nullptr;
    QToolButton* save_ = nullptr;
    QToolButton* prev_ = nullptr;
    QToolButton* next_ = nullptr;
    bool saving_ = false;
};

}  // namespace fenk::ui::media_pages
