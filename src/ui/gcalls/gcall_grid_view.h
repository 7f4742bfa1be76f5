#pragma once
// The call screen's tiles, all painted by this one widget: video (cropped to
// fill, own camera mirrored) or the avatar, the name, the muted and camera-off
// marks and a green border while someone speaks; with a shared screen, the
// stage beside a scrolling column of small tiles. Scrolls only when the grid
// rule says so; paints only the tiles in view.
#include "ui/gcalls/gcall_tiles.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <functional>
#include <memory>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::gcalls {

class GcallGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // frameOf: the newest picture of a stream key, null while there is none.
    explicit GcallGridView(std::function<QImage(const QString& key)> frameOf, QWidget* parent = nullptr);
    ~GcallGridView() override;

    void setModel(GcallGridModel model);
    const GcallGridModel& model() const { return model_; }
    const TileGeometry& geometry() const { return geometry_; }
    // Where a person's tile is now, in the widget's coordinates (empty when none).
    QRect tileRect(const QString& uid) const;
    // Paints the visible part into p (also what paintEvent does).
    void paintInto(QPainter& p, const QRect& visible);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;

private:
    void relayout();
    void paintTile(QPainter& p, const GcallTile& tile, const QRect& box);
    void paintStage(QPainter& p, const QRect& box);

    std::function<QImage(const QString&)> frameOf_;
    GcallGridModel model_;
    TileGeometry geometry_;
    std::unique_ptr<AvatarPainter> avatars_;
};

// Draws the picture over the target, cropped to cover it.
void drawCovering(QPainter& p, const QImage& image, const QRectF& target, bool mirror);
// Draws the whole picture inside the target, centred (no cropping).
void drawContained(QPainter& p, const QImage& image, const QRectF& target);

}  // namespace fenk::ui::gcalls
