// App lifecycle: the mapping table, a real (offscreen) main window driving
// the state, observers; and next-frame callbacks.
#include "engine/app_lifecycle.h"
#include "engine/next_frame.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRasterWindow>

using fenk::AppLifecycle;
using fenk::AppLifecycleState;
using fenk::WindowPresence;

TEST(AppLifecycle, MappingTable) {
    using S = AppLifecycleState;
    using W = WindowPresence;
    struct Case {
        Qt::ApplicationState app;
        W window;
        S expected;
    };
    // The window is the stronger input: without one the state is Detached, and in the tray it is
    // Paused, whatever the application state listed. A minimised window turns active and inactive
    // into Hidden but leaves suspended as Paused. Only a shown window lets the application state
    // through one to one.
    const std::vector<Case> cases = {
        {Qt::ApplicationActive, W::Shown, S::Resumed},
        {Qt::ApplicationInactive, W::Shown, S::Inactive},
        {Qt::ApplicationHidden, W::Shown, S::Hidden},
        {Qt::ApplicationSuspended, W::Shown, S::Paused},
        {Qt::ApplicationActive, W::Minimised, S::Hidden},
        {Qt::ApplicationInactive, W::Minimised, S::Hidden},
        {Qt::ApplicationHidden, W::Minimised, S::Hidden},
        {Qt::ApplicationSuspended, W::Minimised, S::Paused},
        {Qt::ApplicationActive, W::HiddenToTray, S::Paused},
        {Qt::ApplicationInactive, W::HiddenToTray, S::Paused},
        {Qt::ApplicationHidden, W::HiddenToTray, S::Paused},
        {Qt::ApplicationSuspended, W::HiddenToTray, S::Paused},
        {Qt::ApplicationActive, W::None, S::Detached},
        {Qt::ApplicationInactive, W::None, S::Detached},
        {Qt::ApplicationSuspended, W::None, S::Detached},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fenk::lifecycleStateFor(c.app, c.window), c.expected)
            << "app state " << c.app << ", window " << int(c.window) << ": got "
            << fenk::toString(fenk::lifecycleStateFor(c.app, c.window));
    }
}

TEST(AppLifecycle, FollowsTheWatchedWindow) {
    AppLifecycle& life = AppLifecycle::I();
    std::vector<AppLifecycleState> heard;
    // The callback writes to a local vector through a reference, while the lifecycle object is
    // shared by all tests, so it has to be removed before the test returns.
    int id = life.addObserver([&](AppLifecycleState s) { heard.push_back(s); });

    // On the heap because the test deletes it midway to see the state become Detached.
    auto* window = new QRasterWindow;
    window->resize(200, 150);
    life.setWatchedWindow(window);
    EXPECT_EQ(life.state(), AppLifecycleState::Paused) << "created but not shown yet";

    window->show();
    window->requestActivate();
    // Showing, minimising and activating are reported by the window system through the event loop,
    // so each step is polled for instead of being checked at once.
    ASSERT_TRUE(fenk::test::waitUntil([&] { return life.state() == AppLifecycleState::Resumed; }))
        << fenk::toString(life.state());
    EXPECT_TRUE(life.isOnScreen());

    window->showMinimized();
    ASSERT_TRUE(fenk::test::waitUntil([&] { return life.state() == AppLifecycleState::Hidden; }))
        << fenk::toString(life.state());

    window->hide();  // to the tray
    ASSERT_TRUE(fenk::test::waitUntil([&] { return life.state() == AppLifecycleState::Paused; }))
        << fenk::toString(life.state());

    delete window;
    ASSERT_TRUE(fenk::test::waitUntil([&] { return life.state() == AppLifecycleState::Detached; }))
        << fenk::toString(life.state());

    life.removeObserver(id);
    // At least four, for Resumed, Hidden, Paused and Detached. Intermediate states, such as
    // Inactive before the window is activated, may add more, so the exact sequence is not fixed.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.back(), AppLifecycleState::Detached);
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_NE(heard[i], heard[i - 1]) << "told only on change";
}

