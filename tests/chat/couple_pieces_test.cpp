// The pair pieces of a one-to-one chat as the app wires them: the peer's
// couple invitation answered from its tip against the local back end's pair
// routes (the pair is made on the server and the header shows the heart),
// the header's streak badge and together line, and the day's milestone chip
// with its closing for the day.
#include "chat_fixture.h"

#include "app/us_wiring.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "im/couple/couple.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/chat/couple/chat_couple.h"
#include "ui/chat/couple/couple_hooks.h"
#include "ui/chat/couple/milestone_chip.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/frame/chat_header.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chat/rows/message_row.h"
#include "ui/chat/rows/row_media.h"
#include "ui/us/pair_page.h"
#include "ui/us/us_state.h"

#include <QLabel>
#include <QTest>

namespace fenk::test {
namespace {

using ui::chat::couple::ChatCouple;
using ui::chat::couple::MilestoneChip;
using ui::chat::frame::ChatHeader;

// Checks that an open chat with bob shows the state of alice's pairs and streaks stores, and that
// clicks in the chat change that state. The app's pair requests reach the fixture's back end,
// which passes them to a second, in-process server as the user named by the token; the result
// comes back through the pairs store to the tip and the header. Tests that need no server put
// pairs into the store directly. Routes are served first, then wired() builds stores and hooks,
// then a page is opened. The hooks and the preferences instance are process-wide, so TearDown
// resets them.
class CouplePiecesTest : public ChatTest {
protected:
    // The hooks are copied before wired() replaces them, so that TearDown can put the same ones
    // back.
    void SetUp() override {
        ChatTest::SetUp();
        savedKinds = kinds::KindHooks::I();
        savedCouple = ui::chat::couple::coupleHooks();
        Preferences::setInstance(&prefs);
    }
    // The order matters: the chat goes first, then the couple hooks wired to the space are
    // replaced, then the space is destroyed, and last the stores it was built on. Destroying the
    // stores earlier could leave the space with dangling references.
    void TearDown() override {
        ChatTest::TearDown();
        ui::chat::couple::coupleHooks() = savedCouple;
        space.reset();
        stores.reset();
        kinds::KindHooks::I() = savedKinds;
        Preferences::setInstance(nullptr);
    }
    // Alice signed in, her social stores and the chat's pair pieces wired as in the app.
    Im& wired() {
        Im& i = start();
        stores = std::make_unique<social::SocialStores>(i, prefs);
        social::installSocialHooks(i, *stores);
        // As the app does once signed in (the channel book is the app's own, not this test's).
        stores->pairs().attach();
        stores->streaks().attach();
        space = std::make_unique<ui::us::UsSpace>(i, *stores, prefs);
        app::wireChatCouple(*space);
        return i;
    }
    // The local back end's pair routes answer the app's "/biz/pairs" requests,
    // each as the user whose session token came with it.
    void servePairs() {
        const Json seed = {{"users",
                            {{{"userID", "alice"}, {"username", "alice"}, {"password", "alice-pw"}},
                             {{"userID", "bob"}, {"username", "bob"}, {"password", "bob-pw"}}}}};
        backend::applySeed(seed, pairServer.accounts, pairServer.pub, pairServer.data);
        pairServer.loadData();
        for (const char* user : {"alice", "bob"})
            pairTokens.insert(user, pairServer.accounts.issueTokens(user, QStringLiteral("dev-") + user)->imToken);
        for (const char* pattern : {"/biz/pairs", "/biz/pairs/*"})
            backend.server.on("*", pattern, [this](const backend::HttpRequest& r) {
                // The app's test tokens are the user ID behind a prefix: "Bearer tok-alice" leaves
                // "alice".
                const QString user = QString::fromUtf8(r.header("Authorization")).remove("Bearer tok-");
                return asUser(user, r);
            });
    }
    // Runs a request on the pair server without a socket: the token is swapped for that server's
    // own, the route is looked up and its handler called. The request is taken by value, so the
    // caller's headers stay as they were.
    backend::HttpReply asUser(const QString& user, backend::HttpRequest r) {
        // Header names ignore case, so each spelling of Authorization is removed; a second one
        // left in place could decide who the user is.
        r.headers.removeIf([](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
        r.headers.append({"Authorization", "Bearer " + pairTokens.value(user).toUtf8()});
        const backend::Route* route = pairServer.http.routes().match(r);
        if (!route) return backend::HttpReply::text("no route", 404);
        backend::HttpReply reply = route->handler(r);
        // Calling the handler directly skips the server's own path to a reply, so its hook is run
        // here by hand.
        if (pairServer.http.beforeReply) pairServer.http.beforeReply(r);
        return reply;
    }
    // Asks the pair server itself, not the app's store. A body that is not JSON gives a discarded
    // value and no exception, so a caller can test the result with contains().
    Json serverPairsOf(const QString& user) {
        backend::HttpRequest r;
        r.method = "GET";
        r.target = r.rawPath = "/biz/pairs";
        return Json::parse(asUser(user, r).body.toStdString(), nullptr, false);
    }
    // Bob asks alice on the server, his tip is in their chat, and alice's pairs store knows.
    void bobInvitesAlice() {
        backend::HttpRequest invite;
        invite.method = "POST";
        invite.target = invite.rawPath = "/biz/pairs/invite";
        invite.body = QByteArray::fromStdString(Json{{"to", "alice"}, {"kind", "couple"}, {"public", false}}.dump());
        // An ASSERT in a helper leaves only the helper, so callers wrap this method in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(asUser("bob", invite).status, 200);
        ASSERT_EQ(stub().seed({{"messages", {inviteTip("c1", 1)}}}), "");
        settle();
        await(stores->pairs().load());
    }
    static Json inviteTip(const std::string& id, int n) {
        // The custom element carries its data as text, so this object is dumped into a string and
        // not nested.
        const Json data = {{"type", "fenk.couple"}, {"op", "invite"}, {"kind", "couple"}};
        return Json{{"clientMsgID", id},
                    {"sendID", "bob"},
                    {"recvID", "alice"},
                    {"senderNickname", "Bob"},
                    {"sessionType", 1},
                    {"contentType", 110},
                    {"status", 2},
                    {"seq", n},
                    {"sendTime", kT0 + n * 1000},
                    {"createTime", kT0 + n * 1000},
                    {"customElem", {{"data", data.dump()}, {"description", ""}, {"extension", ""}}}};
    }
    // A point of the list's viewport whose click answers the tip that way; none when not drawn.
    static std::optional<QPoint> answerAt(ChatPage* page, const QString& how) {
        // Tries the viewport in steps of 3 pixels, row by row from the top, and asks the list what
        // lies at each point. A target at least 3 pixels wide and high cannot fall between the
        // steps.
        QWidget* viewport = page->list()->viewport();
        for (int y = 0; y < viewport->height(); y += 3)
            for (int x = 0; x < viewport->width(); x += 3) {
                const ui::chat::RowHit hit = page->list()->hitAt(QPoint(x, y));
                // Both buttons share one action, so the value tells accept from decline. The point
                // moves 2 pixels inwards from the first hit: found at (30, 60), it is clicked at
                // (32, 62).
                if (hit.action == "coupleAnswer" && hit.value == how) return QPoint(x + 2, y + 2);
            }
        return std::nullopt;
    }
    static ChatHeader* header(ChatPage* page) { return page->frame()->header(); }
    // A status with one finished couple and no open invitations; since is the day text from
    // couple::formatDay.
    static api::PairsStatus coupleWithBob(const QString& since) {
        api::PairsStatus s;
        s.pairs.append(api::Pair{.peer = "bob", .kind = "couple", .since = since, .pending = {}});
        return s;
    }

    kinds::KindHooks savedKinds;
    ui::chat::couple::CoupleHooks savedCouple;
    std::unique_ptr<social::SocialStores> stores;
    std::unique_ptr<ui::us::UsSpace> space;
    // Separate from the fixture's backend: it holds the accounts and pairs that the forwarded
    // requests work on.
    backend::LocalServer pairServer;
    QHash<QString, QString> pairTokens;
};

TEST_F(CouplePiecesTest, AcceptingTheTipMakesThePairOnTheServerAndTheHeaderShowsTheHeart) {
    servePairs();
    Im& i = wired();
    ASSERT_NO_FATAL_FAILURE(bobInvitesAlice());
    ASSERT_TRUE(stores->pairs().status().incomingFrom("bob"));
    (void)i;

    ChatPage* page = open(bobChat(), {520, 720});
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return answerAt(page, "accept").has_value(); })) << "the tip's buttons";
    EXPECT_TRUE(answerAt(page, "decline").has_value());
    EXPECT_FALSE(header(page)->heartShown());
    grabPng(nav.get(), shotsDir() + "/couple_tip_invite.png");

