// The videos pane offscreen over the local back end's feed, on fake players
// and the fake clock: at most three players, the neighbour gate, downloads
// ahead, the music following its video, paging near the end, the
// not-interested choice, the fit of each page and the empty feed.
#include "fake_feed_players.h"
#include "ui/videos/video_chrome.h"
#include "ui/videos/videos_pane.h"

#include "api/biz_api.h"
#include "engine/fake_clock.h"
#include "feed/feed_events.h"
#include "feed/feed_music.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "ui/feed/feed_video_view.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace fenk;
using fenk::ui::videos::VideosPane;

namespace {

// What one post of the served feed looks like. The defaults describe a portrait clip; feedOf()
// fills an empty video name, and an empty music id leaves the music out of the post's JSON.
struct PostSpec {
    QString video{};  // file name under /media/
    int w = 360, h = 640;
    QString music{};  // track id
};

// Runs a real VideosPane over a local HTTP back end, with players, downloads and time replaced by
// fakes. A test sets specs and the player switches first, then calls open(), and moves time with
// advance(). Members are destroyed in reverse order of declaration, so the pane goes first and the
// clock last.
class VideosPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        feed::FeedEvents::setInstance(&events);
        music = std::make_unique<feed::FeedMusic>(musicEnv());
        feed::FeedMusic::setInstance(music.get());
        // The handler reads specs and pageSize at each request, so a test may still change them
        // after SetUp().
        backend.server.on("GET", "/biz/moments/notes/videos", [this](const backend::HttpRequest& r) {
            // A first request without a cursor gives 0 here, the start of the feed.
            const int from = r.queryValue("cursor").toInt();
            Json page{{"posts", Json::array()}};
            for (int i = from; i < std::min<int>(int(specs.size()), from + pageSize); ++i) page["posts"].push_back(postJson(i));
            // The cursor is the index of the next post. With 15 posts and pages of 10, the first
            // reply says "10"; the second, where 20 is past the end, carries no next and so ends
            // the feed.
            if (from + pageSize < specs.size()) page["next"] = std::to_string(from + pageSize);
            return backend::HttpReply::json(page);
        });
    }
    void TearDown() override {
        // The pane holds a pointer to the cache and callbacks into this fixture, so it goes before
        // the cache stops. The 200 ms outlast the 100 ms a fake download takes, which lets its
        // coroutine finish while the members it uses still exist.
        pane.reset();
        cache.stop();
        advance(200);  // downloads on their way end
        // The global instances point at members of this fixture and must be cleared before those
        // are destroyed.
        feed::FeedMusic::setInstance(nullptr);
        feed::FeedEvents::setInstance(nullptr);
        test::processEvents();
    }

    Json postJson(int i) const {
        const PostSpec& s = specs[i];
        Json media{{"type", "video"}, {"url", (backend.base() + "/media/" + s.video).toStdString()},
                   {"thumb", (backend.base() + "/media/c" + QString::number(i) + ".jpg").toStdString()},
                   {"w", s.w}, {"h", s.h}};
        Json post{{"id", "p" + std::to_string(i)}, {"author", "u1"}, {"text", "clip " + std::to_string(i)},
                  {"note", true}, {"media", Json::array({media})}};
        // The start of 2000 ms and the vol of 40 come back in the music test as a seek to 2'000
        // and a video volume of 0.4.
        if (!s.music.isEmpty())
            post["music"] = {{"id", s.music.toStdString()}, {"title", "Song"}, {"start", 2000}, {"vol", 40}, {"mvol", 70}};
        return post;
    }
    // Replaces the feed with n copies of base. Unnamed videos become v0.webm, v1.webm and so on;
    // the names need to differ because fake() finds a player by its file name.
    void feedOf(int n, PostSpec base = {}) {
        specs.clear();
        for (int i = 0; i < n; ++i) {
            PostSpec s = base;
            if (s.video.isEmpty()) s.video = QStringLiteral("v%1.webm").arg(i);
            specs << s;
        }
    }

    feed::FeedMusic::Env musicEnv() {
        feed::FeedMusic::Env e;
        // The library is copied when the tracks are asked for, so a test can fill it after SetUp()
        // has built the music.
        e.loadTracks = [this]() -> QCoro::Task<QList<feed::Track>> { co_return QList<feed::Track>(library); };
        e.safeUrl = [](const QString& url) -> std::optional<QString> { return url; };
        e.cachedFile = [](const QString& url) -> std::optional<QString> { return "/cache/" + url.section('/', -1); };
        e.download = [](QString url) -> QCoro::Task<QString> { co_return url; };
        e.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; };
        // Ownership passes to the caller; musicPlayer keeps a plain pointer to the latest player,
        // for the tests to inspect.
        e.makePlayer = [this] {
            auto p = std::make_unique<test::FakeMusicPlayer>();
            musicPlayer = p.get();
            return std::unique_ptr<media::MusicPlayer>(std::move(p));
        };
        return e;
    }

    VideosPane::Env env() {
        VideosPane::Env e;
        e.fetch = [this](std::optional<QString> cursor) { return biz.notesVideos(cursor.value_or(QString())); };
        e.cache = &cache;
        e.video.cacheReady = [this] { return cache.ready(); };
        e.video.wholeFile = [this](const QString& url) { return cache.fileFor(url); };
        e.video.touch = [](const QString&) {};
        e.video.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; };
        e.video.makePlayer = [this](QString source) {
            auto p = std::make_unique<test::FakeFeedPlayer>(source);
            p->isBuffering = startBuffering;
            p->initMs = initMs;
            players[source.section('/', -1)] = p.get();
            return std::unique_ptr<media::VideoPlayer>(std::move(p));
        };
        e.warmImage = [this](QString url) -> QCoro::Task<> {
            warmed << url.section('/', -1);
            co_return;
        };
        // A plain landscape image made in memory, so covers need no media route on the server.
        e.cover = [](QString) -> QCoro::Task<QImage> {
            QImage image(64, 36, QImage::Format_RGB32);
            image.fill(QColor(200, 120, 40));
            co_return image;
        };
        e.smallCover = e.cover;
        e.me = [] { return QStringLiteral("me"); };
        return e;
    }

    // Builds and shows the pane, waits for the first page of posts, then lets the opening fade
    // pass. Those 250 ms are part of the times the tests measure afterwards.
    VideosPane& open() {
        pane = std::make_unique<VideosPane>(env());
        pane->resize(400, 720);
        pane->show();
        EXPECT_TRUE(test::waitUntil([&] { return pane->list() && pane->list()->loaded(); }));
        advance(250);  // the fade before the first plan
        return *pane;
    }
    // Moves the fake clock in steps of at most 10 ms and runs the event loop after each, so work
    // started by one timer can set the next within the same call. One large jump would leave such
    // chains behind. For 25 ms the steps are 10, 10 and 5.
    void advance(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 10) {
            clock.clock.advance(std::min<qint64>(10, ms - t));
            test::processEvents();
        }
        test::processEvents();
    }
    // Null while no player has been made for the post's file, and again once that player is
    // destroyed.
    test::FakeFeedPlayer* fake(int i) const { return players.value(specs[i].video).data(); }
    // Sorted, so that comparisons don't depend on the pane's own order. Each call also updates
    // maxPlayers, which therefore covers the moments a test called ids(), not the time between
    // them.
    QStringList ids() const {
        QStringList out = pane->playerIds();
        out.sort();
        maxPlayers = std::max<int>(maxPlayers, int(out.size()));
        return out;
    }

    // Declared first so that the fake clock is in place before the other members are built and
    // outlives them.
    ScopedFakeClock clock;
    test::LocalBackend backend;
    api::BizApi biz{[] { return QString("tok"); }, [] { return QString(); }};
    feed::FeedEvents events{feed::FeedEvents::Env{}};
    std::unique_ptr<feed::FeedMusic> music;
    test::FakeMusicPlayer* musicPlayer = nullptr;
    QList<feed::Track> library;
    QTemporaryDir dir;
    // One "file:bytes" entry per download, in the order they were started. It is declared before
    // the cache, whose fetch function writes to it.
    QStringList fetched;
    media::VideoCache cache{dir.path(), [this](QString url, QString part, qint64 bytes,
                                              std::shared_ptr<media::CancelToken> cancel) -> QCoro::Task<media::FetchResult> {
        fetched << url.section('/', -1) + ":" + QString::number(bytes);
        // The wait runs on the fake clock, so a download stays under way until the clock has moved
        // 100 ms. Cancellation is checked after it, so a cancelled download throws without writing
        // the part file.
        co_await Clock::I().delay(100);
        if (cancel->cancelled()) throw std::runtime_error("cancelled");
        QFile f(part);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(16, 'x'));
        co_return media::FetchResult{10'000'000};
    }};
    // Guarded pointers: an entry turns null when the pane drops its player, so a test can't reach
    // a dead one through it.
    QHash<QString, QPointer<test::FakeFeedPlayer>> players;
    QStringList warmed;
    QList<PostSpec> specs;
    // Larger than the feeds used here except in the paging test, which lowers it to 10 to get a
    // second page.
    int pageSize = 20;
    bool startBuffering = false;
    qint64 initMs = 0;
    mutable int maxPlayers = 0;
    std::unique_ptr<VideosPane> pane;
};

