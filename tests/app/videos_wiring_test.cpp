// Short videos as start-up wires them: the home window's start runs the
// preload six seconds later against the back end, the square tab's videos
// pane takes the preloaded page (no second request), shows its first video
// and swipes on; the home window's stop ends the preload. Pictures of the
// pane in both appearances.
#include "app/videos_wiring.h"
#include "im/im_fixture.h"
#include "support/ui_helpers.h"
#include "ui/chats/chats_env.h"
#include "ui/fake_video_player.h"
#include "ui/feed/feed_video_view.h"
#include "ui/home/home_services.h"
#include "ui/home/tab_bodies.h"
#include "ui/square/square_hooks.h"
#include "ui/square/square_tab.h"
#include "ui/theme/theme_controller.h"
#include "ui/videos/video_preload.h"
#include "ui/videos/videos_pane.h"

#include <QBuffer>
#include <QImage>

namespace fenk::test {
namespace {

class VideosWiringTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        start_ = ui::HomeServices::I().start;
        stop_ = ui::HomeServices::I().stop;
        hook_ = ui::square::videosPaneHook();
    }
    void TearDown() override {
        ui::HomeServices::I().start = start_;
        ui::HomeServices::I().stop = stop_;
        ui::square::videosPaneHook() = hook_;
        ui::videos::VideoPreload::I().stop();
        ui::square::squarePane().set(QStringLiteral("discover"));
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ui::chats::setIm(nullptr);
        ImTest::TearDown();
    }
    Json videoPost(const std::string& id, int w, int h) {
        const std::string base = backend.base().toStdString();
        return Json{{"id", id}, {"author", "bob"}, {"title", "Clip " + id + " by the river at dusk"},
                    {"note", true}, {"likes", Json::array({Json{{"user", "alice"}}})}, {"saves", 3},
                    {"media", Json::array({Json{{"type", "video"}, {"url", base + "/media/" + id + ".webm"},
                                                {"thumb", base + "/media/" + id + ".jpg"}, {"w", w}, {"h", h}}})}};
    }
    static QByteArray jpeg(QColor colour) {
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }

    std::function<void()> start_, stop_;
    std::function<QWidget*(QWidget*)> hook_;
};

TEST_F(VideosWiringTest, TheSquareTabsVideosPaneTakesThePreloadedPageAndPlays) {
    Im& i = bootWith({account("alice")});
    await(i.connect());
    settle();
    ui::chats::setIm(&i);
    ScopedFakeVideo fakeVideo;
    // Only this feature's part of the home window's start and stop.
    ui::HomeServices::I().start = {};
    ui::HomeServices::I().stop = {};
    app::wireVideosScreens();
    ASSERT_TRUE(ui::square::videosPaneHook()) << "set by start-up";

    int videoPages = 0;
    backend.server.on("GET", "/biz/moments/notes/videos", [&](const backend::HttpRequest&) {
        ++videoPages;
        return backend::HttpReply::json(
            {{"posts", Json::array({videoPost("p1", 640, 360), videoPost("p2", 360, 640)})}, {"next", ""}});
    });
    for (const char* path : {"/media/p1.jpg", "/media/p2.jpg"})
        backend.server.reply("GET", path, backend::HttpReply::text(jpeg(QColor(230, 120, 50)), 200, "image/jpeg"));
    backend.server.replyJson("GET", "/biz/square/me", {{"enabled", true}});
    backend.server.replyJson("GET", "/biz/moments/notes/friends", {{"posts", Json::array()}});
    backend.server.replyJson("GET", "/biz/moments/notes/discover", {{"posts", Json::array()}});

    auto& preload = ui::videos::VideoPreload::I();
    // A home window rebuilt (a language switch) starts anew before the old one goes.
    ui::HomeServices::I().start();
    ui::HomeServices::I().start();
    ui::HomeServices::I().stop();
    EXPECT_TRUE(preload.pending()) << "the old window's stop leaves the new preload";
    ui::HomeServices::I().stop();
    EXPECT_FALSE(preload.pending());

    // The home window starts: six seconds later the first page is fetched.
    ui::HomeServices::I().start();
    EXPECT_TRUE(preload.pending());
    clock.clock.advance(6'000);
    ASSERT_TRUE(waitUntil([&] { return preload.urls().size() == 2; }));
    EXPECT_EQ(videoPages, 1);

    QWidget host;
    host.resize(420, 820);
    std::unique_ptr<QWidget> tab(ui::createSquareTab(&host, false));
    tab->resize(host.size());
    host.show();
    tab->show();
    ui::square::squarePane().set(QStringLiteral("videos"));
    ui::videos::VideosPane* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pane = tab->findChild<ui::videos::VideosPane*>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible() && pane->posts().size() == 2; }));
    EXPECT_EQ(videoPages, 1) << "the pane took the preloaded page";
    EXPECT_FALSE(preload.pending());
    clock.clock.advance(250);
    ASSERT_TRUE(waitUntil([&] { return pane->player("p1") && pane->player("p1")->wantPlay(); }));
    ASSERT_TRUE(waitUntil([&] { return !pane->view()->backdrop().isNull(); })) << "a landscape video over its blurred cover";
    processEvents();
    grabPng(&host, shotsDir() + "/videos_pane_light.png");
    ui::themes().setMode(ui::ThemeMode::Dark);
    clock.clock.advance(ui::ThemeController::kAnimationMs);
    pane->goTo(1);
    clock.clock.advance(8'000);  // neighbours allowed by then
    processEvents();
    grabPng(&host, shotsDir() + "/videos_pane_dark.png");
    EXPECT_TRUE(pane->player("p2") && pane->player("p2")->wantPlay());
    EXPECT_FALSE(pane->player("p1")->wantPlay());
    EXPECT_LE(pane->playerIds().size(), 3);

    // The home window goes: so does the preload.
    ui::HomeServices::I().stop();
    EXPECT_FALSE(preload.pending());
    EXPECT_TRUE(preload.urls().isEmpty());
}

}  // namespace
}  // namespace fenk::test
