// The live map page, the live-share cards and the banner over a real Im and
// the local back end (shares and points served per test), on the fake clock.
#include "chat_fixture.h"

#include "im/kinds/live_tips.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/location/live_banner.h"
#include "ui/location/live_call.h"
#include "ui/location/live_chat.h"
#include "ui/location/live_invite_card.h"
#include "ui/location/live_map_page.h"
#include "ui/location/live_map_panel.h"
#include "ui/location/location_sheet.h"
#include "ui/map/http_tile_source.h"
#include "ui/map/tile_map_view.h"
#include "ui/theme/theme_controller.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace fenk::test {
namespace {

using backend::HttpReply;
using backend::HttpRequest;
using ui::location::LiveMapPage;
using ui::location::LiveMapPanel;

// The parameter is a pointer, so the coroutine reads the optional when it runs and a fix assigned
// later in the test is picked up. It is a free function because parameters are copied into the
// coroutine frame, while a lambda's captures stay in the lambda object.
QCoro::Task<std::optional<LiveFix>> liveTestFix(const std::optional<LiveFix>* fix) {
    co_return *fix;
}

// Fixture for the live share tests. The route handlers read its fields at the moment a request
// comes in, so a test changes the next answer by assigning to share, peerPoint or a status, with
// no need to register the route again.
class LiveMapTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // The counter goes up before the status is looked at, so failed answers count as requests
        // too. The polling tests rely on that.
        backend.server.on("GET", "/biz/live-shares/{id}", [this](const HttpRequest&) {
            ++detailGets;
            return HttpReply::json(detailStatus == 200 ? detailBody() : Json{{"error", "x"}}, detailStatus);
        });
        // Answers with share while listed is true, then whatever moreShares holds. Clearing listed
        // is how a test makes a share vanish from the store at its next refresh.
        backend.server.on("GET", "/biz/live-shares", [this](const HttpRequest&) {
            ++listGets;
            Json list = Json::array();
            if (listed) list.push_back(share);
            for (const Json& more : moreShares) list.push_back(more);
            return HttpReply::json({{"shares", list}});
        });
        // The operation is noted before the answer is chosen, so ops also holds the ones that
        // opStatus makes fail.
        backend.server.on("POST", "/biz/live-shares/{id}/{op}", [this](const HttpRequest& r) {
            ops << r.params.value("op");
            return HttpReply::json(opStatus == 200 ? Json::object() : Json{{"error", "refused"}}, opStatus);
        });
        backend.server.replyJson("PUT", "/biz/live-point", Json::object());
    }
    // The peer key is left out altogether while peerPoint is null, which stands for a peer who has
    // not sent a position yet.
    Json detailBody() const {
        Json body = {{"share", share}};
        if (!peerPoint.is_null()) body["peer"] = peerPoint;
        return body;
    }
    // Starts the Im, then swaps the reporter's position and battery sources for test ones. The
    // order matters because the reporter belongs to the Im that start() returns. The position
    // comes from myFix, and the battery has no reading.
    Im& boot() {
        Im& i = start();
        i.liveReporter().position = [fix = &myFix] { return liveTestFix(fix); };
        i.liveReporter().battery = []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; };
        return i;
    }
    // Needs boot() first, as it uses im. Each call replaces the navigator, so a page pointer from
    // an earlier call must not be used afterwards.
    LiveMapPage* openMap() {
        nav = std::make_unique<ui::Navigator>();
        auto* page = new LiveMapPage(*im, "s1", "bob", "Bob");
        nav->push(page);
        showSized(nav.get(), 480, 760);
        // Lets the page's first detail request go out and its answer be applied before returning,
        // so callers can check the loaded state and count that request as the first.
        settle();
        drain();
        processEvents();
        return page;
    }
    // Sets both the source the reporter asks and the fix it last published. If just one were set,
    // a later position request could disagree with what the page was shown.
    void setFix(double lat, double lng) {
        myFix = LiveFix{lat, lng, 10};
        im->liveReporter().lastFix.set(myFix);
        processEvents();
    }
    QString text(const QString& name) { return need<QLabel>(nav.get(), name)->text(); }
    // A missing widget counts as not shown, and so does one inside a hidden parent, since
    // isVisible looks at the whole chain.
    bool shown(const QString& name) {
        QWidget* w = find(nav.get(), name);
        return w && w->isVisible();
    }

    // By default alice, the user under test, has invited bob and the share is running. Tests
    // overwrite single keys or the whole object.
    Json share = {{"id", "s1"}, {"peer", "bob"}, {"from", "alice"}, {"status", "active"}, {"until", 0}};
    Json peerPoint = nullptr;
    Json moreShares = Json::array();
    bool listed = true;
    int detailStatus = 200, opStatus = 200;
    int detailGets = 0, listGets = 0;
    QStringList ops;
    std::optional<LiveFix> myFix;
};

