// The group-call screens over the service, the local back end and the fake
// relay: the incoming screen, the call screen's tiles (pictures once they
// arrive, mirrored own camera, speaking border from the relay's levels,
// muted marks), the shared screen's stage, an error shown once, the mini
// window and the end state; the chat banner's loads and its other-device form.
#include "gcalls/gcall_world.h"
#include "gcalls/test_renderer.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/gcalls/gcall_banner.h"
#include "ui/gcalls/gcall_grid_view.h"
#include "ui/gcalls/gcall_host.h"
#include "ui/gcalls/gcall_incoming.h"
#include "ui/gcalls/gcall_mini.h"
#include "ui/gcalls/gcall_screen.h"
#include "ui/gcalls/round_call_button.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QLabel>

namespace fenk::test {
namespace {

using gcalls::GcallPhase;
using i18n::t;
using ui::gcalls::GcallHost;

// Plays group calls between parties on the local back end and checks what one party's window
// shows: texts, geometry and pixels grabbed from the widgets. Updates reach the window
// asynchronously, so the tests wait with waitUntil or waitPhase before asserting, and they move a
// shared test clock to run timers. Pictures come from test renderers and appear only when a test
// calls deliver, which lets it look at the state before the first frame. Colours are compared with
// a slack per channel instead of exactly. The banner tests build on the same fixture and add
// control over when a load is answered.
bool near(QColor a, QColor b, int slack = 40) {
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
}

class GcallScreensTest : public GcallWorld {
protected:
    // The theme controller is shared by the whole process, so a test that stopped in dark mode
    // would otherwise colour the next one. The host works on a party's service, so it and its
    // deferred deletions go before the base class takes the parties down.
    void TearDown() override {
        ui::ThemeController::I().setMode(ui::ThemeMode::Light);
        host.reset();
        flushDeletes();
        GcallWorld::TearDown();
    }
    // A window of the party's app: its screens under the group-call host.
    GcallHost* hostFor(GcallParty& p) {
        // The label stands in for the app's normal content. There is one host per test: a second
        // call to hostFor replaces the first and makes the earlier pointer invalid.
        auto* content = new QLabel(QStringLiteral("chats"));
        host = std::make_unique<GcallHost>(*p.service, renderers.maker(), content);
        showSized(host.get(), 800, 600);
        return host.get();
    }
    // Starts a call as alice in g1 and lets bob accept it. Bob must be ringing before accept is
    // called, hence the wait in between. The checks are EXPECT because a gtest ASSERT cannot be
    // used in a function that returns a value.
    std::pair<GcallParty*, GcallParty*> callOfTwo(const char* media) {
        auto* alice = party("alice", "a-pc");
        auto* bob = party("bob", "b-pc");
        EXPECT_FALSE(await(alice->service->start("g1", media, std::nullopt, QString())));
        EXPECT_TRUE(waitPhase(*bob, GcallPhase::incoming));
        EXPECT_FALSE(await(bob->service->accept()));
        EXPECT_TRUE(waitPhase(*alice, GcallPhase::active));
        return {alice, bob};
    }
    // Keys starting with "me/" name the party's own camera or screen; others are "uid/kind", as in
    // remoteStreams. Looking up a remote key that has not arrived yields an empty stream, so tests
    // wait for the key first.
    TestRenderer* rendererOf(GcallParty& p, const QString& key) {
        if (key == "me/video") return renderers.of(p.service->cam);
        if (key == "me/screen") return renderers.of(p.service->screen);
        return renderers.of(p.service->remoteStreams.value(key));
    }
    // Saves a light and a dark picture of the widget. A theme change is animated, so the clock is
    // moved past the animation before each grab; otherwise the colours would be half-way. It
    // leaves the light theme on and the clock three animation lengths further, which counts for
    // timers in the calling test.
    void shoot(QWidget* w, const QString& name) {
        for (const bool dark : {false, true}) {
            ui::ThemeController::I().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            clock.clock.advance(ui::ThemeController::kAnimationMs);
            processEvents();
            EXPECT_TRUE(grabPng(w, shotsDir() + "/" + name + (dark ? "-dark.png" : ".png")));
        }
        ui::ThemeController::I().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // Pending events run first so that the latest model is laid out. The viewport is grabbed, not
    // the whole window, so that tileRect positions can be used directly as pixel positions.
    QImage gridPicture() {
        auto* grid = host->screen()->grid();
        processEvents();
        return grid->viewport()->grab().toImage();
    }

    TestRenderers renderers;
    // Declared after the renderers it draws with, so it would also be destroyed before them.
    std::unique_ptr<GcallHost> host;
};

TEST_F(GcallScreensTest, RingThenTilesWithPicturesSpeakingAndMutedMarks) {
    auto* alice = party("alice", "a-pc");
    auto* bob = party("bob", "b-pc");
    // Bob's window exists before the call starts, so this test sees the ring arrive; the share
    // test opens its window in the middle of a call instead.
    GcallHost* h = hostFor(*bob);
    ASSERT_FALSE(await(alice->service->start("g1", "video", std::nullopt, QString())));
    ASSERT_TRUE(waitPhase(*bob, GcallPhase::incoming));
    auto* incoming = h->incoming();
    EXPECT_TRUE(incoming->isVisible());
    EXPECT_EQ(incoming->inviteText(), t("gcall.incoming.video", {{"name", "name-u1"}}));
    // The faces come separately from the invitation, so the screen can be visible before they are
    // known.
    ASSERT_TRUE(waitUntil([&] { return incoming->faces() == QStringList{"u1"}; })) << "the ring peers arrived";
    EXPECT_EQ(incoming->countText(), t("gcall.incoming.count", {{"n", 1}}));
    EXPECT_EQ(static_cast<ui::gcalls::RoundCallButton*>(need(h, "gcall-accept"))->label(), t("gcall.action.accept"));
    shoot(h, "gcall-incoming");

    ASSERT_TRUE(click(h, "gcall-accept"));
    ASSERT_TRUE(waitPhase(*bob, GcallPhase::active));
    ASSERT_TRUE(waitUntil([&] { return h->screen()->isVisible() && !incoming->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return bob->service->remoteStreams.contains("u1/video"); }));
    auto* grid = h->screen()->grid();
    ASSERT_TRUE(waitUntil([&] { return grid->model().tiles.size() == 2; }));
    EXPECT_EQ(grid->model().tiles[0].uid, "u2") << "own tile first";
    EXPECT_EQ(grid->model().tiles[0].name, t("gcall.me"));
    EXPECT_EQ(grid->model().tiles[1].name, "name-u1");
    EXPECT_EQ(grid->geometry().layout.cols, 2);
    EXPECT_EQ(grid->geometry().layout.rows, 1);

    // A camera that is on but whose picture has not come shows the avatar.
    ASSERT_TRUE(waitUntil([&] { return h->rendered().contains("u1/video") && h->rendered().contains("me/video"); }));
    EXPECT_FALSE(h->ready("u1/video"));
    const QRect alicesTile = grid->tileRect("u1");
    const QRect ownTile = grid->tileRect("u2");
    // The sample lies a third of the tile's height below its centre, clear of the middle where the
    // avatar sits. The same point is read again after the frame arrives.
    EXPECT_FALSE(near(gridPicture().pixelColor(alicesTile.center() + QPoint(0, alicesTile.height() / 3)), Qt::red));
    rendererOf(*bob, "u1/video")->deliver(Qt::red);
    rendererOf(*bob, "me/video")->deliver(Qt::blue);
    // No wait is needed: deliver makes the stream ready before it returns.
    ASSERT_TRUE(h->ready("u1/video"));
    QImage shot = gridPicture();
    EXPECT_TRUE(near(shot.pixelColor(alicesTile.center() + QPoint(0, alicesTile.height() / 3)), Qt::red));
    // Own camera is mirrored: the picture's light left stripe shows on the right.
    const int y = ownTile.center().y();
    EXPECT_TRUE(near(shot.pixelColor(ownTile.right() - 12, y), QColor(Qt::blue).lighter(170)));
    // The opposite edge has the plain blue, which rules out a picture that is light on both sides.
    EXPECT_TRUE(near(shot.pixelColor(ownTile.left() + 12, y), Qt::blue));

    // Alice's loudness at the relay draws her border; her mute draws the mark.
    const QString mid = bob->service->midKeys().key(QStringLiteral("u1/audio"));
    ASSERT_FALSE(mid.isEmpty());
    // Level reports name a track by its mid, not by user, so the mid was looked up backwards from
    // "u1/audio". Moving the clock then lets the service read the report and mark u1 as speaking.
    bob->engine.last->levelReports = {gcalls::LevelReport{false, mid, QString(), 0.4}};
    advance(300);
    ASSERT_TRUE(waitUntil([&] { return bob->service->speaking.contains("u1"); }));
    EXPECT_TRUE(grid->model().tiles[1].speaking);
    // Three pixels in from the left edge is on the border. Bob's own tile is sampled at the same
    // place to show that only the speaker gets the green.
    EXPECT_TRUE(near(gridPicture().pixelColor(alicesTile.left() + 3, alicesTile.center().y()), QColor(0x22, 0xb3, 0x5e)));
    EXPECT_FALSE(near(gridPicture().pixelColor(ownTile.left() + 3, ownTile.center().y()), QColor(0x22, 0xb3, 0x5e)));
    await(alice->service->toggleMute());
    ASSERT_TRUE(waitUntil([&] { return grid->model().tiles[1].muted; })) << "the server's update reached the tile";
    shoot(h, "gcall-screen");
    // The status line carries the time and the head count.
    EXPECT_TRUE(need<QLabel>(h, "gcall-status")->text().endsWith(t("gcall.people", {{"n", 2}})));
}

TEST_F(GcallScreensTest, AShareTakesTheStageOnlyOnceItsPictureShows) {
    auto [alice, bob] = callOfTwo("voice");
    GcallHost* h = hostFor(*bob);
    auto* grid = h->screen()->grid();
    ASSERT_FALSE(await(alice->service->toggleScreen()));
    ASSERT_TRUE(waitUntil([&] { return h->rendered().contains("u1/screen"); }));
    // Gives the window a chance to react to the new stream, so that the missing stage below is a
    // decision and not just an update still queued.
    processEvents();
    EXPECT_FALSE(grid->model().stage) << "no picture yet: the grid stays";
    EXPECT_FALSE(grid->geometry().layout.stage);
    rendererOf(*bob, "u1/screen")->deliver(QColor(0x30, 0x80, 0xc0));
    ASSERT_TRUE(grid->model().stage.has_value());
    EXPECT_EQ(grid->model().stage->caption, t("gcall.sharing", {{"name", "name-u1"}}));
    const auto& g = grid->geometry();
    EXPECT_TRUE(g.layout.stage);
    // With a stage, the tiles start where it ends, in a column of fixed width.
    EXPECT_EQ(g.contentLeft, g.stage.width()) << "the tiles run in a column beside the stage";
    EXPECT_EQ(g.tiles.front().width(), ui::gcalls::kSideColumnWidth);
    EXPECT_TRUE(near(gridPicture().pixelColor(g.stage.center()), QColor(0x30, 0x80, 0xc0)));
    shoot(h, "gcall-stage");
    // The same toggle stops the share; the stage must go without any further frame.
    ASSERT_FALSE(await(alice->service->toggleScreen()));
    ASSERT_TRUE(waitUntil([&] { return !grid->model().stage; })) << "sharing stopped: the grid is back";
    EXPECT_FALSE(grid->geometry().layout.stage);
}

TEST_F(GcallScreensTest, AnErrorShowsOnceTheMiniWindowStaysInsideAndTheEndState) {
    auto* carol = party("carol", "c-pc");
    GcallHost* h = hostFor(*carol);
    // Alice and bob join a video call and take both camera slots. Carol's accept below still
    // succeeds, but her camera is refused, and that refusal is the error this test follows.
    auto [alice, bob] = callOfTwo("video");
    (void)alice;
    (void)bob;
    ASSERT_TRUE(waitPhase(*carol, GcallPhase::incoming));
    ASSERT_FALSE(await(carol->service->accept()));
    const QString full = t("gcall.err.cam_full", {{"n", 2}});
    ASSERT_TRUE(waitUntil([&] { return h->messageBar()->isVisible(); }));
    EXPECT_EQ(h->messageBar()->text(), full);
    EXPECT_TRUE(carol->service->error.isEmpty()) << "the screen took the text";
    // The message's lifetime depends on its text, so it is computed from the same string. The mute
    // that follows changes the service once more, to see whether the old message returns.
    advance(common::toastLifetimeMs(full));
    EXPECT_FALSE(h->messageBar()->isVisible());
    await(carol->service->toggleMute());
    EXPECT_FALSE(h->messageBar()->isVisible()) << "shown once, not at every change";

    ASSERT_TRUE(click(h, "gcall-min"));
    EXPECT_TRUE(h->mini()->isVisible());
    EXPECT_FALSE(h->screen()->isVisible());
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1.
    EXPECT_EQ(h->mini()->geometry().right() + 1, h->width() - GcallHost::kMiniRight);
    EXPECT_EQ(h->mini()->y(), GcallHost::kMiniTop);
    h->dragBy({5000, 5000});
    EXPECT_TRUE(h->rect().contains(h->mini()->geometry())) << "dragged far, it stays inside the window";
    // More than enough to pass the top left corner from anywhere in the window, so the position is
    // clamped to exactly 0, 0.
    h->dragBy({-9000, -9000});
    EXPECT_EQ(h->mini()->geometry().topLeft(), QPoint(0, 0));
    shoot(h, "gcall-mini");
    // A press and release without movement counts as a tap, not a drag.
    QTest::mouseClick(h->mini(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(h->screen()->isVisible()) << "a tap brings the screen back";

    // Minimised again, so that the end of the call is seen in the mini window.
    ASSERT_TRUE(click(h, "gcall-min"));
    await(carol->service->leave());
    EXPECT_EQ(carol->phase(), GcallPhase::ended);
    EXPECT_TRUE(h->mini()->isVisible());
    EXPECT_EQ(ui::gcalls::gcall_mini::lineOf(*carol->service, 0), t("gcall.connecting"));
    // The ended phase is held for a moment before the service turns idle; only then do the call's
    // windows disappear.
    advance(1'500);
    EXPECT_EQ(carol->phase(), GcallPhase::idle);
    EXPECT_FALSE(h->mini()->isVisible());
    EXPECT_FALSE(h->screen()->isVisible());
}

TEST(GcallTileGeometryTest, TilesFollowTheGridRule) {
    struct Case {
        int count;
        bool sharing;
        QSize tile;
        int contentHeight;
        bool compact;
    };
    const QSize area(800, 600);
    // In an 800 by 600 area five tiles use four columns and two rows, so 200 by 300 each.
    // Seventeen need five rows; these stay 200 high instead of shrinking, so the content grows to
    // 1000 and scrolls. Fifty need 13 rows, 2600 in all. While sharing, three tiles of 200 by 150
    // stand in one column, 450 high.
    const std::vector<Case> cases = {
        {1, false, {800, 600}, 600, false},  {2, false, {400, 600}, 600, false}, {4, false, {400, 300}, 600, false},
        {5, false, {200, 300}, 600, true},   {17, false, {200, 200}, 1000, true}, {50, false, {200, 200}, 2600, true},
        {3, true, {200, 150}, 450, true},
    };
    for (const Case& c : cases) {
        const auto g = ui::gcalls::tileGeometry(c.count, c.sharing, area);
        ASSERT_EQ(int(g.tiles.size()), c.count) << c.count;
        EXPECT_EQ(g.tiles.front().size(), c.tile) << c.count;
        EXPECT_EQ(g.contentHeight, c.contentHeight) << c.count;
        EXPECT_EQ(g.compact, c.compact) << c.count;
        // The stage has an area exactly when someone shares.
        EXPECT_EQ(g.stage.isEmpty(), !c.sharing) << c.count;
        // Every tile within the width; row by row.
        for (const QRect& r : g.tiles) EXPECT_LE(g.contentLeft + r.right(), area.width() - 1) << c.count;
    }
}

// Inherits the helpers for hosts and pictures; the tests of the base fixture are not run again for
// it.
class GcallBannerTest : public GcallScreensTest {
protected:
    // Each test keeps its banner in a local variable, so it is gone before TearDown removes the
    // party whose service it was given.
    std::unique_ptr<ui::gcalls::GcallBanner> bannerFor(GcallParty& p, const char* group = "g1") {
        auto b = std::make_unique<ui::gcalls::GcallBanner>(group, "Team", std::nullopt, *p.service);
        b->resize(420, 44);
        return b;
    }
};

TEST_F(GcallBannerTest, ShowsARunningCallHidesWhileMineAndDropsAStaleLoad) {
    auto* alice = party("alice", "a-pc");
    auto* carol = party("carol", "c-pc", false);
    auto banner = bannerFor(*carol);
    EXPECT_TRUE(banner->isHidden()) << "no call";
    ASSERT_FALSE(await(alice->service->start("g1", "voice", std::nullopt, "Team")));
    // Asked for by hand, so the test need not wait for the periodic refresh.
    banner->load();
    ASSERT_TRUE(waitUntil([&] { return !banner->isHidden(); }));
    EXPECT_EQ(banner->text(), t("gcall.banner.text", {{"n", 1}}));
    EXPECT_FALSE(banner->onOtherDevice());
    shoot(banner.get(), "gcall-banner");

    // Joining hides it; it is back once the call is no longer mine.
    banner->join();
    ASSERT_TRUE(waitPhase(*carol, GcallPhase::active));
    EXPECT_TRUE(banner->isHidden());
    await(carol->service->leave());
    ASSERT_TRUE(waitUntil([&] { return !banner->isHidden(); }));
    // The banner can reappear with an older head count, so the text gets its own wait. Carol has
    // left, which leaves alice alone: 1.
    ASSERT_TRUE(waitUntil([&] { return banner->text() == t("gcall.banner.text", {{"n", 1}}); }));

    // A load that answers after a newer one was started is dropped.
    settle();
    // Holds back the answer to the next load. The settle above lets earlier requests finish first,
    // so that the one caught is the one made here.
    carol->holdPath = "/group/g1";
    banner->load();
    ASSERT_TRUE(waitUntil([&] { return carol->holding(); }));
    // Cleared so that the second load goes through while the first is still held.
    carol->holdPath.clear();
    await(alice->service->leave());
    banner->load();
    ASSERT_TRUE(waitUntil([&] { return banner->isHidden(); })) << "the call ended";
    // Lets alice's service return to idle before she starts again.
    advance(1'500);
    ASSERT_FALSE(await(alice->service->start("g1", "voice", std::nullopt, "Team")));
    // A call was running when this load was made and one is running now, so a banner that accepted
    // its answer would show itself.
    carol->release();
    settle();
    EXPECT_TRUE(banner->isHidden()) << "the older answer changed nothing";
    // The 15 s refresh finds the new call.
    advance(ui::gcalls::GcallBanner::kRefreshMs);
    ASSERT_TRUE(waitUntil([&] { return !banner->isHidden(); }));
}

TEST_F(GcallBannerTest, OnAnotherDeviceGreyUnlessThisDeviceHoldsTheRejoinOffer) {
    auto* alice = party("alice", "a-pc");
    auto* bob = party("bob", "b-pc");
    ASSERT_FALSE(await(alice->service->start("g1", "voice", std::nullopt, "Team")));
    (void)bob;
    // The same account on a second device: restore finds alice's call but, as it runs on a-pc,
    // notes it as elsewhere instead of offering a rejoin.
    auto* phone = party("alice", "a-phone", false);
    await(phone->service->restore());
    ASSERT_EQ(phone->service->elsewhereCall, alice->service->callID);
    auto onPhone = bannerFor(*phone);
    // No load() here: a new banner looks for the group's call by itself.
    ASSERT_TRUE(waitUntil([&] { return !onPhone->isHidden(); }));
    EXPECT_TRUE(onPhone->onOtherDevice());
    EXPECT_EQ(onPhone->text(), t("gcall.otherDevice"));
    shoot(onPhone.get(), "gcall-banner-other");
    // The same account's first device after a restart holds the offer: green.
    alice->newService();
    await(alice->service->restore());
    ASSERT_TRUE(alice->service->rejoin);
    auto onPc = bannerFor(*alice);
    ASSERT_TRUE(waitUntil([&] { return !onPc->isHidden(); }));
    EXPECT_FALSE(onPc->onOtherDevice());
    // Its incoming screen offers the rejoin: hang up or join.
    GcallHost* h = hostFor(*alice);
    // The offer uses the same screen and buttons as a ring, with other texts.
    EXPECT_TRUE(h->incoming()->isVisible());
    EXPECT_EQ(h->incoming()->inviteText(), t("gcall.rejoin"));
    EXPECT_EQ(static_cast<ui::gcalls::RoundCallButton*>(need(h, "gcall-decline"))->label(), t("gcall.action.hangup"));
    EXPECT_EQ(static_cast<ui::gcalls::RoundCallButton*>(need(h, "gcall-accept"))->label(), t("gcall.banner.join"));
    shoot(h, "gcall-rejoin");
    // Read before the click, so the check does not depend on what the service keeps after
    // declining.
    const QString id = alice->service->callID;
    ASSERT_TRUE(click(h, "gcall-decline"));
    ASSERT_TRUE(waitUntil([&] {
        const auto* call = book().find(id);
        // Either outcome counts: bob never accepted, so alice leaving can end the call altogether,
        // and then there is no entry left to search.
        return !call || !call->member("u1");
    })) << "declining the offer leaves the call";
    EXPECT_FALSE(h->incoming()->isVisible());
    // Before the first login there is nothing to ask with: no banner, no request.
    gcalls::GcallService bare;
    ui::gcalls::GcallBanner none("g1", "Team", std::nullopt, bare);
    settle();
    EXPECT_TRUE(none.isHidden());
}

}  // namespace
}  // namespace fenk::test
