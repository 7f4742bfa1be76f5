// Guessing a secret gets dearer the longer it goes on: five wrong tries in a
// row start a wait, each further lock-out doubles it up to an hour, a right
// try clears the count, and the waits outlive a restart through the store.
#include "backend/accounts/guess_limiter.h"

#include <gtest/gtest.h>

#include <memory>

namespace fenk::backend {
namespace {

// Keeps what the limiter saves, as the program's store does between runs.
struct MemoryGuessStore : GuessStore {
    Json kept = Json::object();
    Json load() override { return kept; }
    void save(const Json& counters) override { kept = counters; }
};

TEST(GuessLimiter, EachLockOutDoublesTheWaitUpToAnHour) {
    qint64 now = 1'700'000'000'000;
    auto store = std::make_shared<MemoryGuessStore>();
    GuessLimiter limiter;
    limiter.now = [&now] { return now; };
    limiter.setStore(store);
    const qint64 waits[] = {60, 120, 240, 480, 960, 1920, 3600, 3600};
    for (qint64 want : waits) {
        for (int i = 1; i < GuessLimiter::kTries; ++i) {
            EXPECT_EQ(limiter.failed("login", "carol"), 0) << "try " << i << " of the round waiting " << want;
            EXPECT_EQ(limiter.left("login", "carol"), GuessLimiter::kTries - i);
        }
        EXPECT_EQ(limiter.failed("login", "carol"), want) << "the fifth wrong try";
        EXPECT_EQ(limiter.waitOf("login", "carol"), want);
        EXPECT_EQ(limiter.waitOf("login", "dave"), 0) << "another account is apart";
        now += want * 1000 - 1;
        EXPECT_EQ(limiter.waitOf("login", "carol"), 1) << "not over a millisecond early";
        now += 1;
        EXPECT_EQ(limiter.waitOf("login", "carol"), 0);
    }

    // A restart keeps the count of lock-outs and a wait under way.
    for (int i = 0; i < GuessLimiter::kTries; ++i) limiter.failed("login", "carol");
    GuessLimiter restarted;
    restarted.now = [&now] { return now; };
    restarted.setStore(store);
    EXPECT_EQ(restarted.waitOf("login", "carol"), 3600);

    // The right secret clears it all: the next round starts at a minute again.
    restarted.succeeded("login", "carol");
    EXPECT_EQ(restarted.waitOf("login", "carol"), 0);
    for (int i = 1; i < GuessLimiter::kTries; ++i) restarted.failed("login", "carol");
    EXPECT_EQ(restarted.failed("login", "carol"), GuessLimiter::kFirstWaitSeconds);
}

// A counter shared by many (one client address) may allow more tries; the
// waits grow the same way.
TEST(GuessLimiter, ASharedCounterAllowsTheTriesItIsGiven) {
    qint64 now = 1'700'000'000'000;
    GuessLimiter limiter;
    limiter.now = [&now] { return now; };
    for (int i = 1; i < 20; ++i) EXPECT_EQ(limiter.failed("login", "client:127.0.0.1", 20), 0) << i;
    EXPECT_EQ(limiter.failed("login", "client:127.0.0.1", 20), GuessLimiter::kFirstWaitSeconds);
    now += GuessLimiter::kFirstWaitSeconds * 1000;
    for (int i = 1; i < 20; ++i) limiter.failed("login", "client:127.0.0.1", 20);
    EXPECT_EQ(limiter.failed("login", "client:127.0.0.1", 20), 2 * GuessLimiter::kFirstWaitSeconds);
}

}  // namespace
}  // namespace fenk::backend
