// The chat's frame: pins (refresh rules, the bar, hiding, pinning), in-chat
// search (debounce, Enter, position label, retry, Ctrl+F), the more menu,
// the stranger relation, burn timers and the report body.
#include "chat_fixture.h"

#include "im/kinds/burn_rules.h"
#include "im/pipeline/msg_pager.h"
#include "im/pipeline/tr_settings.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/frame/chat_header.h"
#include "ui/chat/pins/chat_pins.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chat/pins/pin_bar.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chat/search/search_results.h"
#include "ui/chat/frame/stranger_banner.h"
#include "im/kinds/screen_guard.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/kit/completer.h"
#include "ui/kit/overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace fenk::test {
namespace {

using namespace ui::chat::frame;

// Checks the chat's frame against scripted back end replies: pinned messages, search in the chat,
// the more menu, screenshot and burn handling and the relation to a stranger. FrameTest's pins
// handler reads a member, so a test changes that member, refreshes and looks at the state, the pin
// bar or the requests sent. Flows that stop at a dialog are launched and then clicked through, and
// delays are passed with advance(). The FrameRules tests need no chat page, since they call plain
// functions on values. Process-wide state, such as the preferences instance and the menu's
// registry, is reset after use.
Json pinJson(int n, qint64 at, bool forAll = true) {
    return {{"clientMsgID", "m" + std::to_string(n)}, {"seq", n}, {"at", at}, {"forAll", forAll}};
}

class FrameTest : public ChatTest {
protected:
    // The pins query answers what `pinsReply` holds at the time of the request.
    void SetUp() override {
        ChatTest::SetUp();
        // Device preferences (the pin bar's hide time) of this test alone.
        Preferences::setInstance(&devicePrefs);
        backend.server.on("POST", "/biz/msgs/pins/query", [this](const backend::HttpRequest&) {
            return backend::HttpReply::json(pinsReply);
        });
    }
    // The base is torn down while the preferences are still set, and the global pointer is cleared
    // before devicePrefs, a member, is destroyed.
    void TearDown() override {
        ChatTest::TearDown();
        Preferences::setInstance(nullptr);
    }
    // Seeds messages m1 to m6 by default, the same IDs pinJson() builds, so pins and search hits
    // point at loaded messages. A helper that returns a value cannot use ASSERT, so a failed wait
    // is recorded and the test goes on.
    ChatPage* openWithHistory(int n = 6) {
        start();
        seedHistory(n);
        ChatPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        return page;
    }
    ChatPins& pins(ChatPage* page) { return *page->frame()->pins(); }
    ChatSearch& search(ChatPage* page) { return *page->frame()->search(); }
    // The text of the newest toast, read from its accessible name; empty when none is shown.
    QString toast() const {
        const auto shown = nav->overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    // Searches the requests from the newest back and matches the path by its beginning, so a query
    // string does not matter. With no match the result is null JSON.
    Json lastBody(const QByteArray& path) {
        for (auto it = backend.server.requests().rbegin(); it != backend.server.requests().rend(); ++it)
            if (it->rawPath.startsWith(path)) return it->json();
        return {};
    }

    MemoryPreferences devicePrefs;
    // The answer before a test changes it: no pins, and the right to pin for everyone.
    Json pinsReply = {{"same", false}, {"version", "v1"}, {"canPinAll", true}, {"pins", Json::array()}};
};

TEST_F(FrameTest, PinQueriesRunOneAtATimeWithOnePartialQueued) {
    ChatPage* page = openWithHistory();
    // Opening the page has already asked for the pins, so those requests are dropped before
    // counting.
    backend.server.clearRequests();
    // Three asks while one runs: one query now, one partial refresh after it.
    launch(page, pins(page)._refreshPins(true));
    launch(page, pins(page)._refreshPins());
    launch(page, pins(page)._refreshPins());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/msgs/pins/query") == 2 && !pins(page).busy(); }));
    settle();
    // Counted again after settling, so that a third query sent late would show.
    EXPECT_EQ(requestsTo("/biz/msgs/pins/query"), 2);
    // The refresh sends the version it holds, which is what lets the back end answer "same".
    EXPECT_EQ(lastBody("/biz/msgs/pins/query")["version"], "v1");
}

TEST_F(FrameTest, SameReplyKeepsStateAndCursorResetsOnlyOnNewerPin) {
    pinsReply["pins"] = {pinJson(1, 100), pinJson(2, 200), pinJson(3, 300)};
    ChatPage* page = openWithHistory();
    ASSERT_TRUE(waitUntil([&] { return pins(page).pins().size() == 3; }));
    pins(page)._tapPinBar();
    // A tap jumps to the pin at the cursor and then moves the cursor on, here from 0 to 1.
    EXPECT_EQ(pins(page).cursor(), 1);

    // "same": only the version is taken.
    pinsReply = {{"same", true}, {"version", "v2"}, {"canPinAll", false}, {"pins", Json::array()}};
    await(pins(page)._refreshPins());
    EXPECT_EQ(pins(page).pins().size(), 3);
    EXPECT_EQ(pins(page).version(), "v2");
    // The reply said false and had no pins; the values of the first reply stay.
    EXPECT_EQ(pins(page).canPinAll(), true);
    EXPECT_EQ(pins(page).cursor(), 1);

    // Changed, but nothing newer: the cursor stays.
    pinsReply = {{"same", false}, {"version", "v3"}, {"canPinAll", true}, {"pins", {pinJson(2, 200), pinJson(3, 300)}}};
    await(pins(page)._refreshPins());
    EXPECT_EQ(pins(page).pins().size(), 2);
    // The newest pin is still the one at 300. The list shrank from three to two, and cursor 1 is
    // still inside it.
    EXPECT_EQ(pins(page).cursor(), 1);

    // A newer pin: back to the first.
    pinsReply["pins"] = {pinJson(4, 400), pinJson(2, 200)};
    pinsReply["version"] = "v4";
    await(pins(page)._refreshPins());
    // The newest time went from 300 to 400, which counts as a newer pin.
    EXPECT_EQ(pins(page).cursor(), 0);
}

TEST_F(FrameTest, SixPinsLightTheFourthSegmentAndTapsCycle) {
    pinsReply["pins"] = {pinJson(1, 100), pinJson(2, 200), pinJson(3, 300),
                         pinJson(4, 400), pinJson(5, 500), pinJson(6, 600)};
    ChatPage* page = openWithHistory();
    ASSERT_TRUE(waitUntil([&] { return pins(page).pins().size() == 6; }));
    PinBar* bar = page->frame()->pinBar();
    std::vector<QString> jumped;
    for (int tap = 0; tap < 7; ++tap) {
        pins(page)._tapPinBar();
        settle();
        jumped.push_back(page->listState().highlightID);
    }
    // Seven taps over six pins: the last wraps round to m1 and leaves the cursor at 1.
    EXPECT_EQ(jumped, (std::vector<QString>{"m1", "m2", "m3", "m4", "m5", "m6", "m1"}));
    // The cursor on the sixth pin.
    for (int tap = 0; tap < 4; ++tap) pins(page)._tapPinBar();
    settle();
    // Four more taps take the cursor from 1 to 5, the sixth pin counted from 0.
    EXPECT_EQ(bar->data().index, 5);
    // The number of segments and the lit one, counted from 0: six pins share four segments, and
    // the sixth pin lights the last.
    EXPECT_EQ(bar->segments(), std::make_pair(4, 3));
    EXPECT_EQ(bar->titleText(), i18n::t("chat.pin.titleN", {{"n", "6"}}));
    EXPECT_TRUE(page->pinBarSlot()->isVisible());
}

TEST_F(FrameTest, CloseHidesWithoutTheRightUntilANewerPin) {
    // The pin is for everyone and the user may not remove it for them, so closing the bar can only
    // hide it on this device.
    pinsReply["canPinAll"] = false;
    pinsReply["pins"] = {pinJson(2, 200)};
    ChatPage* page = openWithHistory();
    ASSERT_TRUE(waitUntil([&] { return page->pinBarSlot()->isVisible(); }));
    await(pins(page)._closePinBar());
    EXPECT_FALSE(page->pinBarSlot()->isVisible());
    EXPECT_EQ(requestsTo("/biz/msgs/unpin"), 0);
    close(page);

    // Reopened: still hidden; a newer pin brings the bar back.
    page = open();
    // Waits for the pins themselves: a bar that is hidden because nothing has loaded yet would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return pins(page).pins().size() == 1; }));
    settle();
    EXPECT_FALSE(page->pinBarSlot()->isVisible());
    // Newer means a later time than the pin that was hidden, 300 against 200.
    pinsReply["pins"] = {pinJson(3, 300), pinJson(2, 200)};
    pinsReply["version"] = "v2";
    await(pins(page)._refreshPins());
    EXPECT_TRUE(page->pinBarSlot()->isVisible());
}

TEST_F(FrameTest, CloseOfMyOwnPinAsksThenUnpinsForMe) {
    pinsReply["pins"] = {pinJson(2, 200, false)};
    backend.server.replyJson("POST", "/biz/msgs/unpin", Json::object());
    ChatPage* page = openWithHistory();
    ASSERT_TRUE(waitUntil([&] { return page->pinBarSlot()->isVisible(); }));
    // Launched and not awaited, because the flow stops at the confirm dialog until the click
    // below.
    launch(page, pins(page)._closePinBar());
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "confirmOk") != nullptr; }));
    // Emptied before the click, so that the refresh after the unpinning finds no pins and the bar
    // goes away.
    pinsReply["pins"] = Json::array();
    pinsReply["version"] = "v2";
    ASSERT_TRUE(click(nav.get(), "confirmOk"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/msgs/unpin") == 1; }));
    EXPECT_EQ(lastBody("/biz/msgs/unpin")["scope"], "self");
    EXPECT_EQ(lastBody("/biz/msgs/unpin")["clientMsgID"], "m2");
    ASSERT_TRUE(waitUntil([&] { return !page->pinBarSlot()->isVisible(); }));
}

TEST_F(FrameTest, ScopeDialogFollowsTheRightAndTheLimitIsToasted) {
    pinsReply["canPinAll"] = false;
    backend.server.replyJson("POST", "/biz/msgs/pin", {{"error", "too many"}, {"max", 10}}, 400);
    ChatPage* page = openWithHistory();
    // The right is unknown until the first pins reply, and the choice of tiles depends on it.
    ASSERT_TRUE(waitUntil([&] { return pins(page).canPinAll().has_value(); }));
    // A group-less chat where the user lacks the right: only the tile for me.
    launch(page, pins(page)._pin(page->messages()[2]));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "pin-ok") != nullptr; }));
    EXPECT_EQ(find<QWidget>(nav.get(), "pin-scope-all"), nullptr);
    ASSERT_TRUE(click(nav.get(), "pin-ok"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/msgs/pin") == 1; }));
    EXPECT_EQ(lastBody("/biz/msgs/pin")["forAll"], false);
    // The number in the text is the max of the failed reply.
    ASSERT_TRUE(waitUntil([&] { return toast() == i18n::t("chat.pin.tooMany", {{"n", "10"}}); }));
}

TEST_F(FrameTest, SearchDebouncesTypingAndIgnoresBlanks) {
    backend.server.replyJson("GET", "/biz/msgs/search", {{"messages", Json::array()}, {"next", 0}});
    ChatPage* page = openWithHistory();
    ChatSearch& s = search(page);
    s._openSearch();
    EXPECT_TRUE(s.searching());
    EXPECT_FALSE(page->composer()->isVisible());
    QLineEdit* field = s.field();
    QTest::keyClicks(field, "hel");
    advance(200);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "l");
    // The backspace and the new letter started the delay of 350 ms again: nothing at 349, though
    // 549 ms have passed since the first letters, and one search at 350.
    advance(349);
    EXPECT_EQ(requestsTo("/biz/msgs/search"), 0);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return s.finder().loaded(); }));
    // Counted by the start of the path, because the query follows it.
    int searches = 0;
    for (const auto& r : backend.server.requests()) searches += r.rawPath.startsWith("/biz/msgs/search");
    EXPECT_EQ(searches, 1);
    // Only blanks around it changed: no new search.
    QTest::keyClicks(field, "  ");
    // Longer than the delay, so a search caused by the blanks would have been sent by now.
    advance(400);
    int after = 0;
    for (const auto& r : backend.server.requests()) after += r.rawPath.startsWith("/biz/msgs/search");
    EXPECT_EQ(after, 1);
    EXPECT_EQ(s.positionText(), i18n::t("chatSearch.noResults"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(s.searching());
    EXPECT_TRUE(page->composer()->isVisible());
}

// One hit as the back end's search gives it: the text sits under content, not in a textElem as in
// the core's messages. The ID follows seq, so hit 6 is the loaded message m6.
Json searchRow(int n) {
    return {{"clientMsgID", "m" + std::to_string(n)}, {"seq", n}, {"sendID", "bob"},
            {"senderNickname", "Bob"}, {"sendTime", 1765700000000 + n}, {"contentType", 101},
            {"content", {{"content", "hello " + std::to_string(n)}}}};
}

TEST_F(FrameTest, SearchLabelEnterJumpsAndRetryAfterFailure) {
    bool fail = true;
    backend.server.on("GET", "/biz/msgs/search", [&](const backend::HttpRequest& r) {
        if (fail) return backend::HttpReply::json({{"error", "down"}}, 500);
        // 25 hits on the first page (cursor 0), more after them.
        Json rows = Json::array();
        // Counts from 6 down to -18, which makes 25 rows. The next cursor is then -19, and 0
        // stands for no more pages.
        if (r.queryValue("before") == "0")
            for (int n = 6; n > 6 - 25; --n) rows.push_back(searchRow(n));
        return backend::HttpReply::json({{"messages", rows}, {"next", r.queryValue("before") == "0" ? -19 : 0}});
    });
    ChatPage* page = openWithHistory();
    ChatSearch& s = search(page);
    s._openSearch();
    QTest::keyClicks(s.field(), "hello");
    // Return searches at once, with no advance() past the typing delay.
    QTest::keyClick(s.field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return s.finder().error(); }));
    auto* results = static_cast<SearchResults*>(s.results());
    EXPECT_EQ(results->emptyText(), i18n::t("chatSearch.retry"));
    fail = false;
    // After a failure, more() asks again for the page that failed.
    launch(page, s.finder().more());
    ASSERT_TRUE(waitUntil([&] { return s.finder().hits().size() == 25; }));
    // Enter on the same query jumps to the first hit.
    QTest::keyClick(s.field(), Qt::Key_Return);
    settle();
    // The first of 25 loaded hits; the plus says that older ones can still be loaded.
    EXPECT_EQ(s.positionText(), "1 / 25+");
    EXPECT_FALSE(s.showResults());
    EXPECT_TRUE(s.olderEnabled());
    // Hits run from the newest to the oldest, so nothing is newer than the first.
    EXPECT_FALSE(s.newerEnabled());
    ASSERT_TRUE(waitUntil([&] { return page->listState().highlightID == "m6"; }));
}

