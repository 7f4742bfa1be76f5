// The story viewer's timed progress starts when the medium is on screen,
// not when the viewer opens or the video initialises: a picture still
// downloading from a slow server shows the loading ring for as long as it
// takes, a video runs from its first painted frame, and a video that cannot
// start shows the failure for its time and moves on.
#include "fake_feed_players.h"

#include "engine/fake_clock.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/ui_helpers.h"
#include "ui/stories/story_open.h"
#include "ui/stories/story_viewer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QPointer>

using namespace fenk;
using fenk::stories::Story;
using fenk::stories::StoryGroup;
using ViewerPage = fenk::ui::stories::StoryViewer;

namespace {

QByteArray pngOf(const QColor& colour) {
    QImage image(90, 160, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Story pictureAt(const QString& id, const QString& url) {
    Story s;
    s.id = id;
    s.owner = "alice";
    s.media.url = url;
    s.media.w = 90;
    s.media.h = 160;
    return s;
}

// The clock moves in steps with the events between, as a running app sees it.
void advance(FakeClock& clock, qint64 ms) {
    for (qint64 t = 0; t < ms; t += 100) {
        clock.advance(std::min<qint64>(100, ms - t));
        test::processEvents();
    }
}

QColor centreOf(ViewerPage& v) {
    const QImage shot = v.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

}  // namespace

// Through the app's own picture loading (download cache, decode) from a
// server that holds the picture back.
TEST(StoryLoadingTest, APictureStillDownloadingHoldsTheProgressAtZero) {
    ScopedFakeClock time;
    test::LocalBackend local;
    QPointer<backend::RawConnection> held;
    local.server.onRaw("GET", "/media/story/{file}", [&](backend::RawConnection& c) { held = &c; });
    const QString url = local.base() + "/media/story/slow-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".png";
    ViewerPage v(ui::stories::standardViewerEnv(),
                 {StoryGroup{"alice", {pictureAt("slow", url), pictureAt("next", url + "?2")}, true, 0}}, 0, 0);
    test::showSized(&v, 400, 700);
    ASSERT_TRUE(test::waitUntil([&] { return !held.isNull(); })) << "the picture was asked for";
    // More than twice its time; less than the download's own time-outs.
    advance(time.clock, 12'000);
    EXPECT_EQ(v.cursor().current().id, "slow") << "a slow picture is never skipped unseen";
    EXPECT_FALSE(v.running());
    EXPECT_DOUBLE_EQ(v.progress(), 0);
    EXPECT_FALSE(v.mediaShown());
    test::grabPng(&v, test::shotsDir() + "/story_loading.png");
    EXPECT_EQ(centreOf(v), QColor(Qt::black)) << "the ring, not a picture";

    held->reply(backend::HttpReply::text(pngOf(QColor(200, 40, 40)), 200, "image/png"));
    ASSERT_TRUE(test::waitUntil([&] { return v.running(); })) << "runs once the picture is painted";
    EXPECT_EQ(v.duration(), 5000);
    advance(time.clock, 4'900);
    EXPECT_EQ(v.cursor().current().id, "slow") << "the whole 5 s from the moment it showed";
    advance(time.clock, 200);
    EXPECT_EQ(v.cursor().current().id, "next");
}

class StoryVideoFramesTest : public ::testing::Test {
protected:
    ui::stories::ViewerEnv env() {
        ui::stories::ViewerEnv e;
        e.me = "me";
        e.video.cacheReady = []() -> QCoro::Task<> { co_return; };
        e.video.wholeFile = [](const QString&) -> std::optional<QString> { return std::nullopt; };
        e.video.touch = [](const QString&) {};
        e.video.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; };
        e.video.makePlayer = [this](QString source) {
            auto p = std::make_unique<test::FakeFeedPlayer>(source);
            p->initMs = 100;
            p->duration = 8'000;
            players << p.get();
            return std::unique_ptr<media::VideoPlayer>(std::move(p));
        };
        return e;
    }
    Story clip(const QString& id) {
        Story s;
        s.id = id;
        s.owner = "alice";
        s.media.type = "video";
        s.media.url = local.base() + "/" + id + ".webm";
        return s;
    }

    ScopedFakeClock time;
    test::LocalBackend local;  // media play only from the back end's origin
    QList<QPointer<test::FakeFeedPlayer>> players;
};

TEST_F(StoryVideoFramesTest, AVideoRunsFromItsFirstFrame) {
    ViewerPage v(env(), {StoryGroup{"alice", {clip("v"), clip("next")}, true, 0}}, 0, 0);
    test::showSized(&v, 400, 700);
    advance(time.clock, 200);
    ASSERT_EQ(players.size(), 1);
    ASSERT_TRUE(v.ready()) << "initialised";
    advance(time.clock, 10'000);
    EXPECT_EQ(v.cursor().current().id, "v") << "no frame yet: longer than its length and still there";
    EXPECT_DOUBLE_EQ(v.progress(), 0);

    players[0]->picture = QImage(360, 640, QImage::Format_RGB32);
    players[0]->picture.fill(QColor(0, 160, 0));
    emit players[0]->changed();
    ASSERT_TRUE(test::waitUntil([&] { return v.running(); }));
    EXPECT_EQ(centreOf(v), QColor(0, 160, 0));
    advance(time.clock, 7'900);
    EXPECT_EQ(v.cursor().current().id, "v");
    advance(time.clock, 200);
    EXPECT_EQ(v.cursor().current().id, "next");
}

TEST_F(StoryVideoFramesTest, AVideoThatCannotStartShowsTheFailureThenMovesOn) {
    ViewerPage v(env(), {StoryGroup{"alice", {clip("broken"), clip("next")}, true, 0}}, 0, 0);
    test::showSized(&v, 400, 700);
    advance(time.clock, 200);
    EXPECT_TRUE(v.failed());
    EXPECT_TRUE(v.running()) << "the failure text runs its 3 s";
    advance(time.clock, ViewerPage::kFailedMs);
    EXPECT_EQ(v.cursor().current().id, "next");
}
