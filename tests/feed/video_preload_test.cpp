// Short-video preloading on the fake clock (the run, its generations, the
// kept first page), the watch events of the videos pane and the music
// follower's rules.
#include "ui/videos/video_watch.h"
#include "ui/videos/video_preload.h"

#include "api/origin.h"
#include "engine/fake_clock.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::ui::videos::VideoPreload;

namespace {

// SetUp() makes this the back end's origin and item() puts it in front of its paths, so posts
// built that way carry addresses of that origin.
constexpr const char* kHost = "http://127.0.0.1:9";

// The music id is made from the post's id, "t-v0" for v0, so a list of fetched music also tells
// which posts were picked.
moments::MomentPost videoPost(const QString& id, QList<moments::MomentMedia> media, bool music = false) {
    moments::MomentPost p;
    p.id = id;
    p.media = std::move(media);
    if (music) p.music = Json{{"id", ("t-" + id).toStdString()}, {"start", 0}, {"vol", 50}, {"mvol", 80}};
    return p;
}

moments::MomentMedia item(const QString& type, const QString& path, const QString& thumb = {}) {
    moments::MomentMedia m;
    m.type = type;
    // An empty or ftp address goes in untouched, which lets a test build a post that is refused. A
    // path such as "/v/0.webm" gets the host in front.
    m.url = path.isEmpty() || path.startsWith("ftp") ? path : QString::fromLatin1(kHost) + path;
    if (!thumb.isEmpty()) m.thumb = QString::fromLatin1(kHost) + thumb;
    return m;
}

class VideoPreloadTest : public ::testing::Test {
protected:
    void SetUp() override { api::Origin::set(QUrl(QString::fromLatin1(kHost))); }
    // The origin is shared by the whole process, so it is put back for the tests that follow.
    void TearDown() override { api::Origin::reset(); }

    // The lambdas read the fixture's members when they are called, so a test can change page or
    // fetchFails after the preload was built.
    VideoPreload::Env env() {
        VideoPreload::Env e;
        e.fetch = [this]() -> QCoro::Task<ui::moments::PostPage> {
            // Counted before the throw: this is the number of attempts, not of pages received.
            ++fetches;
            if (fetchFails) throw std::runtime_error("offline");
            co_return ui::moments::PostPage(page);  // a copy: QCoro moves what co_return names
        };
        e.net = []() -> QCoro::Task<media::NetState> { co_return media::NetState{}; };
        e.signedIn = [this] { return signedIn; };
        e.onScreen = [this] { return onScreen; };
        e.cacheImage = [this](QString url) -> QCoro::Task<> {
            covers << url;
            co_return;
        };
        e.fetchMusic = [this](feed::NoteMusic m) -> QCoro::Task<> {
            music << m.id;
            co_return;
        };
        e.cacheReady = []() -> QCoro::Task<> { co_return; };
        // Each request is kept in wants, the heads of the latest one only. An empty list of
        // addresses is how the preload asks for its downloads to stop.
        e.want = [this](const QStringList& urls, const QList<qint64>& heads) {
            wants << urls;
            wantHeads = heads;
        };
        return e;
    }
    // Runs at once under the current generation, without the six seconds that start() waits, and
    // returns the number of videos picked.
    int runNow(VideoPreload& preload) {
        return test::await(preload.run(preload.generation()));
    }