TEST_F(LiveMapTest, AFailedTileIsAskedAgainLaterAndTheCreditComesWithTheTiles) {
    boot();
    int asked = 0;
    bool failing = true;
    // Filled once inside the block below, so the buffer writing into it is gone before the handler
    // starts serving the bytes.
    QByteArray png;
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        img.save(&out, "PNG");
    }
    backend.server.on("GET", "/tiles/{z}/{x}/{y}.png", [&](const HttpRequest&) {
        ++asked;
        if (failing) return HttpReply::json({{"error", "down"}}, 503);
        HttpReply reply = HttpReply::text(png, 200, "image/png");
        reply.header("X-Map-Credit", "© Example Maps");
        return reply;
    });
    map::HttpTileSource tiles(map::tileOriginSetting());
    int changes = 0;
    tiles.changed = [&] { ++changes; };
    // The first call has nothing to return yet and starts the fetch, so a null image here means
    // "not loaded" rather than "failed".
    EXPECT_TRUE(tiles.tile(5, 1, 1).isNull());
    // The failure is known once its reply is in (the tiles have their own connection).
    ASSERT_TRUE(waitUntil([&] { return asked == 1 && tiles.fetching() == 0; }));
    drain();
    // Asking for a failed tile within the wait gives null again and must not send a request,
    // otherwise each repaint would hit a server that is down.
    EXPECT_TRUE(tiles.tile(5, 1, 1).isNull());
    drain();
    EXPECT_EQ(asked, 1) << "not again at every repaint";
    EXPECT_TRUE(tiles.credit().isEmpty());

    failing = false;
    // Once the wait is over the source calls changed, but the request itself goes out when the
    // tile is next asked for, as the following line does.
    advance(map::HttpTileSource::kRetryMs);
    EXPECT_GE(changes, 1) << "the map is told to ask again";
    EXPECT_TRUE(tiles.tile(5, 1, 1).isNull());
    // The condition calls tile() over and over while the reply is on its way. The count of 2 below
    // shows that a tile being fetched is not requested a second time.
    ASSERT_TRUE(waitUntil([&] { return !tiles.tile(5, 1, 1).isNull(); })) << "fetched again after the wait";
    EXPECT_EQ(asked, 2);
    // The credit is taken from the header of the good reply. It was empty before because the 503
    // carried none.
    EXPECT_EQ(tiles.credit(), "© Example Maps");
}

TEST_F(LiveMapTest, TilesDrawnByOurOwnBackEndShowNoMapServicesCredit) {
    boot();
    LiveMapPage* page = openMap();
    // findChild also finds hidden widgets, so the label's existence and its being hidden are
    // checked apart.
    auto* credit = page->findChild<QLabel*>("live-map-credit");
    ASSERT_TRUE(credit);
    EXPECT_FALSE(credit->isVisible()) << credit->text().toStdString();
}