    // In selection mode the tip is its line alone.
    page->frame()->menu()->_startSelect(QString::fromStdString(page->messages().front().clientMsgID()));
    settle();
    EXPECT_FALSE(answerAt(page, "accept").has_value()) << "no buttons while picking";
    page->frame()->menu()->_stopSelect();
    settle();
    // Looked up again, because the tip has been laid out anew since the first look and its buttons
    // may have moved.
    const auto at = answerAt(page, "accept");
    ASSERT_TRUE(at);

    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, *at);
    ASSERT_TRUE(waitUntil([&] { return header(page)->heartShown(); })) << "the heart after the pairs store reloaded";
    // The server holds the couple, for both people.
    const Json bobs = serverPairsOf("bob");
    ASSERT_TRUE(bobs.contains("pairs") && bobs["pairs"].size() == 1) << bobs.dump();
    EXPECT_EQ(bobs["pairs"][0]["peer"], "alice");
    EXPECT_EQ(bobs["pairs"][0]["kind"], "couple");
    // Accepting uses the invitation up, so neither side lists it any more.
    EXPECT_TRUE(serverPairsOf("bob")["incoming"].empty() && serverPairsOf("alice")["incoming"].empty());
    // Answered: the buttons are gone, the header reads the days together.
    EXPECT_TRUE(waitUntil([&] { return !answerAt(page, "accept").has_value(); }));
    const api::Pair* pair = stores->pairs().of("bob");
    ASSERT_TRUE(pair);
    // The count is worked out from the stored start day, so the test does not depend on the date
    // the server chose.
    EXPECT_EQ(header(page)->togetherText(),
              i18n::t("couple.days", {{"n", couple::daysTogether(pair->since, Clock::I().now())}}));
    EXPECT_TRUE(need<QLabel>(nav.get(), "couple-together")->isVisible());
    grabPng(header(page), shotsDir() + "/couple_header.png");
}