TEST_F(FrameTest, CtrlFReachesOnlyTheNewestChatScreen) {
    ChatPage* first = openWithHistory();
    auto* second = new ChatPage(*im, setup->outbox(), bobChat());
    // The first page stays under the second, and both are alive when the key arrives.
    nav->push(second);
    settle();
    second->composer()->field()->setFocus();
    QTest::keyClick(second->composer()->field(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search(second).searching());
    EXPECT_FALSE(search(first).searching());
    QTest::keyClick(search(second).field(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(search(second).field(), Qt::Key_Escape);
    EXPECT_FALSE(search(second).searching());
}

TEST(FrameRules, MoreMenuEntriesPerChatType) {
    // Joined into one string, so the order of the entries is checked too.
    auto ids = [](MoreMenuFacts f) {
        QStringList out;
        for (const auto& e : moreMenuEntries(f)) out << e.id;
        return out.join(',');
    };
    struct Case {
        const char* what;
        MoreMenuFacts facts;
        const char* entries;
    };
    // The two channel rows differ in the last fact alone: 60 brings the scheduled entry, 20 does
    // not.
    const Case cases[] = {
        {"one-to-one with burn", {false, false, false, true, 0}, "search,shared,burn,clear"},
        {"bot or service account", {false, false, false, false, 0}, "search,shared,clear"},
        {"group with translation", {true, false, false, false, 20}, "search,shared,autoTranslate,clear"},
        {"channel admin", {true, false, true, false, 60}, "search,shared,scheduled,clear"},
        {"channel subscriber", {true, false, true, false, 20}, "search,shared,clear"},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.facts), c.entries) << c.what;
}

TEST(FrameRules, StrangerRelationPrecedenceAndBar) {
    // The first true argument wins, in the order blocked, received, sent: a block hides both
    // requests.
    EXPECT_EQ(linkOf(true, true, true), PeerLink::blocked);
    EXPECT_EQ(linkOf(false, true, true), PeerLink::received);
    EXPECT_EQ(linkOf(false, false, true), PeerLink::sent);
    EXPECT_EQ(linkOf(false, false, false), PeerLink::none);
    EXPECT_FALSE(strangerBarOf({PeerLink::friend_}));
    EXPECT_FALSE(strangerBarOf({PeerLink::blocked}));
    EXPECT_EQ(strangerBarOf({PeerLink::received})->action, i18n::t("chat.stranger.accept"));
    // With both flags set the bar explains itself and offers no action.
    const auto hidden = strangerBarOf({PeerLink::none, true, true});
    EXPECT_EQ(hidden->text, i18n::t("chat.stranger.noneFriendsOnly"));
    EXPECT_FALSE(hidden->action);
    EXPECT_EQ(strangerBarOf({PeerLink::sent})->action, i18n::t("chat.stranger.again"));
}

TEST(FrameRules, ReportBodyDropsNullsAndKeepsTheTarget) {
    // One null field to drop and one reason that the chosen one replaces; the caller's object has
    // to stay unchanged, so the body is a copy.
    const Json target = {{"type", "message"}, {"targetID", "m1"}, {"seq", nullptr},
                         {"reason", "caller's"}, {"summary", "hi"}};
    const Json body = report_sheet::reportBody(target, "spam");
    EXPECT_EQ(body, (Json{{"type", "message"}, {"targetID", "m1"}, {"reason", "spam"}, {"summary", "hi"}}));
    EXPECT_TRUE(target.contains("seq"));
    EXPECT_EQ(target["reason"], "caller's");
}

TEST_F(FrameTest, BurnTimersStartForSeenMessagesOnly) {
    Im& i = start();
    auto burnMsg = [](const std::string& from, int n, bool once, bool read) {
        Json m = textFrom(from, n);
        // A view-once message carries the burn value as well, so m2 shows that the view-once mark
        // holds the timer back and not a missing value.
        m["ex"] = once ? burn::exWithOnce(burn::exWithBurn(std::nullopt, 30)) : burn::exWithBurn(std::nullopt, 30);
        m["isRead"] = read;
        return m;
    };
    ASSERT_EQ(stub().seed({{"messages", {burnMsg("bob", 1, false, false), burnMsg("bob", 2, true, false),
                                         burnMsg("alice", 3, false, false), burnMsg("alice", 4, false, true)}}}),
              "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 4; }));
    page->frame()->burn()->_burnSeen();
    const Burn& b = i.burn();
    EXPECT_TRUE(b.remaining("m1").has_value());   // received, on screen
    EXPECT_FALSE(b.remaining("m2").has_value());  // view-once waits for opening
    EXPECT_FALSE(b.remaining("m3").has_value());  // mine, not read by bob yet
    EXPECT_TRUE(b.remaining("m4").has_value());   // mine and read
    // A burned message leaves the open chat at once.
    emit i.burn().burned(page->who().cid, "m1");
    // Checked with no settle() in between: the signal is handled directly.
    EXPECT_EQ(ids(page), (std::vector<std::string>{"m2", "m3", "m4"}));
}

TEST_F(FrameTest, ViewOnceOpensOnce) {
    Im& i = start();
    Json m = textFrom("bob", 1);
    m["ex"] = burn::exWithOnce(std::nullopt);
    ASSERT_EQ(stub().seed({{"messages", {m}}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 1; }));
    ChatBurn& burn = *page->frame()->burn();
    int shown = 0;
    // Lets the test decide when the viewer closes, so a second opening can be tried meanwhile.
    ui::Completer<bool> viewerClosed;
    auto viewer = [&]() -> QCoro::Task<> {
        ++shown;
        auto waiting = viewerClosed.future();
        co_await std::move(waiting);
    };
    launch(page, burn._openOnce(page->messages()[0], viewer));
    launch(page, burn._openOnce(page->messages()[0], viewer));  // while open: nothing
    settle();
    EXPECT_TRUE(burn.viewingOnce());
    viewerClosed.complete(true);
    settle();
    EXPECT_FALSE(burn.viewingOnce());
    launch(page, burn._openOnce(page->messages()[0], viewer));  // opened before: nothing
    settle();
    // Three attempts, one viewing: the second met an open viewer, the third a message already
    // opened.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(i.burn().isOpened("m1"));
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

using namespace ui::chat::frame;

class GroupPinTest : public ChatTest {};

TEST_F(GroupPinTest, WithoutTheRightTheEveryoneTileIsGreyedAndNotChosen) {
    MemoryPreferences devicePrefs;
    // Points at a local object, so it is cleared at the end, once the page is closed.
    Preferences::setInstance(&devicePrefs);
    backend.server.replyJson("POST", "/biz/msgs/pins/query",
                             {{"same", false}, {"version", "1"}, {"canPinAll", false}, {"pins", Json::array()}});
    backend.server.replyJson("POST", "/biz/msgs/pin", Json::object());
    start();
    ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_g1"},
                                              {"conversationType", 3},
                                              {"groupID", "g1"},
                                              {"showName", "Hikers"}}));
    ASSERT_TRUE(waitUntil([&] { return page->frame()->pins()->canPinAll().has_value(); }));
    Json m = textFrom("bob", 7);
    m["groupID"] = "g1";
    m["sessionType"] = 3;
    launch(page, page->frame()->pins()->_pin(ImMessage(m)));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "pin-ok") != nullptr; }));
    QWidget* all = find<QWidget>(nav.get(), "pin-scope-all");
    // In a group the tile is there and disabled; in a one-to-one chat without the right it is left
    // out.
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isEnabled());
    ASSERT_TRUE(click(nav.get(), "pin-ok"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/msgs/pin") == 1; }));
    Json body;
    // The whole path is compared here, because the path of the pins query begins with the same
    // text.
    for (const auto& r : backend.server.requests())
        if (r.rawPath == "/biz/msgs/pin") body = r.json();
    EXPECT_EQ(body["forAll"], false);
    EXPECT_EQ(body["clientMsgID"], "m7");
    close(page);
    Preferences::setInstance(nullptr);
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

using namespace ui::chat::frame;

class ShotNoticeTest : public ChatTest {};

TEST_F(ShotNoticeTest, OneNoticePerThreeSecondsFromTheNewestScreenOnly) {
    MemoryPreferences devicePrefs;
    Preferences::setInstance(&devicePrefs);
    // Both routes give 10, so setting the value and reading it back agree.
    backend.server.replyJson("PUT", "/biz/burn/dave", {{"seconds", 10}});
    backend.server.replyJson("GET", "/biz/burn/dave", {{"seconds", 10}});
    Im& i = start();
    const ImConversation dave(Json{{"conversationID", "si_alice_dave"},
                                   {"conversationType", 1},
                                   {"userID", "dave"},
                                   {"showName", "Dave"}});
    ChatPage* page = open(dave);
    await(i.burn().change("dave", 10));
    settle();
    ASSERT_EQ(page->frame()->burn()->_burnSeconds(), 10);
    // A notice goes out as a custom message, so the calls that create one are counted.
    auto shots = [&] { return callCount("create_custom_message"); };
    emit ScreenshotWatch::I().taken();
    emit ScreenshotWatch::I().taken();
    settle();
    // The second signal came within three seconds of the first and is dropped.
    EXPECT_EQ(shots(), 1);
    advance(3000);
    emit ScreenshotWatch::I().taken();
    settle();
    EXPECT_EQ(shots(), 2);

    // A chat without burn pushed over it is the newest: the first stays quiet.
    auto* other = new ChatPage(*im, setup->outbox(), bobChat());
    nav->push(other);
    settle();
    // Past the throttle, so the silence comes from the page not being the newest one.
    advance(3000);
    emit ScreenshotWatch::I().taken();
    settle();
    EXPECT_EQ(shots(), 2);
    close(page);
    Preferences::setInstance(nullptr);
}

TEST_F(ShotNoticeTest, PrintScreenPressAndReleaseMakeOneNoticeAndPassOn) {
    // Another peer than the test above: the notice throttle is per chat and process-wide.
    MemoryPreferences devicePrefs;
    Preferences::setInstance(&devicePrefs);
    backend.server.replyJson("PUT", "/biz/burn/erin", {{"seconds", 10}});
    backend.server.replyJson("GET", "/biz/burn/erin", {{"seconds", 10}});
    Im& i = start();
    ChatPage* page = open(ImConversation(Json{{"conversationID", "si_alice_erin"},
                                              {"conversationType", 1},
                                              {"userID", "erin"},
                                              {"showName", "Erin"}}));
    await(i.burn().change("erin", 10));
    settle();
    auto shots = [&] { return callCount("create_custom_message"); };
    // The last argument marks the event as an automatic repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Print, Qt::NoModifier, QString(), true);
    EXPECT_FALSE(attachOf(page)._printScreenKey(&repeat));
    settle();
    EXPECT_EQ(shots(), 0) << "a key repeat is no screenshot";
    // Through the event system, as the keyboard delivers it; the key also
    // reaches everything else (the handler never takes it).
    QWidget* target = page->list();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Print, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Print, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    // Falls inside the three seconds that the press began, so it adds nothing.
    QApplication::sendEvent(target, &up);
    settle();
    EXPECT_EQ(shots(), 1) << "the press and its release are one notice";
    advance(3000);
    // A release counts by itself too, so a system that delivers only the release still gives a
    // notice. The false result lets the key go on to others.
    EXPECT_FALSE(attachOf(page)._printScreenKey(&up));
    settle();
    EXPECT_EQ(shots(), 2) << "a release alone after the throttle counts";
    close(page);
    Preferences::setInstance(nullptr);
}

TEST_F(ShotNoticeTest, LiveAndCallOffersFollowThePeer) {
    start();
    struct Case {
        const char* what;
        ImConversation conv;
        bool live;
    };
    const Case cases[] = {
        {"a person", bobChat(), true},
        {"the service account",
         ImConversation(Json{{"conversationID", "si_alice_fenkservice"}, {"conversationType", 1},
                             {"userID", "fenkservice"}, {"showName", "Support"}}),
         false},
        {"a group",
         ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3}, {"groupID", "g1"},
                             {"showName", "Hikers"}}),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatPage* page = open(c.conv);
        EXPECT_EQ(page->frame()->_liveOffered(), c.live);
        // The stranger banner exists for the same chats as the live offer.
        EXPECT_EQ(page->frame()->stranger() != nullptr, c.live);
        // Calls wait for the stranger banner to report a friend.
        if (!page->frame()->peerRelation() || page->frame()->peerRelation()->link != PeerLink::friend_) {
            EXPECT_FALSE(page->frame()->_callOffered());
        }
        close(page);
    }
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

using namespace ui::chat::frame;

TEST_F(ShotNoticeTest, MoreMenuShowsOnlyFlowsThatExist) {
    start();
    ChatPage* page = open();
    auto ids = [&] {
        QStringList out;
        for (const auto& e : page->frame()->moreEntries()) out << e.id;
        return out.join(',');
    };
    // Clearing is built; shared media and translation show once their flows
    // are registered (at start-up), translation only while its service is.
    auto& actions = ChatFrame::moreActions();
    // A copy of the process-wide registry, put back at the end for the tests that follow.
    const auto registered = actions;
    actions.remove("shared");
    actions.remove("autoTranslate");
    EXPECT_EQ(ids(), "search,burn,clear");
    // Empty flows are enough, as the menu only checks that an entry is registered.
    actions.insert("shared", [](ChatPage&) -> QCoro::Task<> { co_return; });
    actions.insert("autoTranslate", [](ChatPage&) -> QCoro::Task<> { co_return; });
    const bool wasAvailable = Tr::I().available;
    Tr::I().available = false;
    // autoTranslate is registered, yet it stays out while the service is not available.
    EXPECT_EQ(ids(), "search,shared,burn,clear");
    Tr::I().available = true;
    EXPECT_EQ(ids(), "search,shared,autoTranslate,burn,clear");
    Tr::I().available = wasAvailable;
    actions = registered;
    close(page);
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

using namespace ui::chat::frame;

class PeerRelationTest : public ChatTest {};

TEST_F(PeerRelationTest, RelationFromTheCoreAndTheBackEnd) {
    // hidden is the number 1 and not JSON true, so it reads as false, while friendsOnly reads as
    // true.
    backend.server.replyJson("GET", "/biz/users/dm-rule", {{"friendsOnly", true}, {"hidden", 1}});
    Im& i = start();
    const Json openFromBob = {{"fromUserID", "bob"}, {"toUserID", "alice"}, {"handleResult", 0}};
    // The same request with the two people swapped: sent when alice asks, received when bob does.
    const Json openToBob = {{"fromUserID", "alice"}, {"toUserID", "bob"}, {"handleResult", 0}};
    struct Case {
        const char* what;
        Json seed;
        PeerRelation relation;
    };
    // One after another: each seed adds to the core's store.
    const Case cases[] = {
        {"nothing yet; only JSON true counts as a flag", Json::object(), {PeerLink::none, false, true}},
        {"my request waits", {{"friendRequests", {openToBob}}}, {PeerLink::sent, false, true}},
        {"both asked: the peer's request wins", {{"friendRequests", {openFromBob}}}, {PeerLink::received, false, true}},
        {"blocked, never asked for the rule", {{"blacklist", {{{"blockUserID", "bob"}}}}}, {PeerLink::blocked}},
        {"a friend", {{"friends", {{{"friendUserID", "bob"}}}}}, {PeerLink::friend_}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order of the cases matters: alice's request from the second case is still stored in
        // the third, so there both have asked.
        ASSERT_EQ(stub().seed(c.seed), "");
        backend.server.clearRequests();
        EXPECT_EQ(await(loadPeerRelation(i, "bob")), c.relation);
        if (c.relation.link == PeerLink::blocked) {
            // The count covers this case alone, since the requests were cleared before it.
            EXPECT_EQ(requestsTo("/biz/users/dm-rule?id=bob"), 0);
        }
    }
}

}  // namespace
}  // namespace fenk::test
