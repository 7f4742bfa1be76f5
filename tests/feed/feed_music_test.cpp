// The one background-music player: owner hand-over, the shared music
// library, volumes, and overlapping prepares of one owner (newest wins).
#include "fake_feed_players.h"
#include "feed/feed_music.h"

#include "api/biz_api.h"
#include "engine/fake_clock.h"
#include "support/await.h"
#include "support/backend_fixture.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::feed;
using fenk::test::await;

namespace {

// Runs FeedMusic on callbacks that read this fixture's fields at the time of each call, so a test
// steers them by setting fields. The callbacks hold a pointer to the fixture, which outlives the
// FeedMusic each test makes in its body. Time moves only when the helpers advance the fake clock,
// so work that waits on it needs run() or settle() to get on.
class FeedMusicTest : public ::testing::Test {
protected:
    FeedMusic::Env env() {
        FeedMusic::Env e;
        e.loadTracks = [this]() -> QCoro::Task<QList<Track>> {
            ++loads;
            if (loadMs) co_await Clock::I().delay(loadMs);
            if (failLoad) throw std::runtime_error("no library");
            co_return library;
        };
        // Only addresses on the test back end pass. The library's "bad" track points elsewhere, so
        // it is found by id but has no address that may be played.
        e.safeUrl = [](const QString& url) -> std::optional<QString> {
            if (url.startsWith("http://backend/")) return url;
            return std::nullopt;
        };
        e.cachedFile = [this](const QString& url) -> std::optional<QString> {
            if (cached.contains(url)) return "/cache/" + url.section('/', -1);
            return std::nullopt;
        };
        // A download is only recorded and never added to the cached list, so the same track still
        // streams at the next prepare.
        e.download = [this](QString url) -> QCoro::Task<QString> {
            downloads << url;
            co_return "/cache/x";
        };
        e.resolve = [](QString url) -> QCoro::Task<QString> { co_return url + "?resolved"; };
        e.makePlayer = [this] {
            auto p = std::make_unique<test::FakeMusicPlayer>();
            // The delay is copied when the player is made, so a test has to set playerLoadMs
            // before its first prepare or play.
            p->loadMs = playerLoadMs;
            // The raw pointer lets the test look at the player, but FeedMusic owns it. It must not
            // be used once that FeedMusic is gone.
            player = p.get();
            return std::unique_ptr<media::MusicPlayer>(std::move(p));
        };
        return e;
    }
    // Runs a task while the fake clock moves on in steps.
    bool run(QCoro::Task<bool> task) {
        bool done = false, out = false;
        // The coroutine reaches its captures through this lambda object, so the lambda has to stay
        // a named local until the task is done. A temporary would be destroyed at the first
        // suspension.
        auto drive = [&]() -> QCoro::Task<> {
            out = co_await std::move(task);
            done = true;
        };
        auto d = drive();
        pumpUntil(done);
        return out;
    }
    void run(QCoro::Task<> task) {
        bool done = false;
        auto drive = [&]() -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
        };
        auto d = drive();
        pumpUntil(done);
    }
    void pumpUntil(const bool& done) {
        // At most 400 steps of 50 ms, 20 s of fake time, so a task that never ends fails the test
        // instead of hanging it. The clock is left alone once the task is done, so it does not run
        // past the result.
        for (int i = 0; i < 400 && !done; ++i) {
            test::processEvents();
            if (!done) clock.clock.advance(50);
        }
        EXPECT_TRUE(done);
    }
    // Unlike pumpUntil, this runs the full time whatever happens, 40 steps by default, and so
    // brings out late effects of work nobody waits for. The last processEvents handles what the
    // final step released.
    void settle(qint64 ms = 2'000) {
        for (qint64 t = 0; t < ms; t += 50) {
            test::processEvents();
            clock.clock.advance(50);
        }
        test::processEvents();
    }

    ScopedFakeClock clock;
    QList<Track> library{{"t1", "One", "relax", "http://backend/t1.m4a", 20},
                         {"t2", "Two", "happy", "http://backend/t2.m4a", 185},
                         {"bad", "Bad", "relax", "http://elsewhere/x.m4a", 5}};
    QStringList cached, downloads;
    int loads = 0;
    qint64 loadMs = 0, playerLoadMs = 0;
    bool failLoad = false;
    // Stays null until makePlayer is called, which lets tests prove that an action made no player.
    test::FakeMusicPlayer* player = nullptr;
};

