#include "runner/host_window.h"

#include "engine/app_lifecycle.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace fenk::runner {
namespace {

TEST(HostWindow, StartsCentredInTheWorkAreaOrAtItsEdge) {
    struct Case {
        QRect workArea;
        QPoint origin;
    };
    const std::vector<Case> cases{
        {QRect(0, 0, 1366, 728), QPoint(133, 0)},  // too low: pinned to the top
        {QRect(0, 0, 1706, 933), QPoint(303, 86)},
        {QRect(0, 0, 1000, 700), QPoint(0, 0)},
        {QRect(-1920, 40, 1920, 1040), QPoint(-1510, 180)},  // work area on a left monitor
        {QRect(0, 0, 1101, 761), QPoint(0, 0)},              // odd remainder truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostWindow::centredOrigin(c.workArea), c.origin)
            << c.workArea.x() << "," << c.workArea.y() << " " << c.workArea.width() << "x"
            << c.workArea.height();
}

TEST(HostWindow, HasTheProductTitleAndSizeLimits) {
    HostWindow window;
    EXPECT_EQ(window.windowTitle(), "Zolva");
    EXPECT_EQ(window.size(), QSize(1100, 760));
    EXPECT_EQ(window.minimumSize(), QSize(380, 520));
}

// Qt makes the native window anew when a view drawing with OpenGL first
// joins a shown window; this does the same by hand.
struct RemadeWindow : HostWindow {
    void remake() {
        destroy();
        create();
        show();
    }
};

TEST(HostWindow, TheLifecycleFollowsTheWindowThroughANewNativeWindow) {
    RemadeWindow window;
    window.followLifecycle();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(AppLifecycle::I().watchedWindow(), window.windowHandle());
    EXPECT_NE(AppLifecycle::I().state(), AppLifecycleState::Detached);
    window.remake();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(AppLifecycle::I().watchedWindow(), window.windowHandle()) << "the new native window is watched";
    EXPECT_NE(AppLifecycle::I().state(), AppLifecycleState::Detached) << "an open chat would never be read";
    AppLifecycle::I().setWatchedWindow(nullptr);
}

}  // namespace
}  // namespace fenk::runner
