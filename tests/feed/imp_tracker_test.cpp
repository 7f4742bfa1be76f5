// Impressions of the discover waterfall on the fake clock: half visible for
// 500 ms makes "imp", leaving within 1 s of it makes "skip", at most one of
// each between resets; pausing restarts the wait.
#include "feed/imp_tracker.h"

#include "feed/feed_events.h"
#include "engine/fake_clock.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::feed;

namespace {

class ImpTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tracker asks for the visible cards itself, so show() first replaces the list and
        // then calls check(), as a scroll would.
        tracker.visible = [this] { return shown; };
    }
    // The cards seen so far as "t:id@pos".
    QStringList sent() const {
        QStringList out;
        for (const Json& e : events.queued())
            out << QString::fromStdString(e["t"].get<std::string>() + ":" + e["p"].get<std::string>() + "@" +
                                          std::to_string(e["pos"].get<int>()));
        return out;
    }
    void show(ImpTracker::Visible cards) {
        shown = std::move(cards);
        tracker.check();
    }

    // The order matters: the tracker keeps using the events object it is given, and the fake clock
    // is in place before both and goes last.
    ScopedFakeClock clock;
    FeedEvents events{FeedEvents::Env{}};
    ImpTracker tracker{events};
    ImpTracker::Visible shown;
};

TEST_F(ImpTrackerTest, ShortLooksSendNothingAndTheWaitStartsAgain) {
    show({{"a", 0}});
    clock.clock.advance(499);
    show({});
    clock.clock.advance(1'000);
    EXPECT_TRUE(sent().isEmpty());
    // The earlier 499 ms do not count towards this look, or one more millisecond would already
    // send the impression.
    show({{"a", 0}});
    clock.clock.advance(499);
    EXPECT_TRUE(sent().isEmpty());
    clock.clock.advance(1);
    EXPECT_EQ(sent(), QStringList{"imp:a@0"}) << "due by the timer, without scrolling";
}

TEST_F(ImpTrackerTest, QuickSkipsOnlyWithinOneSecondAndOnlyOnce) {
    show({{"a", 0}, {"b", 1}, {"c", 2}});
    clock.clock.advance(500);
    ASSERT_EQ(sent(), (QStringList{"imp:a@0", "imp:b@1", "imp:c@2"}));
    tracker.open("b", 1);
    clock.clock.advance(900);
    show({{"c", 2}});  // a and b leave 0.9 s after their impressions; b was opened
    EXPECT_EQ(sent().mid(3), (QStringList{"open:b@1", "skip:a@0"}));
    // c leaves exactly 1,000 ms after its impression, so the limit itself no longer counts as a
    // skip.
    clock.clock.advance(100);
    show({});  // c leaves 1 s after: no skip
    show({{"a", 5}});
    clock.clock.advance(2'000);
    show({});
    // Five is the three impressions, the open and the skip; the second visit of a adds nothing.
    EXPECT_EQ(sent().size(), 5) << "back in view: neither a second imp nor a second skip";
    tracker.reset();
    show({{"a", 5}});
    clock.clock.advance(500);
    EXPECT_EQ(sent().last(), "imp:a@5") << "after a refresh every card may count again";
}

TEST_F(ImpTrackerTest, PauseRestartsTheWaitAndResumeChecks) {
    show({{"a", 0}});
    clock.clock.advance(300);
    // The 300 ms before the pause are lost, so the card needs the full 500 ms again after the
    // resume.
    tracker.pause();
    clock.clock.advance(5'000);
    EXPECT_TRUE(sent().isEmpty());
    tracker.resume();
    clock.clock.advance(499);
    EXPECT_TRUE(sent().isEmpty());
    clock.clock.advance(1);
    EXPECT_EQ(sent(), QStringList{"imp:a@0"});
    tracker.pause();
    show({});
    // No time has passed since the impression, so without the pause this would have been a skip.
    tracker.resume();
    EXPECT_EQ(sent().size(), 1) << "no skip for an impression made before the pause";
}

TEST_F(ImpTrackerTest, TwoCardsTwoHundredMillisecondsApart) {
    show({{"a", 0}});
    clock.clock.advance(200);
    show({{"a", 0}, {"b", 1}});
    // Each card has its own wait: a is due at 500 ms and b, first seen at 200, at 700. The timer
    // has to be set again for b after a is sent.
    clock.clock.advance(300);
    EXPECT_EQ(sent(), QStringList{"imp:a@0"});
    clock.clock.advance(200);
    EXPECT_EQ(sent(), (QStringList{"imp:a@0", "imp:b@1"}));
}

TEST_F(ImpTrackerTest, WithoutAVisibilityCallbackEveryCardIsGone) {
    show({{"a", 0}});
    clock.clock.advance(500);
    // A missing callback is treated as an empty screen, so a leaves 0 ms after its impression and
    // counts as a skip.
    tracker.visible = nullptr;
    tracker.check();
    EXPECT_EQ(sent(), (QStringList{"imp:a@0", "skip:a@0"}));
    // Sent at once, even for a card that was never in view.
    tracker.nope("z", 3);
    EXPECT_EQ(sent().last(), "nope:z@3");
}

}  // namespace