// The request count tells the story: 1 on opening, 2 after the 500, 3 after the 404, still 3 after
// three more poll times, then 4 for the reopened page and no more.
TEST_F(LiveMapTest, ANotFoundStopsPollingAndAServerErrorDoesNot) {
    boot();
    peerPoint = {{"lat", 31.24}, {"lng", 121.49}, {"at", clock.clock.nowMs()}};
    LiveMapPage* page = openMap();
    ASSERT_TRUE(page->detail() && page->detail()->peer);
    EXPECT_EQ(detailGets, 1);
    // A server error may pass, so the page keeps its timer and what it last showed. A 404 means
    // the share is gone and ends both the share and the polling.
    detailStatus = 500;
    advance(LiveMapPage::kPollMs);
    EXPECT_EQ(detailGets, 2);
    EXPECT_TRUE(page->polling());
    EXPECT_FALSE(page->ended());
    EXPECT_TRUE(page->detail()->peer) << "the last state stays";
    detailStatus = 404;
    advance(LiveMapPage::kPollMs);
    EXPECT_EQ(detailGets, 3);
    EXPECT_TRUE(page->ended());
    EXPECT_FALSE(page->polling());
    EXPECT_TRUE(shown("live-map-ended"));
    advance(3 * LiveMapPage::kPollMs);
    EXPECT_EQ(detailGets, 3);
    // An answer that says ended stops it the same way.
    detailStatus = 200;
    share["status"] = "ended";
    // This page gets a good answer whose status is ended. Its one request on opening is the
    // fourth, and the poll time that follows adds none.
    LiveMapPage* again = openMap();
    EXPECT_TRUE(again->ended());
    advance(LiveMapPage::kPollMs);
    EXPECT_EQ(detailGets, 4);
}

TEST_F(LiveMapTest, FitsBothOnceThenLeavesTheCameraToTheUser) {
    boot();
    LiveMapPage* page = openMap();
    auto* map = page->mapView();
    ASSERT_TRUE(map->ready());
    // Only my position: followed, not yet fitted.
    setFix(31.2304, 121.4737);
    // With one point there is nothing to fit, so the single fit is still to come and happens when
    // the peer's position arrives.
    EXPECT_FALSE(page->fitted());
    EXPECT_EQ(map->zoom(), 16);
    EXPECT_NEAR(map->centre().lat, 31.2304, 1e-6);
    peerPoint = {{"lat", 31.2404}, {"lng", 121.4937}, {"at", clock.clock.nowMs()}};
    // The peer's point reaches the page with the next poll, so the clock has to move before the
    // fit can happen.
    advance(LiveMapPage::kPollMs);
    EXPECT_TRUE(page->fitted());
    EXPECT_LE(map->zoom(), LiveMapPage::kFitMaxZoom);
    // The centre lies halfway between the two latitudes, 31.2304 and 31.2404. The tolerance is
    // wider than for a single point, which is centred exactly.
    EXPECT_NEAR(map->centre().lat, 31.2354, 1e-3);
    EXPECT_EQ(map->markers().size(), 2);
    // Panned away: later answers and fixes do not fit again.
    map->moveTo({10, 10}, 5);
    // Both sources of new positions are tried, a fix of mine and a poll answer. Either could
    // wrongly move the camera back from zoom 5.
    setFix(31.2305, 121.4738);
    advance(LiveMapPage::kPollMs);
    EXPECT_EQ(map->zoom(), 5);
    // One point keeps a zoom of 14 or more, else goes to 16.
    map->moveTo({10, 10}, 15);
    ASSERT_TRUE(click(nav.get(), "live-view-me"));
    // 15 is already at least 14, so the button moves the centre and leaves the zoom alone.
    EXPECT_EQ(map->zoom(), 15);
    EXPECT_NEAR(map->centre().lat, 31.2305, 1e-6);
    map->moveTo({10, 10}, 10);
    ASSERT_TRUE(click(nav.get(), "live-view-peer"));
    // 10 is below 14, so here the zoom goes up to 16.
    EXPECT_EQ(map->zoom(), 16);
    EXPECT_NEAR(map->centre().lng, 121.4937, 1e-6);
    // Two identical positions centre on me instead of fitting.
    peerPoint = {{"lat", 31.2305}, {"lng", 121.4738}, {"at", clock.clock.nowMs()}};
    advance(LiveMapPage::kPollMs);
    map->moveTo({10, 10}, 10);
    // Both points are now 31.2305, 121.4738, a box without size that gives no zoom to fit. The
    // single point rule applies instead, and zoom 10 becomes 16.
    ASSERT_TRUE(click(nav.get(), "live-view-both"));
    EXPECT_EQ(map->zoom(), 16);
    EXPECT_NEAR(map->centre().lat, 31.2305, 1e-6);
}

