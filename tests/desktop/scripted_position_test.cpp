// The scripted position of FENK_FAKE_POSITION: which texts are a script, and
// readings that move by the step.
#include <gtest/gtest.h>

#include "desktop/position/scripted_position.h"
#include "support/await.h"

namespace fenk::position {
namespace {

TEST(ScriptedPosition, ScriptTextsAndReadings) {
    struct Case {
        const char* text;
        std::optional<PositionScript> script;
    };
    // The limits themselves are valid: -90 and 180 pass while 91 and 181 do not. Blanks around
    // numbers are ignored, a missing step reads as 0, and a step of 2 is refused. A text needs two
    // or three finite numbers.
    const Case cases[] = {
        {"31.23,121.47", PositionScript{31.23, 121.47, 0}},
        {" 31.23 , 121.47 , 0.001 ", PositionScript{31.23, 121.47, 0.001}},
        {"-90,180", PositionScript{-90, 180, 0}},
        {"91,0", std::nullopt},
        {"0,181", std::nullopt},
        {"0,0,2", std::nullopt},
        {"0", std::nullopt},
        {"0,0,0,0", std::nullopt},
        {"a,b", std::nullopt},
        {"nan,0", std::nullopt},
        {"inf,0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePositionScript(c.text), c.script);
    }

    ScriptedGeoService geo({31.23, 121.47, 0.001});
    EXPECT_TRUE(geo.serviceEnabled());
    EXPECT_EQ(geo.permission(), live::GeoPermission::granted);
    const auto first = test::await(geo.currentPosition());
    const auto second = test::await(geo.currentPosition());
    // Both readings are dereferenced below, so the test must stop here if one is empty.
    ASSERT_TRUE(first && second);
    EXPECT_DOUBLE_EQ(first->lat, 31.23);
    // The first reading is the script's own position and the second adds the step to both
    // coordinates, 31.23 to 31.231. Subtracting doubles leaves rounding, hence the tolerance.
    EXPECT_NEAR(second->lat - first->lat, 0.001, 1e-12);
    EXPECT_NEAR(second->lng - first->lng, 0.001, 1e-12);
    EXPECT_EQ(geo.readings(), 2);
}

}  // namespace
}  // namespace fenk::position