TEST_F(CouplePiecesTest, DecliningTheTipTakesTheInvitationAwayOnTheServer) {
    servePairs();
    wired();
    ASSERT_NO_FATAL_FAILURE(bobInvitesAlice());
    ChatPage* page = open(bobChat(), {520, 720});
    ASSERT_TRUE(waitUntil([&] { return answerAt(page, "decline").has_value(); }));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, *answerAt(page, "decline"));
    ASSERT_TRUE(waitUntil([&] { return !stores->pairs().status().incomingFrom("bob"); }));
    // Bob's side shows that the invitation is gone on the server and not merely hidden from alice.
    EXPECT_TRUE(serverPairsOf("bob")["outgoing"].empty());
    EXPECT_TRUE(serverPairsOf("bob")["pairs"].empty());
    EXPECT_FALSE(header(page)->heartShown());
    EXPECT_TRUE(waitUntil([&] { return !answerAt(page, "accept").has_value(); }));
}

// One page goes through the cases in turn, so pieces have to vanish as well as appear: the heart
// shows for the couple, goes for the family pair and comes back.
TEST_F(CouplePiecesTest, HeaderFollowsPairsAndStreaks) {
    wired();
    ChatPage* page = open(bobChat(), {520, 720});
    const QString today = couple::formatDay(couple::localDay(Clock::I().now()));
    const struct {
        const char* what;
        api::PairsStatus pairs;
        // A streak has its length in days and the time in milliseconds at which it ends. With a
        // day left, 2 days give no badge and 12 give the number; 5 days with one hour left
        // (3,600,000 ms) add the hourglass.
        QMap<QString, api::Streak> streaks;
        bool heart;
        QString badge, together;
    } cases[] = {
        {"nothing", {}, {}, false, "", ""},
        {"a couple since today, a two-day streak", coupleWithBob(today),
         {{"bob", api::Streak{"bob", 2, Clock::I().nowMs() + 86'400'000}}}, true, "",
         i18n::t("couple.days", {{"n", 1}})},
        {"a family pair, a streak running out", {.pairs = {api::Pair{.peer = "bob", .kind = "family", .since = today, .pending = {}}}, .incoming = {}, .outgoing = {}},
         {{"bob", api::Streak{"bob", 5, Clock::I().nowMs() + 3'600'000}}}, false, "🔥5⏳",
         pairs::pairKindName("family") + " · " + i18n::t("pairs.days", {{"n", 1}})},
        {"a couple, a long streak", coupleWithBob(today),
         {{"bob", api::Streak{"bob", 12, Clock::I().nowMs() + 86'400'000}}}, true, "🔥12",
         i18n::t("couple.days", {{"n", 1}})},
    };
    for (const auto& c : cases) {
        stores->streaks().set(c.streaks);
        stores->pairs().set(c.pairs);
        settle();
        EXPECT_EQ(header(page)->heartShown(), c.heart) << c.what;
        EXPECT_EQ(need<QWidget>(header(page), "chatHeaderHeart")->isVisible(), c.heart) << c.what;
        EXPECT_EQ(header(page)->streakText(), c.badge) << c.what;
        EXPECT_EQ(need<QLabel>(header(page), "chatHeaderStreak")->isVisible(), !c.badge.isEmpty()) << c.what;
        EXPECT_EQ(header(page)->togetherText(), c.together) << c.what;
        EXPECT_FALSE(need<QLabel>(header(page), "chatHeaderPresenceDot")->isVisible())
            << c.what << ": no separator before a presence nobody has looked up";
    }
    grabPng(header(page), shotsDir() + "/couple_header_streak.png");
}