TEST_F(FeedMusicTest, PreparingTakesOwnershipAndPausesTheOtherOwner) {
    FeedMusic music(env());
    run(music.play("story", {"t1", "One", 0, 100, 50}));
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying);
    EXPECT_EQ(player->source, "http://backend/t1.m4a?resolved");
    EXPECT_EQ(downloads, QStringList{"http://backend/t1.m4a"}) << "fetched for next time while streaming";
    EXPECT_TRUE(player->looping);

    // A note whose track is not in the library: false, but the caller owns the music now.
    EXPECT_FALSE(run(music.prepare("note", {"missing", "", 0, 0, 80})));
    EXPECT_EQ(music.owner(), QString("note"));
    EXPECT_FALSE(player->isPlaying);
    EXPECT_FALSE(player->stopped) << "paused, not stopped";
    EXPECT_EQ(player->source, "http://backend/t1.m4a?resolved") << "the old source stays loaded";

    // Calls of the previous owner are ignored now.
    music.resume("story");
    EXPECT_FALSE(player->isPlaying);
    // A stop from "story" must not end the music of "note"; only the current owner's stop clears
    // the owner and stops the player.
    music.stop("story");
    EXPECT_EQ(music.owner(), QString("note"));
    music.stop("note");
    EXPECT_EQ(music.owner(), std::nullopt);
    EXPECT_TRUE(player->stopped);
    // A refused address counts as no track.
    EXPECT_FALSE(run(music.prepare("videos", {"bad", "", 0, 0, 80})));
}

