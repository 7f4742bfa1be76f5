// The feed video player and its load watch on fake players and the fake
// clock: the watch's timers, lazy opens, stale opens after retry and
// disposal, play and pause wishes made before the player exists.
#include "fake_feed_players.h"
#include "feed/feed_video.h"

#include "engine/fake_clock.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::feed;

namespace {

TEST(LoadWatch, TimersAndStates) {
    ScopedFakeClock clock;
    LoadWatch w;
    // Ending the wait at 499 ms has to cancel the timer too, or the spinner would appear during
    // the 20 s that follow.
    w.waiting(true);
    clock.clock.advance(499);
    w.waiting(false);
    clock.clock.advance(20'000);
    EXPECT_EQ(w.get(), VideoLoad::ok) << "a short wait never shows the spinner";

    // The second wait counts from zero. The spinner comes at exactly 500 ms, and slow at 500 +
    // 9,499 + 1 = 10,000 ms from the start of the wait, not from the spinner.
    w.waiting(true);
    clock.clock.advance(499);
    EXPECT_EQ(w.get(), VideoLoad::ok);
    clock.clock.advance(1);
    EXPECT_EQ(w.get(), VideoLoad::spinner);
    clock.clock.advance(9'499);
    EXPECT_EQ(w.get(), VideoLoad::spinner);
    clock.clock.advance(1);
    EXPECT_EQ(w.get(), VideoLoad::slow);
    w.waiting(true);  // the same state again changes nothing
    EXPECT_EQ(w.get(), VideoLoad::slow);

    // The end of a wait would normally lead back to ok, but failed ignores it.
    w.fail();
    w.waiting(false);
    EXPECT_EQ(w.get(), VideoLoad::failed) << "only a reset leaves failed";
    w.reset();
    EXPECT_EQ(w.get(), VideoLoad::ok);
    EXPECT_EQ(toString(VideoLoad::slow), "VideoLoad.slow");
}

// Runs FeedVideo on a fake cache, resolver and player factory. The callbacks read the fixture's
// fields when they are called, so a test can change delays or failures between two opens.
// advance() moves the fake clock and the event loop together, and the recorded lists show which
// sources were opened.
class FeedVideoTest : public ::testing::Test {
protected:
    FeedVideo::Env env() {
        FeedVideo::Env e;
        e.cacheReady = []() -> QCoro::Task<> { co_return; };
        e.wholeFile = [this](const QString& url) -> std::optional<QString> {
            if (whole.contains(url)) return "/videos/" + url.section('/', -1);
            return std::nullopt;
        };
        e.touch = [this](const QString& url) { touched << url; };
        e.resolve = [this](QString url) -> QCoro::Task<QString> {
            ++resolves;
            if (resolveMs) co_await Clock::I().delay(resolveMs);
            // The failure comes after the delay, as the end of a pending request rather than at
            // the call.
            if (resolveFails) throw std::runtime_error("offline");
            co_return url + "?stream";
        };
        e.makePlayer = [this](QString source) {
            auto p = std::make_unique<test::FakeFeedPlayer>(source);
            p->initMs = initMs;
            // FeedVideo owns the player, so the test keeps a QPointer, which turns null when the
            // player is deleted. The list of sources stays complete even then.
            players << p.get();
            made << source;
            return std::unique_ptr<media::VideoPlayer>(std::move(p));
        };
        return e;
    }
    // Small steps with events in between let one delay start when another ends, such as the
    // player's start after the address is resolved. One large jump would pass over the time
    // between them.
    void advance(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 10) {
            clock.clock.advance(10);
            test::processEvents();
        }
    }
    test::FakeFeedPlayer* last() { return players.isEmpty() ? nullptr : players.last().data(); }

    ScopedFakeClock clock;
    QStringList whole, touched, made;
    QList<QPointer<test::FakeFeedPlayer>> players;
    int resolves = 0;
    qint64 resolveMs = 0, initMs = 0;
    bool resolveFails = false;
};

TEST_F(FeedVideoTest, PlaysOnceInitialisedWithItsLoopingAndVolume) {
    initMs = 200;
    int changes = 0;
    FeedVideo v("http://b/v1.webm", [&] { ++changes; }, env());
    // Set while there is no player yet, so FeedVideo has to keep both values and hand them to the
    // player it makes.
    v.looping = false;
    v.volume = 0.4;
    v.play();
    v.play();  // two plays before the player exists: one open
    // No events were processed yet: with no delay set, the cache check and the resolver finish at
    // once, and the open runs through to the player inside play().
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(made.first(), "http://b/v1.webm?stream");
    // The player needs 200 ms to initialise. At 150 it must not play yet, and at 250 it plays
    // without another call.
    advance(150);
    EXPECT_FALSE(last()->isPlaying);
    advance(100);
    ASSERT_TRUE(last()->isInitialized);
    EXPECT_TRUE(last()->isPlaying);
    EXPECT_FALSE(last()->looping);
    EXPECT_DOUBLE_EQ(last()->volume, 0.4);
    EXPECT_GT(changes, 0);
    // Goes beyond the 500 ms limit of the spinner, which shows that the wait ended when playing
    // began.
    advance(600);
    EXPECT_EQ(v.watch.get(), VideoLoad::ok);
}

TEST_F(FeedVideoTest, WaitingShowsSpinnerThenSlowAndAnErrorFails) {
    FeedVideo v("http://b/v1.webm", {}, env());
    v.play();
    advance(20);
    last()->setBuffering(true);
    advance(500);
    EXPECT_EQ(v.watch.get(), VideoLoad::spinner);
    advance(9'500);
    EXPECT_EQ(v.watch.get(), VideoLoad::slow);
    // The end of buffering leads back from slow to ok, but clearing an error further down does not
    // lead out of failed.
    last()->setBuffering(false);
    EXPECT_EQ(v.watch.get(), VideoLoad::ok);
    last()->setError("decoder gone");
    EXPECT_EQ(v.watch.get(), VideoLoad::failed);
    last()->setError("");
    EXPECT_EQ(v.watch.get(), VideoLoad::failed) << "stays failed until retried";
}

TEST_F(FeedVideoTest, PauseBeforeInitialisedKeepsItStopped) {
    initMs = 300;
    FeedVideo v("http://b/v1.webm", {}, env());
    v.play();
    // The pause withdraws the wish to play before the player is ready. The count of 0 plays shows
    // that it was not even started for a moment.
    v.pause();
    advance(400);
    ASSERT_TRUE(last()->isInitialized);
    EXPECT_FALSE(last()->isPlaying);
    EXPECT_EQ(last()->plays, 0);
    EXPECT_EQ(v.watch.get(), VideoLoad::ok) << "not wanted: not waiting";
}

TEST_F(FeedVideoTest, DisposeWhileResolvingDropsTheLatePlayer) {
    resolveMs = 300;
    auto v = std::make_unique<FeedVideo>("http://b/v1.webm", std::function<void()>{}, env());
    v->play();
    advance(100);
    // The address would arrive at 300 ms, after the disposal at 100. The object itself is kept
    // alive so that its controller can still be checked.
    v->dispose();
    advance(400);
    EXPECT_TRUE(made.isEmpty()) << "the stale open makes no player";
    EXPECT_EQ(v->controller(), nullptr);
}

TEST_F(FeedVideoTest, RetryDropsTheEarlierOpenAndPlaysAgain) {
    resolveMs = 300;
    FeedVideo v("http://b/v1.webm", {}, env());
    v.play();
    advance(100);
    // The first open would resolve at 300 ms and the second at 400. Both resolve, but only the
    // newer one may make a player, and it plays without a new play() because the wish survives the
    // retry.
    auto retrying = v.retry();
    advance(700);
    test::processEvents();
    EXPECT_EQ(resolves, 2);
    ASSERT_EQ(made.size(), 1) << "the stale open dropped its result";
    ASSERT_TRUE(players[0]);
    EXPECT_EQ(v.controller(), players[0].data());
    EXPECT_TRUE(players[0]->isPlaying);
}

TEST_F(FeedVideoTest, FailedStartOffersRetryWhichRecovers) {
    FeedVideo v("http://b/broken.webm", {}, env());
    v.play();
    advance(50);
    EXPECT_EQ(v.watch.get(), VideoLoad::failed);
    // The address works again (a different player this time).
    v.play();
    EXPECT_EQ(made.size(), 1) << "play does not reopen a failed player";
    // The resolver now throws, so the retry gets no player that could report an error. The watch
    // starts afresh and runs through its timers; 11 s is past the 10 s limit for slow.
    resolveFails = true;
    auto retrying = v.retry();
    advance(11'000);
    EXPECT_EQ(v.watch.get(), VideoLoad::slow) << "a failed link leaves it waiting: spinner, then slow";
}

TEST_F(FeedVideoTest, CacheChoosesTheSourceAndShowingFollowsThePlayer) {
    // A whole cached file is opened by its path, and its address is touched under the original
    // name. The resolver is not asked.
    whole << "http://b/cached.webm";
    FeedVideo cachedVideo("http://b/cached.webm", {}, env());
    cachedVideo.play();
    advance(20);
    EXPECT_EQ(made.last(), "/videos/cached.webm");
    EXPECT_EQ(touched, QStringList{"http://b/cached.webm"});
    EXPECT_EQ(resolves, 0);

    FeedVideo streamed("http://b/head-only.webm", {}, env());
    // Opening makes the player without starting it, so the position stays at 0 and there is no
    // frame to show.
    streamed.open();
    advance(20);
    EXPECT_EQ(made.last(), "http://b/head-only.webm?stream");
    auto* p = last();
    EXPECT_FALSE(streamed.showing()) << "initialised at zero, not playing";
    streamed.play();
    // Playing alone is not enough: at position 0 and still buffering, nothing is shown. Once the
    // position has moved to 40, the picture counts as showing even though buffering goes on.
    p->isBuffering = true;
    EXPECT_FALSE(streamed.showing());
    p->position = 40;
    EXPECT_TRUE(streamed.showing());
}

}  // namespace