TEST_F(CouplePiecesTest, MilestoneChipShowsOnItsDayAndStaysClosedForThatDay) {
    wired();
    // The start day counts as day 1, so a start n days back makes today day n + 1: 99 gives 100,
    // 100 gives 101. The clock is read at each call, so the result moves along after advance().
    const auto dayAgo = [](int n) { return couple::formatDay(couple::localDay(Clock::I().now()).addDays(-n)); };
    stores->pairs().set(coupleWithBob(dayAgo(99)));  // today is day 100
    ChatPage* page = open(bobChat(), {520, 720});
    auto* chip = need<MilestoneChip>(page, "couple-milestone");
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), i18n::t("couple.milestoneDays", {{"n", 100}}));
    grabPng(nav.get(), shotsDir() + "/couple_milestone.png");
    // Day 101 is no milestone.
    stores->pairs().set(coupleWithBob(dayAgo(100)));
    settle();
    EXPECT_FALSE(chip->isVisible());
    // Hidden by a day that is no milestone, the chip has not been closed and can come back.
    stores->pairs().set(coupleWithBob(dayAgo(99)));
    settle();
    ASSERT_TRUE(chip->isVisible());

    QTest::mouseClick(chip->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(chip->isVisible());
    close(page);
    // A new page proves that the closing is kept outside the page that was closed.
    page = open(bobChat(), {520, 720});
    EXPECT_FALSE(need<MilestoneChip>(page, "couple-milestone")->isVisible()) << "closed for the rest of the day";
    close(page);

    // The next day, again on a milestone (the start moved a day with it): shown again.
    advance(86'400'000);
    // Day 100 again, seen from a clock one day on: only the date differs from the closed chip's.
    stores->pairs().set(coupleWithBob(dayAgo(99)));
    page = open(bobChat(), {520, 720});
    EXPECT_TRUE(need<MilestoneChip>(page, "couple-milestone")->isVisible());
    // Not while searching.
    page->frame()->search()->_openSearch();
    settle();
    EXPECT_FALSE(need<MilestoneChip>(page, "couple-milestone")->isVisible());
}

// A tap on the milestone chip (off its close button) and on the header's
// together line opens the pair page with the chat's peer.
TEST_F(CouplePiecesTest, TheChipAndTheTogetherLineOpenThePairPage) {
    wired();
    const QString dayAgo99 = couple::formatDay(couple::localDay(Clock::I().now()).addDays(-99));
    stores->pairs().set(coupleWithBob(dayAgo99));  // today is day 100
    ChatPage* page = open(bobChat(), {520, 720});
    auto* chip = need<MilestoneChip>(page, "couple-milestone");
    ASSERT_TRUE(chip->isVisible());
    auto* together = need<QLabel>(header(page), "couple-together");
    ASSERT_TRUE(together->isVisible());
    const struct {
        const char* what;
        QWidget* target;
        QPoint at;
    } taps[] = {
        {"the chip's text", chip, QPoint(40, chip->height() / 2)},
        {"the together line", together, QPoint(4, together->height() / 2)},
    };
    // Each round pops back to the chat, so the second tap starts from the same state as the first.
    for (const auto& tap : taps) {
        QTest::mouseClick(tap.target, Qt::LeftButton, {}, tap.at);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::us::PairPage*>(nav->top()) != nullptr; })) << tap.what;
        EXPECT_EQ(nav->depth(), 2) << tap.what << ": over the chat";
        nav->pop();
        settle();
        ASSERT_EQ(nav->top(), page) << tap.what;
    }
    EXPECT_TRUE(chip->isVisible()) << "a tap is no closing";
}

}  // namespace
}  // namespace fenk::test