TEST_F(FeedMusicTest, VolumesStartsAndMute) {
    FeedMusic music(env());
    struct Case {
        qint64 mvol;
        bool muted;
        double volume;
    };
    // The music volume is a percentage held between 0 and 100, then divided by 100: 150 gives 1.0,
    // -5 gives 0.0 and 35 gives 0.35. Mute wins over any value. The field before it is 0 in every
    // case and has no effect on this player.
    for (const Case& c : std::vector<Case>{{150, false, 1.0}, {-5, false, 0.0}, {80, true, 0.0}, {35, false, 0.35}}) {
        music.muted.set(c.muted);
        EXPECT_TRUE(run(music.prepare("note", {"t1", "", 0, 0, c.mvol})));
        EXPECT_DOUBLE_EQ(player->volume, c.volume) << "mvol " << c.mvol << " muted " << c.muted;
    }
    music.muted.set(false);
    ASSERT_TRUE(run(music.prepare("videos", {"t2", "", 20'000, 0, 80})));
    // Seeks made while preparing are cleared, so the list below holds only those of the three
    // calls that follow.
    player->seeks.clear();
    // Positions count from the note's start in the track: 20,000 + 3,000 = 23,000, and a restart
    // goes back to 20,000.
    music.seekFrom("videos", 3'000);
    music.restart("videos");
    music.seekFrom("note", 9'000);  // not the owner
    EXPECT_EQ(player->seeks, (QList<qint64>{23'000, 20'000}));
    // The second argument is the volume to return to. It plays no part while muting, and with mute
    // off 60 gives 0.6.
    music.setMuted(true, 80);
    EXPECT_DOUBLE_EQ(player->volume, 0.0);
    music.setMuted(false, 60);
    EXPECT_DOUBLE_EQ(player->volume, 0.6);
}

TEST_F(FeedMusicTest, MuteBeforeAnyPlayerOnlyChangesTheFlag) {
    FeedMusic music(env());
    // Without a player there is no volume to set, so the flag has to be remembered and applied by
    // the next prepare, where 80 turns into 0.
    music.setMuted(true, 80);
    EXPECT_EQ(player, nullptr);
    EXPECT_TRUE(music.muted.get());
    EXPECT_TRUE(run(music.prepare("note", {"t1", "", 0, 0, 80})));
    EXPECT_DOUBLE_EQ(player->volume, 0.0);
}

TEST_F(FeedMusicTest, CachedTrackPlaysFromItsFileAndPreviewIsThePickers) {
    cached << "http://backend/t2.m4a";
    FeedMusic music(env());
    // With the file in the cache the source is its plain path: no address is resolved and nothing
    // is downloaded.
    run(music.preview(library[1], 12'000, 70));
    EXPECT_EQ(music.owner(), QString("picker"));
    EXPECT_EQ(player->source, "/cache/t2.m4a");
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_EQ(player->seeks.last(), 12'000);
    EXPECT_DOUBLE_EQ(player->volume, 0.7);
    EXPECT_TRUE(player->isPlaying);
}

TEST_F(FeedMusicTest, OverlappingPreparesOfOneOwnerTheNewestWins) {
    // The slow load keeps the first prepare unfinished while the second one starts.
    playerLoadMs = 300;
    FeedMusic music(env());
    // Make the player first, so the two prepares race on its source.
    EXPECT_TRUE(run(music.prepare("videos", {"t1", "", 0, 0, 80})));
    bool olderDone = false, olderResult = true;
    auto olderRun = [&]() -> QCoro::Task<> {
        // The two differ in track, start and volume, so anything the older one applied late would
        // show in the checks at the end.
        auto preparing = music.prepare("videos", {"t1", "", 1'000, 0, 80});
        olderResult = co_await std::move(preparing);
        olderDone = true;
    };
    // A QCoro task runs at once up to its first suspension, so the older prepare is already under
    // way when the newer one is called.
    auto older = olderRun();
    const bool newer = run(music.prepare("videos", {"t2", "", 5'000, 0, 40}));
    // Gives the older prepare time to finish after the newer one has returned.
    settle();
    EXPECT_TRUE(olderDone);
    EXPECT_FALSE(olderResult) << "the older prepare lost";
    EXPECT_TRUE(newer);
    EXPECT_EQ(player->source, "http://backend/t2.m4a?resolved");
    EXPECT_EQ(player->seeks.last(), 5'000);
    EXPECT_DOUBLE_EQ(player->volume, 0.4);
}

TEST_F(FeedMusicTest, FetchAheadDownloadsOnlyWhatIsNotCached) {
    cached << "http://backend/t1.m4a";
    FeedMusic music(env());
    // Three cases: t1 is cached and needs nothing, t2 is downloaded, and an id missing from the
    // library is passed over without an error.
    run(music.fetchAhead({"t1", "", 0, 0, 0}));
    run(music.fetchAhead({"t2", "", 0, 0, 0}));
    run(music.fetchAhead({"missing", "", 0, 0, 0}));
    EXPECT_EQ(downloads, QStringList{"http://backend/t2.m4a"});
    EXPECT_EQ(player, nullptr) << "nothing played";
    EXPECT_EQ(music.owner(), std::nullopt);
}

// The library over the REST client and the local back end: loaded once per
// process, shared while pending, asked again after a failure.
TEST_F(FeedMusicTest, TheLibraryLoadsOnceAndAgainAfterAFailure) {
    test::LocalBackend backend;
    // The handler holds this by reference, so changing it later changes the next reply.
    int status = 500;
    backend.server.on("GET", "/biz/music", [&](const backend::HttpRequest&) {
        return backend::HttpReply::json(
            {{"tracks", {{{"id", "t1"}, {"title", "One"}, {"category", "relax"}, {"url", "u"}, {"dur", 20}}, 7}}},
            status);
    });
    api::BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    FeedMusic::Env e = env();
    // Replaces the fixture's list with the real client. The lambda refers to biz, which is
    // declared before the FeedMusic and so outlives it.
    e.loadTracks = [&biz] { return biz.musicTracks(); };
    FeedMusic music(e);
    EXPECT_THROW(await(music.tracks()), std::exception);
    status = 200;
    // Both calls are made before either is awaited, so the second finds the load still pending and
    // joins it.
    auto first = music.tracks();
    auto second = music.tracks();
    const QList<Track> a = await(std::move(first));
    const QList<Track> b = await(std::move(second));
    EXPECT_EQ(backend.server.requestCount(), 2) << "one failed request, then one shared by both callers";
    ASSERT_EQ(a.size(), 1) << "the non-object entry is skipped";
    EXPECT_EQ(b.first().title, "One");
    // A call after the load has finished is answered from the kept list, so the request count
    // stays at 2.
    await(music.tracks());
    EXPECT_EQ(backend.server.requestCount(), 2) << "kept for the process";
}

}  // namespace
