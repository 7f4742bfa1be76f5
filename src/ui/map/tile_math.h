#pragma once
// Web-Mercator arithmetic of a raster tile map: 256-pixel tiles, zoom z has
// 2^z tiles per side; "world pixels" are pixels of the whole map at zoom z.
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace fenk::map {

constexpr int kTileSize = 256;
constexpr int kMinZoom = 3;
constexpr int kMaxZoom = 18;
constexpr double kMaxLatitude = 85.05112878;  // the square Mercator world's edge

struct GeoPoint {
    double lat = 0, lng = 0;
    bool operator==(const GeoPoint&) const = default;
};

// World pixels of a point at a (possibly fractional) zoom, and back.
QPointF worldPixel(GeoPoint p, double zoom);
GeoPoint geoAt(QPointF worldPixel, double zoom);

// The largest whole zoom in [kMinZoom, maxZoom] at which all points fit the
// view with padding on every side; maxZoom for one point or none.
int fitZoom(const QList<GeoPoint>& points, QSizeF view, double padding, int maxZoom);
// The middle of the points' bounding box (in projected space).
GeoPoint fitCentre(const QList<GeoPoint>& points);

// Zoom when centring on one point: the current zoom when 14 or more, else 16.
int zoomForOnePoint(double currentZoom);

}  // namespace fenk::map
