/*
 * Drives a region selector with synthetic mouse and key events and checks the picture its callback
 * hands over. A drag that is large enough must yield the matching crop of the frozen shot, while
 * Escape or a right click must yield a null image. The callback fills an optional, so an empty
 * optional means no answer yet and a null image inside it means cancelled.
 */
#include "runner/region_selector.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QTest>

#include <optional>

namespace fenk::runner {
namespace {

// Red follows x and green follows y, so a crop shifted by less than 256 pixels in either direction
// compares unequal to the expected one.
QImage knownShot() {
    QImage shot(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return shot;
}

struct Drag {
    const char* name;
    QPoint from, to;
    std::optional<QRect> picked;  // nothing: the selector stays open
};

TEST(RegionSelector, DraggedRectangleGivesThoseFrozenPixels) {
    const QImage shot = knownShot();
    // The end point is exclusive: dragging from (50,40) to (250,140) gives 250-50 by 140-40, so
    // 200 by 100 and not 201 by 101. A side of 4 is accepted, one of 3 is not, however long the
    // other side is.
    const std::vector<Drag> drags{
        {"top-left to bottom-right", {50, 40}, {250, 140}, QRect(50, 40, 200, 100)},
        {"bottom-right to top-left", {250, 140}, {50, 40}, QRect(50, 40, 200, 100)},
        {"exactly 4 px", {10, 10}, {14, 14}, QRect(10, 10, 4, 4)},
        {"3 px wide", {10, 10}, {13, 60}, std::nullopt},
        {"a click", {70, 70}, {70, 70}, std::nullopt},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        // Placed on a secondary screen left of the primary: coordinates are
        // the window's own, the picture the frozen one.
        std::optional<QImage> result;
        auto* selector =
            new RegionSelector(shot, QRect(-400, 0, 400, 300), [&](QImage p) { result = p; });
        selector->open();
        // QPointer turns null once the selector is destroyed, so the checks below can ask about it
        // without touching a deleted widget.
        QPointer<RegionSelector> alive(selector);
        QTest::mousePress(selector, Qt::LeftButton, {}, d.from);
        QTest::mouseMove(selector, d.to);
        QTest::mouseRelease(selector, Qt::LeftButton, {}, d.to);
        test::processEvents();
        if (d.picked) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, shot.copy(*d.picked));
            EXPECT_TRUE(alive.isNull() || !alive->isVisible());
        } else {
            EXPECT_FALSE(result.has_value());
            ASSERT_FALSE(alive.isNull());
            EXPECT_TRUE(selector->isVisible()) << "stays open for another try";
            EXPECT_FALSE(selector->selectionShown());
            QTest::keyClick(selector, Qt::Key_Escape);
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(result->isNull());
        }
        test::processEvents();
    }
}

TEST(RegionSelector, RightClickCancelsDuringADrag) {
    std::optional<QImage> result;
    auto* selector =
        new RegionSelector(knownShot(), QRect(0, 0, 400, 300), [&](QImage p) { result = p; });
    selector->open();
    QTest::mousePress(selector, Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(selector, {120, 120});
    // The left button is still down here. The answer is checked before events are processed, so
    // the cancel has to call back from within the release itself.
    QTest::mouseRelease(selector, Qt::RightButton, {}, {120, 120});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isNull());
    test::processEvents();
}

}  // namespace
}  // namespace fenk::runner
