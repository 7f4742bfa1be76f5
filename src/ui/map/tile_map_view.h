#pragma once
// A small raster tile map: Web-Mercator, 256-pixel tiles, zoom 3..18, round
// markers with a label, drag to pan, wheel to zoom, fit to a set of points.
// Tiles come from a TileSource; without one (or while a tile is missing) the
// map draws an honest offline view: a tile grid with its coordinates.
#include "ui/map/tile_math.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

namespace fenk::map {

// Where tile pictures come from. tile() answers at once with what it has (a
// null image when the tile is not there yet) and calls changed() when a
// requested tile arrives, so the map repaints.
class TileSource {
public:
    virtual ~TileSource() = default;
    virtual QImage tile(int zoom, int x, int y) = 0;
    std::function<void()> changed;
};

struct MapMarker {
    QString key, label;
    GeoPoint at;
    QColor color;
    // A person: their round picture in a white ring in place of the dot; when
    // paused, in grey at 70 % opacity with the note on a dark label under it.
    QImage face{};
    bool paused = false;
    QString pausedNote{};
};

class TileMapView : public QWidget {
    Q_OBJECT
public:
    explicit TileMapView(QWidget* parent = nullptr);

    // The view does not own the source; null draws the offline grid.
    void setTileSource(TileSource* source);
    void setMarkers(QList<MapMarker> markers);
    const QList<MapMarker>& markers() const { return markers_; }

    void moveTo(GeoPoint centre, double zoom);
    void fitTo(const QList<GeoPoint>& points, double padding, int maxZoom);
    GeoPoint centre() const { return centre_; }
    double zoom() const { return zoom_; }
    // True once the map was drawn (its size is known, so fitting makes sense).
    bool ready() const { return ready_; }

signals:
    // Once, after the first drawing.
    void becameReady();
    // After every camera change, by the user or by code.
    void cameraMoved();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QPointF toScreen(GeoPoint p) const;
    void paintTiles(QPainter& p);
    void paintMarkers(QPainter& p);
    void paintFaceMarker(QPainter& p, const MapMarker& m, QPointF at);

    TileSource* source_ = nullptr;
    QList<MapMarker> markers_;
    GeoPoint centre_{35, 105};
    double zoom_ = kMinZoom;
    QPointF dragFrom_;
    bool ready_ = false;
};

}  // namespace fenk::map