TEST_F(LiveMapTest, BatteryWarningsAndStatusLine) {
    boot();
    struct Case {
        Json battery;
        bool shownBattery, low;
    };
    // The edges of the battery rule: 14 is low and 15 is not, 0 is a real reading, while 101 is
    // out of range and a string is not a number, so both hide the battery.
    const Case cases[] = {{14, true, true}, {15, true, false}, {101, false, false}, {"50", false, false}, {0, true, true}};
    LiveMapPage* page = openMap();
    setFix(31.2304, 121.4737);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battery.dump());
        // The time is worked out anew in each pass because each pass moves the clock on. At the
        // end the point is two minutes and one poll old, which still reads as 2 minutes.
        peerPoint = {{"lat", 31.2394}, {"lng", 121.4737}, {"battery", c.battery}, {"at", clock.clock.nowMs() - 120'000}};
        advance(LiveMapPage::kPollMs);
        EXPECT_EQ(shown("live-battery"), c.shownBattery);
        if (c.shownBattery) {
            EXPECT_EQ(need(nav.get(), "live-battery-text")->property("low").toBool(), c.low);
            EXPECT_EQ(text("live-battery-text").contains(i18n::t("live.map.lowBattery")), c.low);
        }
    }
    EXPECT_EQ(text("live-map-status"),
              i18n::t("live.map.away", {{"d", live::distanceText(live::distanceMeters(31.2304, 121.4737, 31.2394, 121.4737))}}) +
                  " · " + i18n::t("live.ago.minutes", {{"n", "2"}}));
    // The peer's point is still being served, so this shows that a pause takes the place of the
    // distance and the age in the status line.
    share["pausedPeer"] = true;
    advance(LiveMapPage::kPollMs);
    EXPECT_EQ(text("live-map-status"), i18n::t("live.map.peerPaused"));
    (void)page;
}

TEST_F(LiveMapTest, PendingButtonsByWhoInvitedAndStopAsksFirst) {
    boot();
    struct Case {
        const char* from;
        bool receiver;
    };
    share["status"] = "pending";
    // The user is alice. An invitation from bob is hers to accept or decline, and her own is hers
    // to cancel, so the two sets of buttons never appear together.
    for (const Case& c : {Case{"bob", true}, Case{"alice", false}}) {
        SCOPED_TRACE(c.from);
        share["from"] = c.from;
        openMap();
        EXPECT_TRUE(shown("live-map-waiting"));
        EXPECT_EQ(shown("live-map-accept"), c.receiver);
        EXPECT_EQ(shown("live-map-decline"), c.receiver);
        EXPECT_EQ(shown("live-map-cancel"), !c.receiver);
    }
    // No known user id: cancel.
    LiveMapPanel panel;
    // The state leaves the user's id unset, so the panel cannot tell who invited whom.
    ui::location::LivePanelState s;
    s.share = LiveShare{"s1", "bob", "bob", "pending", std::nullopt};
    panel.resize(400, 200);
    panel.show();
    panel.showState(s);
    EXPECT_TRUE(need(&panel, "live-map-cancel")->isVisible());
    EXPECT_FALSE(need(&panel, "live-map-accept")->isVisible());
    // A share whose end passed shows as over before the server says so.
    s.share = LiveShare{"s1", "bob", "bob", "active", 1000};
    // The end time itself no longer counts as running: with an end of 1000 the share is live at
    // 999 and over at 1000.
    s.now = 999;
    panel.showState(s);
    EXPECT_TRUE(need(&panel, "live-pause")->isVisible());
    s.now = 1000;
    panel.showState(s);
    EXPECT_TRUE(need(&panel, "live-map-ended")->isVisible());

    share["status"] = "active";
    share["from"] = "alice";
    // A new page is opened because the last one was loaded while the share was still pending.
    LiveMapPage* page = openMap();
    ASSERT_TRUE(click(nav.get(), "live-stop"));
    settle();
    ASSERT_TRUE(click(nav.get(), "confirmCancel")) << "the stop confirmation";
    settle();
    drain();
    EXPECT_TRUE(ops.isEmpty()) << "declining the confirmation sends nothing";
    // Pausing can be undone, so it is sent at once without a question. The exact list also proves
    // that the declined stop sent nothing late.
    ASSERT_TRUE(click(nav.get(), "live-pause"));
    settle();
    drain();
    processEvents();
    EXPECT_EQ(ops, QStringList{"pause"});
    // The page is busy while an operation runs and must be free again once the answer is in, or
    // its buttons would stay blocked.
    EXPECT_FALSE(page->busy());
}

