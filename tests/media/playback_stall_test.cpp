// When playback that should move stands still: how long the player waits
// before trying to free it, what it tries, and what counts as moving.
#include "media/playback_stall.h"

#include <gtest/gtest.h>

#include <vector>

using fenk::media::PlaybackStall;
using Step = PlaybackStall::Step;

namespace {

// Times in the tables are multiples of this wait, so they hold when its length changes.
constexpr qint64 kStill = PlaybackStall::kStillMs;

// One call of check() and the step it should answer. The samples of a case are fed in order, with
// rising times.
struct Sample {
    qint64 atMs;
    qint64 positionMs;
    bool shouldMove;
    Step expected;
};

TEST(PlaybackStall, TriesASeekThenRestartsWaitingLongerEachTimeInARow) {
    struct Case {
        const char* what;
        std::vector<Sample> samples;
    };
    // In the second case the waits grow by one unit each: a seek after 1 unit, a restart 2 units
    // later at 3, the next 3 units later at 6. In the last case the wait counts from the last
    // paused sample at 10 units, not from the first playing one a millisecond later, so the seek
    // is due at exactly 11.
    const Case cases[] = {
        {"moving playback is left alone",
         {{0, 100, true, Step::None}, {kStill, 900, true, Step::None}, {2 * kStill, 1900, true, Step::None}}},
        {"standing still: a seek, then restarts, each after a longer wait",
         {{0, 500, true, Step::None},
          {kStill - 1, 500, true, Step::None},
          {kStill, 500, true, Step::Reseek},
          {3 * kStill - 1, 500, true, Step::None},
          {3 * kStill, 500, true, Step::Restart},
          {6 * kStill, 500, true, Step::Restart}}},
        {"a position it cannot tell counts as standing still",
         {{0, -1, true, Step::None}, {kStill, -1, true, Step::Reseek}}},
        {"moving again starts over with a seek",
         {{0, 500, true, Step::None},
          {kStill, 500, true, Step::Reseek},
          {kStill + 100, 600, true, Step::None},
          {2 * kStill + 100, 600, true, Step::Reseek}}},
        {"paused or loading is never a stall, and the wait starts again on playing",
         {{0, 500, true, Step::None},
          {kStill - 1, 500, false, Step::None},
          {10 * kStill, 500, false, Step::None},
          {10 * kStill + 1, 500, true, Step::None},
          {11 * kStill - 1, 500, true, Step::None},
          {11 * kStill, 500, true, Step::Reseek}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, since the wait and the number of tries carry over from call
        // to call.
        PlaybackStall stall;
        for (const Sample& s : c.samples) {
            EXPECT_EQ(stall.check(s.atMs, s.positionMs, s.shouldMove), s.expected) << "at " << s.atMs;
        }
    }
}

TEST(PlaybackStall, RemembersWhereItLastMoved) {
    PlaybackStall stall;
    stall.check(0, 1200, true);
    stall.check(500, 1700, true);
    // A position of -1 is unknown and must not replace the last real one, 1700, which is still
    // needed to know where playback stood.
    stall.check(kStill + 500, -1, true);
    EXPECT_EQ(stall.lastPositionMs(), 1700);
}

}  // namespace