    ScopedFakeClock clock;
    ui::moments::PostPage page;
    bool signedIn = true, onScreen = true, fetchFails = false;
    int fetches = 0;
    QStringList covers, music;
    QList<QStringList> wants;
    QList<qint64> wantHeads;
};

TEST_F(VideoPreloadTest, RunsSixSecondsAfterStartOnlyWhenItMay) {
    struct Case {
        const char* name;
        bool signedIn, onScreen, shouldRun, paneUpMeanwhile;
        int fetches;
    };
    const std::vector<Case> cases = {
        {"signed in, on screen", true, true, true, false, 1},
        {"paused", true, false, true, false, 0},
        {"nobody signed in", false, true, true, false, 0},
        {"the square not reachable", true, true, false, false, 0},
        {"the pane opened during the wait", true, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture serves all rounds of the loop, so the count from the round before has to go.
        fetches = 0;
        signedIn = c.signedIn;
        onScreen = c.onScreen;
        page.posts = {videoPost("a", {item("video", "/v/a.webm")})};
        // A new preload per case, so that neither a kept page nor an opened pane carries over.
        VideoPreload preload(env());
        preload.start([&c] { return c.shouldRun; });
        // Has to come after start(), which forgets an earlier paneUp().
        if (c.paneUpMeanwhile) preload.paneUp();
        // One millisecond short of the wait; the single one added below brings it to six seconds
        // exactly.
        clock.clock.advance(5'999);
        test::processEvents();
        EXPECT_EQ(fetches, 0) << "nothing before six seconds";
        clock.clock.advance(1);
        test::processEvents();
        EXPECT_EQ(fetches, c.fetches);
    }
}

TEST_F(VideoPreloadTest, PicksTheFirstFiveVideoPostsWithTheirHeadsCoversAndMusic) {
    for (int i = 0; i < 8; ++i)
        page.posts << videoPost(QStringLiteral("v%1").arg(i),
                                {item("video", QStringLiteral("/v/%1.webm").arg(i), QStringLiteral("/c/%1.jpg").arg(i))},
                                i % 2 == 0);
    // A picture post, and one whose first video is refused although a later one would pass.
    page.posts.insert(1, videoPost("pic", {item("img", "/p.jpg")}));
    // The list now begins v0, pic, bad, v1. Both extra posts lie among the first five, so the
    // preload has to step over them and go on as far as v4.
    page.posts.insert(2, videoPost("bad", {item("video", "ftp://elsewhere/x.webm"), item("video", "/v/ok.webm")}));
    VideoPreload preload(env());
    EXPECT_EQ(runNow(preload), 5);
    const QString h = QString::fromLatin1(kHost);
    // "/v/ok.webm" is missing on purpose: the first video decides about a post, and a later one
    // does not rescue it.
    EXPECT_EQ(preload.urls(), (QStringList{h + "/v/0.webm", h + "/v/1.webm", h + "/v/2.webm", h + "/v/3.webm",
                                           h + "/v/4.webm"}));
    // The first video, the one likely to be seen first, gets a head of 2 MiB and the others 1 MiB
    // each.
    EXPECT_EQ(wantHeads, (QList<qint64>{2'097'152, 1'048'576, 1'048'576, 1'048'576, 1'048'576}));
    EXPECT_EQ(wants.size(), 1);
    test::processEvents();
    EXPECT_EQ(covers.size(), 5);
    // Every second post has music, and v6 lies beyond the five that were picked.
    EXPECT_EQ(music, (QStringList{"t-v0", "t-v2", "t-v4"}));
    // The pane takes the page once.
    const auto taken = preload.takePage();
    ASSERT_TRUE(taken.has_value());
    // The whole page is kept, not just the picked posts: eight videos and the two that were
    // stepped over.
    EXPECT_EQ(taken->posts.size(), 10);
    EXPECT_FALSE(preload.takePage().has_value());
}

TEST_F(VideoPreloadTest, APageWithoutVideosIsKeptButAsksForNoHeads) {
    page.posts = {videoPost("pic", {item("img", "/p.jpg")})};
    VideoPreload preload(env());
    EXPECT_EQ(runNow(preload), 0);
    // No request at all, which is different from a request with an empty list: that one would stop
    // downloads.
    EXPECT_TRUE(wants.isEmpty());
    EXPECT_TRUE(preload.takePage().has_value());
    // A failed fetch keeps nothing.
    fetchFails = true;
    // The exception ends inside run(), which reports 0 just as for a page without videos. The
    // earlier page was already taken above, so nothing may be left to take.
    EXPECT_EQ(runNow(preload), 0);
    EXPECT_FALSE(preload.takePage().has_value());
}

TEST_F(VideoPreloadTest, AKeptPageExpiresAfterTenMinutes) {
    page.posts = {videoPost("a", {item("video", "/v/a.webm")})};
    VideoPreload preload(env());
    ASSERT_EQ(runNow(preload), 1);
    // The limit itself still counts as fresh. The second half runs again for a new page, whose age
    // starts at that run, and goes one second past the limit.
    clock.clock.advance(600'000);
    EXPECT_TRUE(preload.takePage().has_value()) << "600 s is still fresh";
    ASSERT_EQ(runNow(preload), 1);
    clock.clock.advance(601'000);
    EXPECT_FALSE(preload.takePage().has_value());
    // Asking again must not bring the expired page back.
    EXPECT_FALSE(preload.takePage().has_value()) << "and it was dropped";
}

TEST_F(VideoPreloadTest, StopOfAnOlderGenerationLeavesTheNewerAlone) {
    page.posts = {videoPost("a", {item("video", "/v/a.webm")})};
    VideoPreload preload(env());
    const qint64 first = preload.start([] { return true; });
    const qint64 second = preload.start([] { return true; });
    EXPECT_GT(second, first);
    // The second start() has replaced the first, so stopping by the old number must leave the
    // waiting run in place.
    preload.stop(first);
    EXPECT_TRUE(preload.pending());
    clock.clock.advance(6'000);
    // The run goes on through events after the clock reaches six seconds, so the test waits for
    // its addresses to appear.
    ASSERT_TRUE(test::waitUntil([&] { return !preload.urls().isEmpty(); }));
    // Removes the request made by the run, so that the one left below can only come from stop().
    wants.clear();
    preload.stop();  // without a generation: always
    EXPECT_FALSE(preload.pending());
    EXPECT_EQ(wants, (QList<QStringList>{QStringList{}})) << "the preload's downloads stop";
    EXPECT_TRUE(preload.urls().isEmpty());
    EXPECT_FALSE(preload.takePage().has_value());
    // paneUp is forgotten by the next start.
    preload.paneUp();
    preload.start([] { return true; });
    clock.clock.advance(6'000);
    EXPECT_TRUE(test::waitUntil([&] { return !preload.urls().isEmpty(); }));
}

TEST_F(VideoPreloadTest, ARunOfAnOlderGenerationEndsAtItsNextCheck) {
    page.posts = {videoPost("a", {item("video", "/v/a.webm")})};
    VideoPreload::Env e = env();
    // Replaces the instant fetch with one that takes a second, which opens a gap for a new
    // generation in the middle of a run.
    e.fetch = [this]() -> QCoro::Task<ui::moments::PostPage> {
        co_await Clock::I().delay(1'000);
        co_return ui::moments::PostPage(page);
    };
    VideoPreload preload(e);
    bool done = false;
    int result = -1;
    // The lambda is a coroutine that uses locals by reference, so both it and they have to stay
    // alive until done is set.
    auto drive = [&]() -> QCoro::Task<> {
        result = co_await preload.run(preload.generation());
        done = true;
    };
    auto running = drive();
    // The condition is false, so this start brings no run of its own and what follows is down to
    // the old one.
    preload.start([] { return false; });  // a new generation while the page is on its way
    clock.clock.advance(1'000);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // The page did arrive, but the generation had changed by then, so the run reports 0 and keeps
    // nothing.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(preload.takePage().has_value());
}

// ---- Watch events and the music follower ----

class VideoWatchTest : public ::testing::Test {
protected:
    // Turns the queued events into short lines such as "view:a ms=1500 pct=0". The numbers appear
    // just where an event has them, so a missing or an extra field also breaks the comparison.
    QStringList sent() const {
        QStringList out;
        for (const Json& e : events.queued()) {
            QString line = QString::fromStdString(e["t"].get<std::string>() + ":" + e["p"].get<std::string>());
            if (e.contains("ms")) line += QStringLiteral(" ms=%1").arg(e["ms"].get<qint64>());
            if (e.contains("pct")) line += QStringLiteral(" pct=%1").arg(e["pct"].get<qint64>());
            out << line;
        }
        return out;
    }
    ScopedFakeClock clock;
    // Declared before watch, which is built with a reference to it.
    feed::FeedEvents events{feed::FeedEvents::Env{}};
    ui::videos::VideoWatch watch{events};
};

TEST_F(VideoWatchTest, LeavingSoonIsASkipAndProgressCountsOnce) {
    watch.show("a", 0);
    // 1'500 ms is short enough for a skip. The 3'000 ms given to b are not, so b gets a view and
    // no skip.
    clock.clock.advance(1'500);
    watch.show("b", 1);  // swiped on
    clock.clock.advance(3'000);
    watch.progress("b", 2'700, 3'000);
    // 2'950 of 3'000 is 98 per cent, which the view reports later on. Its ms comes from the clock
    // and not from the position in the video.
    watch.progress("b", 2'950, 3'000);  // "done" once
    watch.progress("a", 100, 3'000);    // not the one on show
    watch.show("a", 0);                 // back: no second impression
    clock.clock.advance(500);
    // Even shorter than the first showing, which counted as a skip: what matters here is that the
    // pane closed and nobody swiped on.
    watch.leave();                      // the pane closes: no skip
    watch.nope("a", 0);
    EXPECT_EQ(sent(), (QStringList{"imp:a", "view:a ms=1500 pct=0", "skip:a", "imp:b", "done:b",
                                   "view:b ms=3000 pct=98", "view:a ms=500 pct=0", "nope:a"}));
    for (const Json& e : events.queued()) EXPECT_EQ(e["page"], "video");
}

TEST_F(VideoWatchTest, AResetCountsImpressionsAndCompletionsAnew) {
    watch.show("a", 0);
    watch.progress("a", 950, 1'000);
    // The showing that was open still gets its view line. It has ms=0 because the clock has not
    // moved, and pct=95 from 950 of 1'000.
    watch.reset();
    watch.show("a", 0);
    watch.progress("a", 990, 1'000);
    // A length of 0 allows no percentage, so the call must neither divide by it nor add an event.
    watch.progress("a", 10, 0);  // no duration: nothing
    EXPECT_EQ(sent(), (QStringList{"imp:a", "done:a", "view:a ms=0 pct=95", "imp:a", "done:a"}));
}

// The follower is told whether the video waits for data, whether it plays, and its position. It
// calls back on changes alone, so the second update in a row with the same state adds nothing.
TEST(MusicFollower, PlaysWithTheVideoAndRestartsWithItsLoop) {
    QStringList calls;
    ui::videos::MusicFollower follower([&] { calls << "resume"; }, [&] { calls << "pause"; }, [&] { calls << "restart"; });
    follower.update(false, true, 0);       // plays
    follower.update(false, true, 4'000);
    follower.update(false, true, 3'500);   // a small step back is no loop
    // From 3'500 down to 100 is taken as a loop, while the 500 ms back before it was not. The
    // music is already playing, so it gets a restart without another resume.
    follower.update(false, true, 100);     // started over
    // Waiting pauses the music although the video counts as playing, and the next update without
    // the wait resumes it from where it was, with no restart.
    follower.update(true, true, 200);      // waiting for data
    follower.update(false, true, 300);
    follower.update(false, false, 300);    // paused by the user
    EXPECT_EQ(calls, (QStringList{"resume", "restart", "pause", "resume", "pause"}));
}

}  // namespace
