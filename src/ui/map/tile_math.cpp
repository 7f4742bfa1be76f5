/*
 * Converts between latitude/longitude and pixels of the square world map, and fits a view to a set
 * of points on top of that. fitZoom projects the points again at each candidate zoom until their
 * box fits, while fitCentre projects at zoom 0 and turns the middle of the box back into a
 * coordinate. No state is kept, so the calls need no order.
 */
#include "ui/map/tile_math.h"

#include <algorithm>
#include <cmath>

namespace fenk::map {

namespace {
double worldSize(double zoom) {
    return kTileSize * std::pow(2.0, zoom);
}
}  // namespace

QPointF worldPixel(GeoPoint p, double zoom) {
    // The projection runs to infinity at the poles. With the clamp, latitude 90 is treated as
    // 85.05 and lands at y of about 0, the top edge.
    const double lat = std::clamp(p.lat, -kMaxLatitude, kMaxLatitude) * M_PI / 180.0;
    const double size = worldSize(zoom);
    const double x = (p.lng + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * size;
    return {x, y};
}

GeoPoint geoAt(QPointF pixel, double zoom) {
    const double size = worldSize(zoom);
    const double lng = pixel.x() / size * 360.0 - 180.0;
    const double n = M_PI * (1.0 - 2.0 * pixel.y() / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / M_PI;
    return {lat, lng};
}

int fitZoom(const QList<GeoPoint>& points, QSizeF view, double padding, int maxZoom) {
    maxZoom = std::clamp(maxZoom, kMinZoom, kMaxZoom);
    if (points.size() < 2) return maxZoom;
    const double w = view.width() - 2 * padding, h = view.height() - 2 * padding;
    if (w <= 0 || h <= 0) return kMinZoom;
    // One zoom step down halves the box: 1000 pixels at zoom 10 become 250 at zoom 8. kMinZoom is
    // the fallback and is returned without a test.
    for (int z = maxZoom; z > kMinZoom; --z) {
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (const GeoPoint& p : points) {
            const QPointF px = worldPixel(p, z);
            minX = std::min(minX, px.x());
            maxX = std::max(maxX, px.x());
            minY = std::min(minY, px.y());
            maxY = std::max(maxY, px.y());
        }
        if (maxX - minX <= w && maxY - minY <= h) return z;
    }
    return kMinZoom;
}

GeoPoint fitCentre(const QList<GeoPoint>& points) {
    if (points.isEmpty()) return {};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const GeoPoint& p : points) {
        const QPointF px = worldPixel(p, 0);
        minX = std::min(minX, px.x());
        maxX = std::max(maxX, px.x());
        minY = std::min(minY, px.y());
        maxY = std::max(maxY, px.y());
    }
    // The middle is not the mean latitude: for latitudes 0 and 60 it is about 35.3, not 30.
    return geoAt({(minX + maxX) / 2, (minY + maxY) / 2}, 0);
}

// Fractional zooms round down: 14.7 gives 14, while 13.9 gives 16.
int zoomForOnePoint(double currentZoom) {
    return currentZoom >= 14 ? int(std::floor(currentZoom)) : 16;
}

}  // namespace fenk::map
