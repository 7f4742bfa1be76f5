// The feed video's view on a fake player: the load overlay follows the
// watch (spinner, then the retry pill that retries), and the picture fades
// in once the video shows frames.
#include "fake_feed_players.h"
#include "ui/feed/feed_video_view.h"

#include "engine/fake_clock.h"
#include "support/await.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>
#include <QPushButton>

using namespace fenk;
using namespace fenk::feed;

namespace {

TEST(FeedVideoView, OverlayFollowsTheWatchAndRetries) {
    ScopedFakeClock clock;
    // The callbacks refer to these locals, which are declared before the video and so outlive it.
    int resolves = 0;
    QList<QPointer<test::FakeFeedPlayer>> players;
    FeedVideo::Env env;
    env.cacheReady = []() -> QCoro::Task<> { co_return; };
    env.wholeFile = [](const QString&) { return std::optional<QString>(); };
    env.touch = [](const QString&) {};
    env.resolve = [&](QString url) -> QCoro::Task<QString> {
        ++resolves;
        co_return url;
    };
    env.makePlayer = [&](QString source) {
        auto p = std::make_unique<test::FakeFeedPlayer>(source);
        players << p.get();
        return std::unique_ptr<media::VideoPlayer>(std::move(p));
    };
    FeedVideo video("http://b/v.webm", {}, env);
    // Declared after the video, so the view is destroyed first and never holds a pointer to a
    // video that is gone.
    ui::feed::FeedVideoView view;
    QImage cover(90, 160, QImage::Format_RGB32);
    cover.fill(QColor(70, 90, 140));
    view.setCover(cover);
    view.setVideo(&video);
    // A child widget counts as visible only when its parents are shown, so the checks below need
    // the view on screen.
    test::showSized(&view, 270, 480);

    auto* spinner = test::need<QWidget>(&view, "video-spinner");
    auto* retry = test::need<QPushButton>(&view, "video-retry");
    video.play();
    test::processEvents();
    ASSERT_EQ(players.size(), 1);
    players[0]->setBuffering(true);
    clock.clock.advance(500);
    test::processEvents();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(retry->isVisible());
    // Together with the first 500 ms this makes 10 s of waiting, when the retry pill takes the
    // place of the spinner.
    clock.clock.advance(9'500);
    test::processEvents();
    EXPECT_FALSE(spinner->isVisible());
    ASSERT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->text().contains(i18n::t("video.slow")));
    // The same button serves both states; only its text changes from slow to failed.
    players[0]->setError("gone");
    test::processEvents();
    EXPECT_TRUE(retry->text().contains(i18n::t("video.failed")));
    test::grabPng(&view, test::shotsDir() + "/feed_video_failed.png");

    ASSERT_TRUE(test::click(&view, "video-retry"));
    test::processEvents();
    EXPECT_EQ(resolves, 2) << "a new open";
    ASSERT_EQ(players.size(), 2);
    // The old player may be deleted already or still waiting for it, so both are accepted. What
    // matters is that the second one is a different object.
    EXPECT_TRUE(players[0].isNull() || players[0] != players[1]);
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(players[1]->isPlaying) << "still wanted: plays again";

    // Setting the position tells nobody, so the signal is sent by hand to make the view look
    // again.
    players[1]->position = 100;
    emit players[1]->changed();
    // The fade takes time, so the test waits for the end value instead of checking at once.
    EXPECT_TRUE(test::waitUntil([&] { return view.pictureOpacity() >= 1.0; })) << "the picture fades in";
    // Failing after frames were shown: the cover comes back, not the last frame.
    players[1]->setError("audio device gone");
    EXPECT_TRUE(test::waitUntil([&] { return view.pictureOpacity() <= 0.0; }));
}

}  // namespace