TEST_F(VideosPaneTest, SwipingKeepsAtMostThreePlayersAndNeighboursWaitForASmoothStart) {
    feedOf(6);
    // Players now start out waiting for data, which keeps the neighbour gate shut until a test
    // calls setBuffering(false).
    startBuffering = true;
    open();
    ASSERT_TRUE(test::waitUntil([&] { return fake(0) != nullptr; }));
    // Well short of the eight seconds after which neighbours are allowed anyway.
    advance(1'000);
    EXPECT_EQ(ids(), QStringList{"p0"});
    EXPECT_TRUE(fetched.isEmpty()) << "no download ahead while the current video waits for data";

    fake(0)->setBuffering(false);
    ASSERT_TRUE(test::waitUntil([&] { return !fetched.isEmpty(); }));
    EXPECT_EQ(fetched.first(), "v1.webm:2097152") << "the next video's head first, 2 MiB";
    // The time one fake download takes, after which p1's head is in the cache.
    advance(100);
    ASSERT_TRUE(test::waitUntil([&] { return pane->player("p1") != nullptr; })) << "a cached neighbour gets a player";
    EXPECT_EQ(ids(), (QStringList{"p0", "p1"}));
    EXPECT_FALSE(fake(1)->isPlaying) << "opened, not started";

    // Player p1 was also created waiting for data, so the gate shuts again on this page, though
    // p2's head may already be there.
    pane->goTo(1);
    advance(300);  // the next head lands meanwhile
    EXPECT_EQ(ids(), (QStringList{"p0", "p1"})) << "no new neighbour before page 1 plays smoothly";
    EXPECT_FALSE(fake(0)->isPlaying) << "the previous page is paused";
    EXPECT_TRUE(fake(1)->isPlaying);
    fake(1)->setBuffering(false);
    advance(500);
    EXPECT_EQ(ids(), (QStringList{"p0", "p1", "p2"}));

    pane->goTo(2);
    advance(100);
    EXPECT_EQ(ids(), (QStringList{"p1", "p2"})) << "page 0 is no neighbour of page 2";
    fake(2)->setBuffering(false);
    advance(1'000);
    EXPECT_EQ(ids(), (QStringList{"p1", "p2", "p3"}));
    EXPECT_LE(maxPlayers, 3);
}

TEST_F(VideosPaneTest, NeighboursComeEightSecondsLaterOrWhenTheVideoFails) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the video fails" : "it keeps waiting for data");
        feedOf(3);
        // The two runs differ in this file name alone; it is what makes the video fail.
        if (fails) specs[0].video = QStringLiteral("broken0.webm");
        fetched.clear();
        startBuffering = true;
        open();
        ASSERT_TRUE(test::waitUntil([&] { return pane->player("p0") != nullptr; }));
        if (fails) {
            ASSERT_TRUE(test::waitUntil([&] { return pane->neighboursAllowed(); }));
            EXPECT_EQ(pane->player("p0")->watch.get(), feed::VideoLoad::failed);
        } else {
            // Together with the 250 ms in open(), the two checks stand at 7,950 and 8,050 ms, on
            // either side of the eight seconds.
            advance(7'700);
            EXPECT_FALSE(pane->neighboursAllowed());
            EXPECT_TRUE(fetched.isEmpty());
            advance(100);
            EXPECT_TRUE(pane->neighboursAllowed());
        }
        ASSERT_TRUE(test::waitUntil([&] { return !fetched.isEmpty(); }));
        EXPECT_EQ(fetched.first(), "v1.webm:2097152");
        // The old pane has to go before the next open(), and the 200 ms let a download still under
        // way end before the second run.
        pane.reset();
        cache.stop();
        advance(200);
    }
}

TEST_F(VideosPaneTest, TheMusicFollowsItsVideoAndStopsForAPostWithout) {
    library = {feed::Track{"t1", "Song", "relax", "http://music/t1.m4a", 30}};
    feedOf(3);
    specs[0].music = "t1";
    specs[1].music = "t9";  // not in the library
    open();
    ASSERT_TRUE(test::waitUntil([&] { return musicPlayer && musicPlayer->isPlaying; }));
    EXPECT_EQ(music->owner(), std::optional<QString>("videos"));
    EXPECT_EQ(fake(0)->volume, 0.4) << "the video's own sound at the post's vol";
    ASSERT_FALSE(musicPlayer->seeks.isEmpty());

    // The looping video starts over: the music returns to its start offset.
    fake(0)->position = 5'000;
    // Setting position on the fake tells nobody, so the signal is sent by hand. The fall from
    // 5'000 to 100 between two signals is what shows that the video has looped.
    emit fake(0)->changed();
    fake(0)->position = 100;
    emit fake(0)->changed();
    EXPECT_EQ(musicPlayer->seeks.last(), 2'000);
    fake(0)->setBuffering(true);
    EXPECT_FALSE(musicPlayer->isPlaying) << "waiting for data pauses the music";
    fake(0)->setBuffering(false);
    EXPECT_TRUE(musicPlayer->isPlaying);

    pane->goTo(1);
    advance(100);
    EXPECT_TRUE(fake(1)->isPlaying) << "the video plays without its unknown music";
    EXPECT_FALSE(musicPlayer->isPlaying);
    pane->goTo(2);
    advance(100);
    EXPECT_FALSE(musicPlayer->isPlaying);
    EXPECT_NE(music->owner(), std::optional<QString>("videos"));
}

TEST_F(VideosPaneTest, APausedVideoStaysPausedUntilThePaneShowsAgain) {
    feedOf(4);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return fake(0) && fake(0)->isPlaying; }));
    pane->togglePlay();
    EXPECT_FALSE(fake(0)->isPlaying);
    advance(1'000);  // downloads ahead complete meanwhile
    // Raising the counter by hand stands for another finished download and wakes whatever watches
    // it, without a real fetch.
    cache.fetched().set(cache.fetched().get() + 1);  // and one more lands
    advance(10);
    EXPECT_FALSE(fake(0)->isPlaying) << "a completed download does not restart it";
    pane->hide();
    pane->show();
    advance(250);
    EXPECT_TRUE(fake(0)->isPlaying) << "showing the pane again does";
}

