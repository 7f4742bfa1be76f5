/*
 * Checks a hand-driven clock and the one that runs on Qt's event loop. With the first, each test
 * moves time through advance() and then looks at what has fired, so nothing waits in real time.
 * With the second, timers need turns of the event loop, and deferred deletes are flushed
 * explicitly to see what cancelling leaves behind. Both hand out timer handles that can be
 * cancelled and timers that may be tied to a context object.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "engine/fake_clock.h"
#include "support/await.h"

namespace fenk {
namespace {

TEST(FakeClock, FiresTimersInTimeOrderThenStartOrder) {
    FakeClock clock(1000);
    std::vector<std::string> fired;
    clock.singleShot(50, nullptr, [&] { fired.push_back("b@50"); });
    clock.singleShot(10, nullptr, [&] { fired.push_back("a@10"); });
    clock.singleShot(50, nullptr, [&] { fired.push_back("c@50"); });
    auto cancelled = clock.singleShot(20, nullptr, [&] { fired.push_back("cancelled"); });
    cancelled.cancel();

    // Stops 1 ms short of the two 50 ms timers; the next advance(1) lands exactly on 50, so a
    // timer is due at its time, not after it.
    clock.advance(49);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@10"}));
    EXPECT_EQ(clock.nowMs(), 1049);
    clock.advance(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@10", "b@50", "c@50"}));
    EXPECT_FALSE(cancelled.isActive());
}

TEST(FakeClock, PeriodicTimerStopsWithItsContext) {
    FakeClock clock;
    int ticks = 0;
    auto* context = new QObject();
    auto handle = clock.periodic(100, context, [&] { ++ticks; });
    // Ticks fall at 100, 200 and 300; the one due at 400 must not come, as the context is gone by
    // then.
    clock.advance(350);
    EXPECT_EQ(ticks, 3);
    delete context;
    clock.advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FakeClock, TimerStartedByATimerRunsWithinTheSameAdvance) {
    FakeClock clock;
    std::vector<qint64> at;
    clock.singleShot(10, nullptr, [&] {
        at.push_back(clock.nowMs());
        clock.singleShot(10, nullptr, [&] { at.push_back(clock.nowMs()); });
    });
    const qint64 start = clock.nowMs();
    // The inner 10 ms count from the moment the outer timer fires, not from the end of the
    // advance: 10 + 10 = 20, inside 25.
    clock.advance(25);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0] - start, 10);
    EXPECT_EQ(at[1] - start, 20);
}

QCoro::Task<int> delayedValue() {
    co_await Clock::I().delay(500);
    co_return 7;
}

TEST(FakeClock, DelayResumesOnlyWhenTimeIsAdvanced) {
    ScopedFakeClock fake;
    bool done = false;
    int value = 0;
    // State comes in as parameters, which are copied into the coroutine frame; captures would live
    // in the lambda object instead.
    auto run = [](bool* done, int* value) -> QCoro::Task<> {
        *value = co_await delayedValue();
        *done = true;
    };
    auto task = run(&done, &value);
    fake.clock.advance(499);
    EXPECT_FALSE(done);
    fake.clock.advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(value, 7);
}

// Counts the deferred deletes the application delivers.
class DeferredDeleteCounter : public QObject {
public:
    DeferredDeleteCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeferredDeleteCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::DeferredDelete) ++seen;
        // Only observes: false lets the delete go ahead.
        return false;
    }
};

// A debounce restarted many times between two turns of the event loop (a
// long synchronous stretch) leaves nothing queued for the loop to work off.
TEST(SystemClock, CancelledTimersLeaveNothingQueued) {
    SystemClock clock;
    // Flushes deletes left by earlier tests before the counter starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeferredDeleteCounter counter;
    QObject context;
    int fired = 0;
    TimerHandle debounce;
    for (int i = 0; i < 1000; ++i) {
        // The first round cancels a handle that never had a timer.
        debounce.cancel();
        debounce = clock.singleShot(60'000, &context, [&] { ++fired; });
    }
    debounce.cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(counter.seen, 0);
    EXPECT_EQ(fired, 0);
}

// Cancelling from inside the callback: a periodic timer that stops itself,
// a single shot that cancels its own (already spent) handle.
TEST(SystemClock, TimerCancelledFromItsOwnCallbackStops) {
    SystemClock clock;
    QObject context;
    int ticks = 0, shots = 0;
    TimerHandle periodic, shot;
    periodic = clock.periodic(0, &context, [&] {
        ++ticks;
        periodic.cancel();
    });
    shot = clock.singleShot(0, &context, [&] {
        ++shots;
        shot.cancel();
    });
    // The turn limit makes a lost timer fail the test instead of hanging it.
    for (int turn = 0; turn < 10'000 && (ticks == 0 || shots == 0); ++turn) QCoreApplication::processEvents();
    // Turns in which a periodic timer left running would tick again.
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(shots, 1);
    EXPECT_FALSE(periodic.isActive());
    EXPECT_FALSE(shot.isActive());
}

}  // namespace
}  // namespace fenk
