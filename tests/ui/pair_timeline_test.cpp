// A pair's milestone rail: which dots are filled and when the statistics close it.
#include "support/ui_helpers.h"
#include "ui/theme/theme_controller.h"
#include "ui/us/pair_timeline_list.h"

#include <gtest/gtest.h>

namespace fenk::ui::us {
namespace {

// Both arguments are raw JSON spliced into a fixed pair, so a case can pass malformed entries and
// have them go through the real parsing.
api::PairRecord record(const char* milestones, const char* stats) {
    return api::PairRecord::fromJson(Json::parse(std::string(R"({"id":"p1","peer":"bob","kind":"couple",
        "since":"2025-03-01","days":30,"stats":)") + stats + R"(,"milestones":)" + milestones + "}"));
}

TEST(PairTimeline, DotsAndTheClosingStatistics) {
    struct Case {
        const char* name;
        const char* milestones;
        const char* stats;
        QList<bool> filled;
        bool statsLine;
    };
    // Start and today dots are filled, friend and days dots hollow. The closing line needs two
    // things at once: the last milestone is today and the statistics are not empty. Reversing the
    // order or passing {} therefore drops it. In the final case an empty type, a bare number and
    // an entry without a type produce no line.
    const Case cases[] = {
        {"friend and days are hollow, today filled and followed by stats",
         R"([{"type":"friend","date":"2025-01-02"},{"type":"start","date":"2025-03-01","kind":"couple"},
             {"type":"days","date":"2025-03-10","n":10},{"type":"today","date":"2025-03-30"}])",
         R"({"messages":1200,"photos":3})", {false, true, false, true}, true},
        {"no stats line unless the last one is today",
         R"([{"type":"today","date":"2025-03-30"},{"type":"days","date":"2025-03-10","n":10}])",
         R"({"messages":5,"photos":0})", {true, false}, false},
        {"today without stats", R"([{"type":"start","date":"2025-03-01"},{"type":"today","date":"2025-03-30"}])",
         R"({})", {true, true}, false},
        {"unreadable milestones are left out", R"([{"type":""},7,{"date":"2025-03-01"}])", R"({})", {}, false},
    };
    for (const auto& c : cases) {
        const auto content = timelineContent(record(c.milestones, c.stats));
        QList<bool> filled;
        for (const auto& line : content.lines) filled << line.filled;
        EXPECT_EQ(filled, c.filled) << c.name;
        EXPECT_EQ(!content.stats.isEmpty(), c.statsLine) << c.name;
    }
}

TEST(PairTimeline, PaintsOneFilledAndOneHollowDot) {
    PairTimelineList list(record(R"([{"type":"start","date":"2025-03-01","kind":"couple"},
        {"type":"days","date":"2025-03-10","n":10},{"type":"today","date":"2025-03-30"}])",
                                 R"({"messages":1200,"photos":3})"));
    list.resize(360, list.heightForWidth(360));
    // Three milestones take 56 pixels each and 24 more are added, 192 in all; the second dot thus
    // sits 56 below the first, at 67.
    EXPECT_EQ(list.height(), 3 * 56 + 24);
    ASSERT_TRUE(test::grabPng(&list, test::shotsDir() + "/pair_timeline_light.png"));
    const QImage img = list.grab().toImage();
    // The expected accent is read from the active theme, so the comparison does not depend on a
    // fixed colour.
    const Tg& tg = themes().tokens();
    // Dot centres at (11, 11) and (11, 67): the start is filled, the day count hollow.
    EXPECT_EQ(img.pixelColor(11, 11).name(), tg.accent.name());
    EXPECT_NE(img.pixelColor(11, 67).name(), tg.accent.name());
}

}  // namespace
}  // namespace fenk::ui::us