TEST(AppLifecycle, ObserversAddRemoveAndOverride) {
    AppLifecycle& life = AppLifecycle::I();
    // Without a window the derived state is Detached, so the first override below is a real
    // change.
    life.setWatchedWindow(nullptr);
    std::vector<AppLifecycleState> a, b;
    int ida = life.addObserver([&](AppLifecycleState s) { a.push_back(s); });
    int idb = life.addObserver([&](AppLifecycleState s) { b.push_back(s); });
    std::vector<AppLifecycleState> signalled;
    auto conn = QObject::connect(&life, &AppLifecycle::stateChanged,
                                 [&](AppLifecycleState s) { signalled.push_back(s); });

    life.overrideState(AppLifecycleState::Resumed);
    life.overrideState(AppLifecycleState::Resumed);  // no change, nobody told
    // Removed between two changes: b has heard Resumed and must miss Inactive and Detached.
    life.removeObserver(idb);
    life.overrideState(AppLifecycleState::Inactive);
    life.overrideState(std::nullopt);  // back to deriving: no window, detached

    using S = AppLifecycleState;
    EXPECT_EQ(a, (std::vector<S>{S::Resumed, S::Inactive, S::Detached}));
    EXPECT_EQ(b, (std::vector<S>{S::Resumed}));
    // Observers and the Qt signal must report the same changes in the same order.
    EXPECT_EQ(signalled, a);
    life.removeObserver(ida);
    QObject::disconnect(conn);
}

namespace {
// Draws nothing; it only counts paint events, so that a test can tell whether a callback ran
// before or after one.
class CountingWindow : public QRasterWindow {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
}  // namespace

TEST(NextFrame, RunsOnTheNextTurnWithoutAWindow) {
    AppLifecycle::I().setWatchedWindow(nullptr);
    bool ran = false;
    // With no watched window there is no paint to wait for, so the callback has to come from the
    // event loop.
    fenk::addPostFrameCallback([&] { ran = true; });
    EXPECT_FALSE(ran) << "never synchronously";
    ASSERT_TRUE(fenk::test::waitUntil([&] { return ran; }));

    auto* context = new QObject;
    // Starts out true and is cleared only if the callback runs in spite of its deleted context.
    bool skipped = true;
    fenk::addPostFrameCallback([&] { skipped = false; }, context);
    delete context;
    bool after = false;
    // Queued after the dropped callback, so once this one has run, the earlier one has had its
    // chance.
    fenk::addPostFrameCallback([&] { after = true; });
    ASSERT_TRUE(fenk::test::waitUntil([&] { return after; }));
    EXPECT_TRUE(skipped) << "a callback whose context died is skipped";
}

TEST(NextFrame, RunsAfterThePaintOfTheWatchedWindow) {
    CountingWindow window;
    window.resize(120, 80);
    window.show();
    AppLifecycle::I().setWatchedWindow(&window);
    // Waits out the first paint, so that the one counted below comes from update().
    ASSERT_TRUE(fenk::test::waitUntil([&] { return window.isExposed() && window.paints > 0; }));

    window.update();
    // update() only schedules a paint, so this still reads the count from before it.
    const int before = window.paints;
    int paintsSeen = -1;
    std::vector<int> order;
    // The nested callback refers to the test's own vector, not to the outer lambda, so it may run
    // after the outer one is gone. The second callback is queued before either runs, hence 1, 2,
    // 3.
    fenk::addPostFrameCallback([&] {
        paintsSeen = window.paints;
        order.push_back(1);
        fenk::addPostFrameCallback([&] { order.push_back(3); });  // waits for a later frame
    });
    fenk::addPostFrameCallback([&] { order.push_back(2); });
    ASSERT_TRUE(fenk::test::waitUntil([&] { return order.size() == 3; }));
    EXPECT_GT(paintsSeen, before) << "ran after the frame was painted";
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    fenk::test::await(fenk::nextFrame());
    // The window is a local, so the shared lifecycle object must let go of it before it is
    // destroyed.
    AppLifecycle::I().setWatchedWindow(nullptr);
}
