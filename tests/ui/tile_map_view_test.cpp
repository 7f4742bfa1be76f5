// The tile map widget offscreen: fitting two people, the offline grid and
// markers, in both appearances, grabbed for a look by eye.
#include <gtest/gtest.h>

#include "engine/fake_clock.h"
#include "support/ui_helpers.h"
#include "ui/map/tile_map_view.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

class MapShots : public ::testing::TestWithParam<bool> {
protected:
    // The clock moves past the theme animation before a view exists, so the picture shows settled
    // colours.
    void SetUp() override {
        themes().install();
        themes().setMode(GetParam() ? ThemeMode::Dark : ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
    }
    // The theme controller outlives the fixture, so light mode is put back for later tests.
    void TearDown() override {
        themes().setMode(ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
    }
    ScopedFakeClock fake;
};

TEST_P(MapShots, BothPeopleFittedOnTheOfflineGrid) {
    map::TileMapView view;
    test::showSized(&view, 420, 560);
    const map::GeoPoint me{31.2304, 121.4737}, peer{31.2404, 121.4937};
    view.setMarkers({{"me", "Me", me, QColor(0x2A, 0x9D, 0xF4)}, {"peer", "Bob", peer, QColor(0xE5, 0x39, 0x35)}});
    // The points are 0.01 degrees of latitude and 0.02 of longitude apart. The zoom must stay
    // within the 17 passed here, yet reach at least 14, so a view fitted far too wide also fails.
    view.fitTo({me, peer}, 80, 17);
    EXPECT_LE(view.zoom(), 17);
    EXPECT_GE(view.zoom(), 14);
    // The expected latitude is 31.2354. The tolerance is a tenth of the distance between the two
    // latitudes, so centring on either person would fail.
    EXPECT_NEAR(view.centre().lat, (me.lat + peer.lat) / 2, 1e-3);
    EXPECT_TRUE(test::grabPng(&view, test::shotsDir() + "/live_map_" + (GetParam() ? "dark" : "light") + ".png"));

    // A camera never leaves zoom 3..18.
    view.moveTo(me, 25);
    EXPECT_EQ(view.zoom(), 18);
    view.moveTo(me, 0);
    EXPECT_EQ(view.zoom(), 3);
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, MapShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace fenk::ui