TEST_F(LiveMapTest, NavigateTriesTwiceThenSaysThereIsNoMapApp) {
    boot();
    peerPoint = {{"lat", 31.2404}, {"lng", 121.4937}, {"at", clock.clock.nowMs()}};
    QStringList opened;
    // The opener is shared by all pages and the replacement refers to a local list, so the
    // platform's own is kept here to be put back after the click.
    const auto platform = LiveMapPage::urlOpener();
    LiveMapPage::urlOpener() = [&opened](const QUrl& url) {
        opened << url.toString();
        return false;
    };
    openMap();
    ASSERT_TRUE(click(nav.get(), "live-navigate"));
    LiveMapPage::urlOpener() = platform;
    // Both tries use the same address. The expected one also goes through QUrl, so that both sides
    // are written the same way.
    EXPECT_EQ(opened, QStringList(2, QUrl(live::osmLink(31.2404, 121.4937)).toString()));
    const auto toasts = nav->overlay()->entries(ui::Overlay::Layer::Toast);
    // Two failed tries give one toast, not one for each.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first()->accessibleName(), i18n::t("app.chat.richContent.noMapApp"));
}

TEST_F(LiveMapTest, LiveCallRefreshesTheStoreEvenWhenTheActionFails) {
    Im& i = boot();
    nav = std::make_unique<ui::Navigator>();
    auto* host = new ui::Page("Host");
    nav->push(host);
    showSized(nav.get(), 400, 500);
    settle();
    // Taken after the screen has settled, so list requests made while starting up are not counted
    // as refreshes by liveCall.
    const int before = listGets;
    opStatus = 500;
    api::BizApi* biz = &i.biz();
    // A coroutine lambda reads its captures from the lambda object, so it is kept in a named
    // variable that outlives both calls.
    auto action = [biz]() -> QCoro::Task<> {
        QCoro::Task<Json> op = biz->liveOp("s1", "stop");
        co_await std::move(op);
    };
    const bool failed = await(ui::location::liveCall(host, i.live(), action, QString("done")));
    EXPECT_FALSE(failed);
    // The store is refreshed after a failure too, because the share on the server may no longer be
    // what the screen shows.
    EXPECT_EQ(listGets, before + 1);
    opStatus = 200;
    const bool ok = await(ui::location::liveCall(host, i.live(), action, QString("done")));
    EXPECT_TRUE(ok);
    EXPECT_EQ(listGets, before + 2);
}

// Builds a live share tip as the chat would receive it. The tip is JSON packed as a string inside
// the message, and minutes is left out when not given. The sequence number also sets the time, one
// second apart, so sorting by either gives the same order.
Json liveTipMessage(const std::string& id, const std::string& from, const std::string& op, int seq,
                    std::optional<int> minutes = std::nullopt, const std::string& shareId = "s1") {
    Json data = {{"type", "fenk.live"}, {"op", op}, {"share", shareId}};
    if (minutes) data["minutes"] = *minutes;
    return Json{{"clientMsgID", id},
                {"sendID", from},
                {"recvID", from == "alice" ? "bob" : "alice"},
                {"senderNickname", from == "alice" ? "Alice" : "Bob"},
                {"sessionType", 1},
                {"contentType", 110},
                {"status", 2},
                {"seq", seq},
                {"sendTime", 1765700000000 + seq * 1000},
                {"createTime", 1765700000000 + seq * 1000},
                {"customElem", {{"data", data.dump()}}}};
}

