// Web-Mercator tile arithmetic and the map's fit rules.
#include "ui/map/tile_math.h"

#include <gtest/gtest.h>

using fenk::map::GeoPoint;
namespace fmap = fenk::map;

TEST(TileMath, KnownTilesAndRoundTrip) {
    struct Case {
        GeoPoint p;
        int zoom;
        int tileX, tileY;
    };
    // Tiles of well-known places on the usual web-map grid.
    const Case cases[] = {
        {{0, 0}, 3, 4, 4},
        {{51.5074, -0.1278}, 10, 511, 340},   // London
        {{31.2304, 121.4737}, 12, 3430, 1673},  // Shanghai
        {{-33.8688, 151.2093}, 8, 235, 153},   // Sydney
    };
    for (const Case& c : cases) {
        const QPointF px = fmap::worldPixel(c.p, c.zoom);
        EXPECT_EQ(int(px.x()) / fmap::kTileSize, c.tileX) << c.p.lat;
        EXPECT_EQ(int(px.y()) / fmap::kTileSize, c.tileY) << c.p.lat;
        const GeoPoint back = fmap::geoAt(px, c.zoom);
        EXPECT_NEAR(back.lat, c.p.lat, 1e-9);
        EXPECT_NEAR(back.lng, c.p.lng, 1e-9);
    }
    // Poles clamp to the square world's edge instead of running off to infinity.
    EXPECT_NEAR(fmap::worldPixel({90, 0}, 3).y(), 0, 1e-6);
    EXPECT_NEAR(fmap::worldPixel({-90, 0}, 3).y(), 8 * 256, 1e-6);
}

TEST(TileMath, FitZoomAndOnePointZoom) {
    const QSizeF view(400, 600);
    EXPECT_EQ(fmap::fitZoom({}, view, 80, 17), 17);
    EXPECT_EQ(fmap::fitZoom({{31.23, 121.47}}, view, 80, 17), 17);
    EXPECT_EQ(fmap::fitZoom({{31.23, 121.47}, {31.23, 121.47}}, view, 80, 17), 17) << "same point";
    // Two points 0.01 degrees of longitude apart: 240 px free width.
    const int z = fmap::fitZoom({{0, 0}, {0, 0.01}}, view, 80, 17);
    EXPECT_LE(fmap::worldPixel({0, 0.01}, z).x() - fmap::worldPixel({0, 0}, z).x(), 240);
    EXPECT_GT(fmap::worldPixel({0, 0.01}, z + 1).x() - fmap::worldPixel({0, 0}, z + 1).x(), 240);
    EXPECT_EQ(fmap::fitZoom({{60, -170}, {-60, 170}}, view, 80, 17), fmap::kMinZoom) << "never below 3";
    EXPECT_EQ(fmap::fitZoom({{0, 0}, {0, 1}}, QSizeF(100, 100), 80, 17), fmap::kMinZoom) << "no room left";

    const GeoPoint mid = fmap::fitCentre({{10, 20}, {-10, 40}});
    EXPECT_NEAR(mid.lat, 0, 1e-9);
    EXPECT_NEAR(mid.lng, 30, 1e-9);

    for (auto [current, expected] : {std::pair{10.0, 16}, {13.9, 16}, {14.0, 14}, {15.0, 15}, {18.0, 18}})
        EXPECT_EQ(fmap::zoomForOnePoint(current), expected) << current;
}
