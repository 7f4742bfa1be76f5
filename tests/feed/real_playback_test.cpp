// Real playback of the back end's generated demo media with the Qt
// Multimedia players: a track previewed through the shared music player and
// a WebM video through the feed video player and its view. Those run only
// when FENK_REAL_MEDIA=1 (for example under Xvfb); grabs go to the shots
// folder. Generated WebMs with and without sound always play from disk,
// also where no sound server runs, the music player refuses tracks where
// nothing could be heard, and the player's wait for loading is checked
// against a burst of changes.
#include "feed/feed_music.h"
#include "media/music_player.h"
#include "media/video_player.h"
#include "util/signal_wait.h"
#include "feed/feed_video.h"
#include "ui/feed/feed_video_view.h"
#include "ui/feed/pick_music.h"
#include "ui/feed/track_list.h"
#include "ui/kit/navigator.h"

#include "api/auth_api.h"
#include "api/biz_api.h"
#include "backend_program/backend_process.h"
#include "support/await.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

using namespace fenk;
using fenk::test::await;

namespace {

// Loading a video reports several changes before the waiting coroutine runs
// again: each wait must end once, and calls still queued when the coroutine
// has finished must not resume it again.
TEST(PlayerWait, AWaitEndsOnceWhateverIsStillQueued) {
    struct Source : QObject {
        int steps = 0;
    };
    auto owner = std::make_unique<Source>();
    int resumed = 0;
    auto waiting = [](Source* source, int* resumed) -> QCoro::Task<> {
        while (source->steps < 2) {
            co_await nextSignal(source, &QObject::objectNameChanged);
            ++*resumed;
        }
    }(owner.get(), &resumed);
    for (const char* name : {"loading", "buffering", "loaded"}) owner->setObjectName(name);
    owner->steps = 2;
    test::processEvents();
    test::processEvents();
    EXPECT_TRUE(waiting.isReady());
    EXPECT_EQ(resumed, 1) << "one burst ends one wait";
    for (const char* name : {"playing", "frame"}) owner->setObjectName(name);
    test::processEvents();
    EXPECT_EQ(resumed, 1);
}

bool soundOutputExists() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

// Generated WebMs, one silent and one with sound, play from disk with the Qt
// player: each opens, runs past a second and hands out frames of its size,
// whether or not a sound output exists (none where no sound server runs).
TEST(RealWebm, GeneratedVideosPlayFromDiskWithOrWithoutSound) {
    for (const char* name : {"v02.webm", "v01.webm"}) {
        SCOPED_TRACE(name);
        const QString path = QCoreApplication::applicationDirPath() + "/data/demo-media/" + name;
        if (!QFileInfo(path).size()) GTEST_SKIP() << "no demo media (gst-launch-1.0 missing at build time)";
        auto player = media::makeQtVideoPlayer(path);
        ASSERT_TRUE(await(player->initialize(), 30'000)) << player->errorText().toStdString();
        EXPECT_TRUE(player->initialized());
        player->setVolume(0);
        player->play();
        ASSERT_TRUE(test::waitUntil([&] { return player->positionMs() > 1'000 && !player->frame().isNull(); }, 30'000))
            << player->errorText().toStdString();
        EXPECT_GE(player->durationMs() / 1000, 5);
        EXPECT_FALSE(player->videoSize().isEmpty());
        EXPECT_TRUE(player->errorText().isEmpty());
        player->pause();
    }
}

// A track loads only where it could be heard: with no sound output the
// music player refuses it, so nothing shows music as playing.
TEST(RealMusic, ATrackLoadsOnlyWhereASoundOutputExists) {
    const QString path = QCoreApplication::applicationDirPath() + "/data/demo-media/t01.m4a";
    if (!QFileInfo(path).size()) GTEST_SKIP() << "no demo media (gst-launch-1.0 missing at build time)";
    auto player = media::makeQtMusicPlayer();
    const bool loaded = await(player->setSource(path), 30'000);
    EXPECT_EQ(loaded, soundOutputExists());
    if (!loaded) {
        player->play();
        test::processEvents();
        EXPECT_FALSE(player->playing());
    }
}

// The music goes on after a seek made while it plays (a note's music starts
// over with each loop of its video) and after its own loop at the track's
// end; the player once went silent at both, still reporting playing.
TEST(RealMusic, PlaysOnAfterASeekWhilePlayingAndAfterItsOwnLoop) {
    if (qEnvironmentVariable("FENK_REAL_MEDIA") != "1") GTEST_SKIP() << "set FENK_REAL_MEDIA=1 to play real media";
    if (!soundOutputExists()) GTEST_SKIP() << "no sound output to play to";
    const QString path = QCoreApplication::applicationDirPath() + "/data/demo-media/t03.m4a";  // 16 s
    if (!QFileInfo(path).size()) GTEST_SKIP() << "no demo media (gst-launch-1.0 missing at build time)";
    auto player = media::makeQtMusicPlayer();
    ASSERT_TRUE(await(player->setSource(path), 30'000));
    player->setLooping(true);
    player->setVolume(0.2);
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return player->positionMs() >= 1'000; }, 20'000));
    player->seek(0);
    ASSERT_TRUE(test::waitUntil([&] { return player->positionMs() >= 0 && player->positionMs() < 900; }, 20'000));
    EXPECT_TRUE(test::waitUntil([&] { return player->positionMs() >= 1'500; }, 20'000)) << "it plays on from the seek";
    player->seek(15'000);
    ASSERT_TRUE(test::waitUntil([&] { return player->positionMs() >= 15'000; }, 20'000));
    ASSERT_TRUE(test::waitUntil([&] { return player->positionMs() >= 0 && player->positionMs() < 1'000; }, 20'000));
    EXPECT_TRUE(test::waitUntil([&] { return player->positionMs() >= 1'500; }, 20'000)) << "it plays on after its loop";
    EXPECT_TRUE(player->playing());
}

class RealPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("FENK_REAL_MEDIA") != "1") GTEST_SKIP() << "set FENK_REAL_MEDIA=1 to play real media";
        backend = std::make_unique<test::BackendProcess>(dir.path());
        api::AuthApi auth(QStringLiteral("device-real-media"));
        token = await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), 30'000).imToken;
        biz = std::make_unique<api::BizApi>([this] { return token; }, [] { return QString(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<test::BackendProcess> backend;
    QString token;
    std::unique_ptr<api::BizApi> biz;
};

TEST_F(RealPlaybackTest, APreviewedTrackPlays) {
    feed::FeedMusic::Env env = feed::FeedMusic::Env::standard();
    env.loadTracks = [this] { return biz->musicTracks(); };
    feed::FeedMusic music(env);
    const QList<feed::Track> tracks = await(music.tracks(), 30'000);
    ASSERT_GE(tracks.size(), 6);
    const bool started = await(music.preview(tracks.first(), 2'000, 60), 30'000);
    EXPECT_EQ(started, soundOutputExists());
    ASSERT_TRUE(music.player());
    if (!started) return;  // nothing to hear here: refused, as checked above
    EXPECT_TRUE(test::waitUntil([&] { return music.player()->playing(); }, 20'000));
    music.stop("picker");
    EXPECT_FALSE(music.player()->playing());
}

TEST_F(RealPlaybackTest, AGeneratedWebmVideoShowsItsFrames) {
    feed::FeedVideo video(backend->origin() + "/media/demo/v01.webm", {});
    video.volume = 0.2;
    ui::feed::FeedVideoView view;
    view.setVideo(&video);
    test::showSized(&view, 360, 640);
    video.play();
    ASSERT_TRUE(test::waitUntil([&] { return video.initialized(); }, 20'000)) << feed::toString(video.watch.get()).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return video.showing() && video.controller()->positionMs() > 1'000; }, 20'000));
    EXPECT_FALSE(video.controller()->frame().isNull());
    EXPECT_EQ(video.controller()->durationMs() / 1000, 6);
    EXPECT_TRUE(test::waitUntil([&] { return view.pictureOpacity() >= 1.0; }, 5'000)) << "the picture faded in";
    EXPECT_TRUE(test::grabPng(&view, test::shotsDir() + "/feed_video_playing.png"));
    video.dispose();
}

// The picker previewing a track of the real library with the real player.
TEST_F(RealPlaybackTest, ThePickerPreviewsATrackFromTheBackEnd) {
    feed::FeedMusic::Env env = feed::FeedMusic::Env::standard();
    env.loadTracks = [this] { return biz->musicTracks(); };
    feed::FeedMusic music(env);
    feed::FeedMusic::setInstance(&music);
    {
        ui::Navigator nav;
        auto* root = new ui::Page("Note");
        nav.push(root);
        test::showSized(&nav, 420, 760);
        auto picking = ui::feed::pickMusic(root, std::nullopt, true);
        auto* page = nav.findChild<ui::feed::MusicPickerPage*>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }, 30'000));
        auto* list = test::need<ui::feed::TrackList>(page, "music-list");
        ASSERT_GE(list->tracks().size(), 6);
        test::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(list->rowOfKey("music-t03")).center());
        ASSERT_TRUE(test::click(page, "music-listen"));
        if (!soundOutputExists()) {
            EXPECT_TRUE(test::waitUntil([&] { return !page->listening(); }, 20'000)) << "nothing to hear";
            nav.pop();
            test::flushDeletes();
            feed::FeedMusic::setInstance(nullptr);
            return;
        }
        EXPECT_TRUE(test::waitUntil([&] { return music.player() && music.player()->playing(); }, 20'000));
        EXPECT_EQ(music.owner(), QString("picker"));
        test::grabPng(&nav, test::shotsDir() + "/music_picker_real.png");
        nav.pop();
        test::flushDeletes();
        EXPECT_FALSE(music.player()->playing()) << "the preview ends with the page";
    }
    feed::FeedMusic::setInstance(nullptr);
}

}  // namespace