TEST_F(LiveMapTest, CardStatesFollowTheStoreAndTheChat) {
    Im& i = boot();
    const Json invite = liveTipMessage("inv", "bob", "invite", 1, 60);
    std::vector<Json> chat;
    // Store and chat are read afresh at each call, so the same invitation can be asked about again
    // after either has changed. The argument says who is looking at it.
    auto state = [&](const std::optional<QString>& me) {
        return ui::location::liveCardModel(invite, me, i.live(), chat, "Bobby");
    };
    share = {{"id", "s1"}, {"peer", "bob"}, {"from", "bob"}, {"status", "pending"}};
    // The card reads the store, not the server, so each change to share needs a refresh before it
    // can show.
    await(i.live().refresh());
    auto card = state(QString("alice"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind, LiveCardKind::ask);
    // The name in the title is the sender's nickname in the message, Bob, and not the Bobby passed
    // in.
    EXPECT_EQ(card->title, i18n::t("live.card.titleOther", {{"name", "Bob"}}));
    EXPECT_EQ(card->duration, i18n::t("live.card.duration", {{"time", live::durationText(60)}}));
    // The same pending invitation seen by its sender can be withdrawn but not answered.
    EXPECT_EQ(state(QString("bob"))->kind, LiveCardKind::withdraw);
    EXPECT_EQ(state(QString("bob"))->title, i18n::t("live.card.titleMe"));
    // Gone from the store: the last closing tip among the loaded messages says why.
    listed = false;
    await(i.live().refresh());
    // With no closing tip loaded there is no reason to give, so the card falls back to expired.
    EXPECT_EQ(state(QString("alice"))->stateText, i18n::t("live.card.expired"));
    // A decline tip for the same share now gives the reason, though the store has not changed.
    chat = {liveTipMessage("d", "alice", "decline", 2)};
    EXPECT_EQ(state(QString("alice"))->kind, LiveCardKind::done);
    EXPECT_EQ(state(QString("alice"))->stateText, i18n::t("live.card.declined"));
    // This tip names the same share but its operation is stop, so it gets no card at all.
    Json other = invite;
    other["customElem"]["data"] = Json{{"type", "fenk.live"}, {"op", "stop"}, {"share", "s1"}}.dump();
    EXPECT_FALSE(ui::location::liveCardModel(other, QString("alice"), i.live(), chat, {})) << "only invitations";
}

TEST_F(LiveMapTest, ChatShowsTheCardAndTheBannerAndOpensTheMap) {
    Im& i = boot();
    share = {{"id", "s1"}, {"peer", "bob"}, {"from", "bob"}, {"status", "pending"}};
    ASSERT_EQ(stub().seed({{"messages", Json::array({textFrom("bob", 1, "Where are you?"),
                                                     liveTipMessage("inv", "bob", "invite", 2, 15)})}}),
              "");
    await(i.live().refresh());
    ChatPage* page = open(bobChat(), {480, 720});
    // The row must be loaded before it is clicked, because the click names it by its message id.
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* live = ui::location::LiveChat::of(page);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->banner(), nullptr) << "no banner while the share waits";
    // Accepting from the card goes through the store.
    ui::chat::RowHit accept{true, {}, "liveOp", "s1\naccept"};
    // The hit carries the share id and the operation split by a line break. They become the two
    // parts of the request's path, so ops ends up with accept.
    emit page->list()->rowClicked("inv", accept);
    settle();
    drain();
    EXPECT_EQ(ops, QStringList{"accept"});
    // The operation handler leaves share as it is, so the test plays the server's part and makes
    // the share active before refreshing.
    share["status"] = "active";
    share["until"] = clock.clock.nowMs() + 61 * 60'000;
    await(i.live().refresh());
    processEvents();
    ASSERT_NE(live->banner(), nullptr);
    EXPECT_TRUE(live->banner()->ticking());
    EXPECT_EQ(live->banner()->text(), i18n::t("live.banner", {{"left", live::remainingText(*i.live().byId("s1")->until, clock.clock.nowMs())}}));
    // The text is also compared with one spelled out by hand: 61 minutes left is 1 hour and 1
    // minute. The check above alone would miss a mistake in remainingText, since both sides would
    // share it.
    EXPECT_EQ(live->banner()->text(),
              i18n::t("live.banner", {{"left", i18n::t("live.left.hoursMinutes", {{"h", "1"}, {"m", "1"}})}}));
    QTest::mouseClick(live->banner(), Qt::LeftButton);
    settle();
    drain();
    EXPECT_NE(find<LiveMapPage>(nav.get(), "live-map-page"), nullptr);
}