TEST_F(VideosPaneTest, WatchEventsAndTheNextPageThreePostsBeforeTheEnd) {
    pageSize = 10;
    feedOf(15);
    open();
    ASSERT_EQ(pane->posts().size(), 10);
    // Moves time without running events: 1'500 here and 250 in open() make the 1'750 ms expected
    // for p0's view.
    clock.clock.advance(1'500);
    pane->goTo(6);
    advance(20);
    EXPECT_EQ(pane->posts().size(), 10) << "index 6 of 10 asks for nothing yet";
    // Three posts before the end of ten is index 7, the first that asks for the next page.
    pane->goTo(7);
    ASSERT_TRUE(test::waitUntil([&] { return pane->posts().size() == 15; }));
    QStringList kinds;
    for (const Json& e : events.queued()) kinds << QString::fromStdString(e["t"].get<std::string>() + ":" + e["p"].get<std::string>());
    // Cut to six because going on to page 7 queues more events. The jump from 0 to 6 reports
    // nothing for the pages between.
    EXPECT_EQ(kinds.mid(0, 6), (QStringList{"imp:p0", "view:p0", "skip:p0", "imp:p6", "view:p6", "skip:p6"}));
    EXPECT_EQ(events.queued().at(1)["ms"], 1'750) << "the 250 ms fade before the first plan counts too";
}

TEST_F(VideosPaneTest, NotInterestedTakesThePostOutAndStepsBackFromTheLast) {
    feedOf(4);
    open();
    // Of p0 to p3, taking out p1 leaves p0, p2, p3 with index 1 on p2. Taking out p3 at index 2
    // then leaves two posts, so the index falls back to 1.
    pane->goTo(1);
    pane->notInterested("p1");
    advance(20);
    EXPECT_EQ(pane->index(), 1);
    EXPECT_EQ(pane->posts().at(pane->index()).id, "p2") << "the following post slides into place";
    pane->goTo(2);
    pane->notInterested("p3");
    advance(20);
    EXPECT_EQ(pane->index(), 1) << "the last page went: the one before it shows";
    EXPECT_EQ(pane->posts().size(), 2);
    const Json& nope = events.queued().last();
    EXPECT_EQ(nope["t"], "nope");
    // The position is the one the post had before it was taken out.
    EXPECT_EQ(nope["pos"], 2);
}

TEST_F(VideosPaneTest, EachPageFitsItsVideoAndBlursOnlyAroundAWholeOne) {
    struct Case {
        const char* name;
        int w, h;
        Qt::AspectRatioMode before;
    };
    const std::vector<Case> cases = {
        {"landscape: whole, over the blurred cover", 640, 360, Qt::KeepAspectRatio},
        {"square: whole", 480, 480, Qt::KeepAspectRatio},
        {"portrait: fills the page", 360, 640, Qt::KeepAspectRatioByExpanding},
        {"no size stored", 0, 0, Qt::KeepAspectRatio},
    };
    // Initialising takes longer than the 250 ms in open(), so the first checks see the fit chosen
    // from the stored size alone.
    initMs = 1'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feedOf(1, PostSpec{{}, c.w, c.h, {}});
        open();
        ASSERT_TRUE(test::waitUntil([&] { return pane->player("p0") != nullptr; }));
        EXPECT_EQ(pane->fit(), c.before);
        // The result is ignored on purpose: for the portrait case no backdrop is expected and the
        // wait runs out. The next line checks both outcomes.
        test::waitUntil([&] { return !pane->view()->backdrop().isNull(); }, 300);
        EXPECT_EQ(!pane->view()->backdrop().isNull(), c.before == Qt::KeepAspectRatio);
        EXPECT_EQ(pane->view()->objectName(), "video-view-p0");
        advance(1'000);  // initialised: the real size (portrait) decides
        EXPECT_EQ(pane->fit(), Qt::KeepAspectRatioByExpanding);
        EXPECT_TRUE(pane->view()->backdrop().isNull());
        // The side column: each count shows, 0 included.
        EXPECT_FALSE(pane->chrome()->rectOf("video-like-p0").isEmpty());
        EXPECT_FALSE(pane->chrome()->rectOf("video-more-p0").isEmpty());
        // Looks up the centre of the button's own rectangle, so drawing and hit testing must agree
        // on where it is.
        EXPECT_EQ(pane->chrome()->keyAt(pane->chrome()->rectOf("video-save-p0").center()), "video-save-p0");
        pane.reset();
    }
}

TEST_F(VideosPaneTest, DraggingTurnsPagesTappingPausesAndPullingAtTheTopRefreshes) {
    feedOf(3);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return fake(0) && fake(0)->isPlaying; }));
    QWidget* chrome = pane->chrome();
    // A press and a release with no move between them: the vertical distance, 120 pixels in each
    // drag here, decides the gesture.
    const auto drag = [chrome](int from, int to) {
        QTest::mousePress(chrome, Qt::LeftButton, {}, QPoint(150, from));
        QTest::mouseRelease(chrome, Qt::LeftButton, {}, QPoint(150, to));
    };
    drag(500, 380);  // up: the next video
    EXPECT_EQ(pane->index(), 1);
    drag(300, 420);  // down: back
    EXPECT_EQ(pane->index(), 0);
    QTest::mouseClick(chrome, Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_FALSE(fake(0)->isPlaying) << "a tap pauses";
    QTest::mouseClick(chrome, Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_TRUE(fake(0)->isPlaying) << "and plays again";
    const qsizetype before = backend.server.requestCount();
    drag(200, 320);  // down on the first page: a refresh
    // The count rises as soon as the request arrives; waiting for loading() to end as well makes
    // sure the reply has been dealt with.
    ASSERT_TRUE(test::waitUntil([&] { return backend.server.requestCount() > before && !pane->list()->loading(); }));
    EXPECT_EQ(backend.server.last().rawPath, "/biz/moments/notes/videos");
    EXPECT_EQ(pane->index(), 0);
}

TEST_F(VideosPaneTest, AnEmptyFeedSaysSo) {
    feedOf(0);
    // An empty page still counts as loaded, so open() returns here too.
    open();
    auto* empty = pane->findChild<QLabel*>("videos-empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(pane->view()->isVisible());
    EXPECT_TRUE(pane->playerIds().isEmpty());
}

}  // namespace