// Without an end there is nothing to count down, so a running timer would wake the program for no
// change in the text.
TEST_F(LiveMapTest, ABannerWithoutAnEndRunsNoTimer) {
    ui::location::LiveBanner banner(LiveShare{"s1", "bob", "bob", "active", std::nullopt}, {});
    EXPECT_FALSE(banner.ticking());
    EXPECT_EQ(banner.text(), i18n::t("live.banner", {{"left", i18n::t("live.dur.always")}}));
}

TEST_F(LiveMapTest, TheLocationAttachmentSendsAPlaceOrInvites) {
    Im& i = boot();
    int invites = 0;
    Json inviteBody;
    // This route has no id in it, as the share does not exist yet. It keeps the body so the test
    // can check what was asked for.
    backend.server.on("POST", "/biz/live-shares", [&](const HttpRequest& r) {
        ++invites;
        inviteBody = r.json();
        return HttpReply::json(share);
    });
    ChatPage* page = open(bobChat(), {480, 720});
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* live = ui::location::LiveChat::of(page);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->livePeer(), "bob");
    // No place but a number of minutes means an invitation. Zero is sent as it is, so what decides
    // is whether the value is there, not whether it is above zero.
    await(live->actOnPick({std::nullopt, 0}));
    EXPECT_EQ(invites, 1);
    EXPECT_EQ(inviteBody, (Json{{"peer", "bob"}, {"minutes", 0}}));
    const size_t before = page->messages().size();
    // A place without minutes becomes an ordinary message in this chat, which is why the message
    // count grows by one.
    await(live->actOnPick({Place{"Lake", "East shore", 31.230416, 121.473701}, std::nullopt}));
    settle();
    ASSERT_EQ(page->messages().size(), before + 1);
    const auto& sent = page->messages().back();
    EXPECT_EQ(sent.contentType(), 109);
    (void)i;
}

// Takes the pictures once for each theme; the parameter is true for dark.
class LiveShots : public LiveMapTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LiveMapTest::SetUp();
        ui::themes().setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Changing the theme runs an animation on the fake clock. Moving past its end keeps
        // half-blended colours out of the pictures.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The theme is shared by the whole program, so it goes back to light for the tests that
    // follow. This comes before the base class tears down what it needs.
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        LiveMapTest::TearDown();
    }
    // Names the picture by theme, so the two runs do not overwrite each other: "map" in dark
    // becomes live_map_dark.png.
    void shot(const QString& name) {
        processEvents();
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/live_" + name + "_" + (GetParam() ? "dark" : "light") + ".png"));
    }
};

TEST_P(LiveShots, MapCardsAndBanner) {
    Im& i = boot();
    share = {{"id", "s1"}, {"peer", "bob"}, {"from", "alice"}, {"status", "active"},
             {"until", clock.clock.nowMs() + 95 * 60'000}, {"pausedMe", true}};
    // A battery of 12 is under the limit of 15, so the picture includes the low battery warning,
    // beside a position one minute old.
    peerPoint = {{"lat", 31.2404}, {"lng", 121.4937}, {"battery", 12}, {"at", clock.clock.nowMs() - 60'000}};
    await(i.live().refresh());
    openMap();
    setFix(31.2304, 121.4737);
    advance(LiveMapPage::kPollMs);
    shot("map");

    ASSERT_EQ(stub().seed({{"messages", Json::array({textFrom("bob", 1, "Heading over now"),
                                                     liveTipMessage("inv", "alice", "invite", 2, 90, "old"),
                                                     liveTipMessage("inv2", "alice", "invite", 3, 0, "s1"),
                                                     liveTipMessage("inv3", "bob", "invite", 4, 15, "s3")})}}),
              "");
    // "old" is gone from the store (expired), s1 runs, s3 waits for my answer.
    moreShares = Json::array({Json{{"id", "s3"}, {"peer", "bob"}, {"from", "bob"}, {"status", "pending"}}});
    // Brings s3 into the store before the chat opens, so its card is drawn with the answer still
    // open.
    await(i.live().refresh());
    ChatPage* page = open(bobChat(), {480, 720});
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    shot("chat_cards");
}

// Bool() gives false and then true, so light runs first.
INSTANTIATE_TEST_SUITE_P(Themes, LiveShots, ::testing::Bool());

}  // namespace
}  // namespace fenk::test
