// The Us space over a real IM session, wired as the app wires it: the lock's
// state table (auto-lock timing, background, account switch), what the chat
// list, pickers and notifier are told, the hidden space's search entry, the
// Us tab's rows and unlock view, and the settings block.
#include "us_fixture.h"
#include "app/app_shell.h"
#include "app/root_view.h"
#include "ui/chats/chats_env.h"
#include "ui/chats/folders_page.h"
#include "ui/home/home_services.h"
#include "ui/kit/painted_list.h"
#include "ui/nav/chat_of_page.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"
#include "ui/us/peer_info.h"

#include "app/us_wiring.h"
#include "im/pipeline/notifier.h"
#include "services/tab_prefs.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/profile/profile_hooks.h"
#include "ui/pickers/pickers.h"
#include "im/couple/couple.h"
#include "ui/us/pair_page.h"
#include "ui/us/us_lock_page.h"
#include "ui/us/us_settings_page.h"
#include "ui/us/us_state.h"
#include "ui/us/us_tab.h"
#include "ui/theme/theme_controller.h"
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace fenk::test {
namespace {


// Reads lock states and refusals from JSON that may be missing, of the wrong type or out of range;
// each row pairs an input with the value it must fall back or be cut to.
TEST(UsLockReading, StateAndRefusalsReadLeniently) {
    // The expected values are on, hidden, auto-lock and update time. Hidden counts only while the
    // lock is on, so the second row loses it. Of the auto-lock values here 0 and 300.0 are taken,
    // while 120 and the text "60" fall back to 60. The text "true" does not turn the lock on.
    struct Case {
        const char* json;
        UsLockState want;
    } cases[] = {
        {"null", {}},
        {R"({"on": false, "hidden": true})", {false, false, 60, 0}},
        {R"({"on": true, "hidden": true, "autoLock": 300.0, "updatedAt": 7})", {true, true, 300, 7}},
        {R"({"on": true, "autoLock": 120})", {true, false, 60, 0}},
        {R"({"on": "true", "autoLock": "60"})", {false, false, 60, 0}},
        {R"({"on": true, "autoLock": 0})", {true, false, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(UsLockState::fromJson(Json::parse(c.json)), c.want) << c.json;

    // The status chooses the kind: 403 is a wrong PIN, 429 a wait, 500 an error. The tries left
    // are cut to 0 to 100 and the wait to 1 to 86400, with 60 when none is given. The limits must
    // apply before the number becomes an int, since converting a double such as 1e300 to int is
    // undefined in C++.
    struct Refusal {
        int status;
        const char* data;
        PinResult::Kind kind;
        std::optional<int> left;
        int wait;
    } refusals[] = {
        {403, R"({"left": 2})", PinResult::Kind::wrong, 2, 60},
        {403, "null", PinResult::Kind::wrong, std::nullopt, 60},
        {429, "{}", PinResult::Kind::wait, std::nullopt, 60},
        {429, R"({"wait": 17})", PinResult::Kind::wait, std::nullopt, 17},
        {500, "{}", PinResult::Kind::error, std::nullopt, 60},
        // Out of any integer's range, negative, fractional or not numbers at all.
        {403, R"({"left": 1e300})", PinResult::Kind::wrong, 100, 60},
        {403, R"({"left": -1e300})", PinResult::Kind::wrong, 0, 60},
        {403, R"({"left": 2.9})", PinResult::Kind::wrong, 2, 60},
        {403, R"({"left": "2"})", PinResult::Kind::wrong, std::nullopt, 60},
        {429, R"({"wait": 1e300})", PinResult::Kind::wait, std::nullopt, 86400},
        {429, R"({"wait": -5})", PinResult::Kind::wait, std::nullopt, 1},
        {429, R"({"wait": 18446744073709551615})", PinResult::Kind::wait, std::nullopt, 86400},
    };
    for (const Refusal& r : refusals) {
        const PinResult got = us::pinResultOf(r.status, Json::parse(r.data), "down");
        EXPECT_EQ(got.kind, r.kind) << r.status << r.data;
        EXPECT_EQ(got.left, r.left) << r.status << r.data;
        EXPECT_EQ(got.wait, r.wait) << r.status << r.data;
    }
    for (const char* pin : {"1234", "123456"}) EXPECT_TRUE(us::validUsPin(pin)) << pin;
    // Four to six ASCII digits are valid, with no trimming here. The last entry uses full-width
    // digits, which Unicode also classes as digits, so a general digit test would wrongly accept
    // it.
    for (const char* pin : {"123", "1234567", "12a4", " 1234", "１２３４"}) EXPECT_FALSE(us::validUsPin(pin)) << pin;
}

// Runs the lock through leaving and re-entering on the fake clock, then switches the account to
// see that nothing of the open state carries over.
TEST_F(UsSpaceTest, AutoLockTimingBackgroundAndAccountSwitch) {
    Im& im = wiredAlice();
    // The rows sit on both sides of each limit: 59.9 s stays open and 60 s closes. With 0 the lock
    // closes without any time passing. The last row is away for only 1 s of 300, so only the app
    // going to the background can have closed it.
    struct Case {
        const char* what;
        int autoLock;
        qint64 awayMs;
        bool background;
        bool locked;
    } cases[] = {
        {"59.9 s of a minute", 60, 59'900, false, false},
        {"a whole minute", 60, 60'000, false, true},
        {"at once", 0, 0, false, true},
        {"299 s of five minutes", 300, 299'000, false, false},
        {"300 s", 300, 300'000, false, true},
        {"away, then the app hidden", 300, 1'000, true, true},
    };
    turnOn();
    for (const Case& c : cases) {
        lockServer.state["autoLock"] = c.autoLock;
        await(lock().load("alice"));
        // Each row starts from an open lock; without this a lock left closed by the row before
        // would make the "locked" rows pass for no reason.
        ASSERT_TRUE(await(lock().unlock("2468")).isOk());
        // The hooks are called in the order the app would use: leave the tab, perhaps go to the
        // background, let time pass, then enter again below.
        ui::HomeServices::I().usLeft();
        if (c.background) ui::HomeServices::I().usBackground();
        clock.clock.advance(c.awayMs);
        // Still away: notifications and pickers already see the lock closed.
        EXPECT_EQ(lock().locked(), c.locked) << c.what << ", away";
        EXPECT_EQ(lock().isPrivate(), c.locked) << c.what << ", away";
        ui::HomeServices::I().usEntered();
        EXPECT_EQ(lock().locked(), c.locked) << c.what;
        // Closes the lock whatever the row gave, so the next unlock has something to open.
        lock().lock();
    }
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    ui::HomeServices::I().usEntered();  // no time recorded: nothing happens
    EXPECT_FALSE(lock().locked());

    // The next account starts from its own cached state, locked.
    prefs.setString("usLock.dave", R"({"on": true, "hidden": true, "autoLock": 0})");
    // The server agrees with the cached copy, so the checks hold whether they meet the cached
    // state or the loaded one.
    lockServer.state = {{"on", true}, {"hidden", true}, {"autoLock", 0}};
    ASSERT_TRUE(await(im.switchAccount("dave")));
    await(ui::us::loadCircle(*space));
    EXPECT_EQ(lock().owner(), QString("dave"));
    EXPECT_TRUE(lock().locked());
    EXPECT_TRUE(lock().hidden());
    // The cached state is looked through for the PIN that was typed above: it must not be written
    // to the preferences.
    EXPECT_FALSE(prefs.getString("usLock.alice").contains("2468"));
}

// Walks the lock and the tab setting through six combinations and asks each part of the app what
// it sees, so that list, pickers and notifier cannot disagree about one chat.
TEST_F(UsSpaceTest, WhatTheChatListPickersAndNotifierAreTold) {
    wiredAlice();
    auto& home = ui::HomeServices::I();
    auto& chats = ui::chats::hooks();
    // Sorted, because only which chats are listed matters here, not their order.
    auto ids = [&] {
        QStringList out;
        for (const auto& c : home.chatListChats(space->im().conversations.get()))
            out << QString::fromStdString(c.conversationID());
        out.sort();
        return out;
    };
    imsdk::ImConversation bobChat;
    for (const auto& c : space->im().conversations.get())
        if (c.conversationID() == "si_alice_bob") bobChat = c;
    // The first four flags are the setting and the last three the expected answers. Active means
    // the space holds its chats, so the chat list leaves them out. Hiding the tab with no lock
    // makes the space inactive and gives the chats back; with a lock on they stay out, since
    // listing them would show what the lock covers. Hidden mode is private even when open.
    struct Case {
        const char* what;
        bool on, hidden, unlocked, tabHidden;
        bool shown, active, isPrivate;
    } cases[] = {
        {"off", false, false, false, false, true, true, false},
        {"off, tab hidden", false, false, false, true, false, false, false},
        {"locked", true, false, false, false, true, true, true},
        {"locked, tab hidden", true, false, false, true, false, true, true},
        {"open", true, false, true, false, true, true, false},
        {"open, hidden mode", true, true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        TabLayout layout;
        if (c.tabHidden) layout.hidden.push_back(5);
        TabPrefs::layout().set(layout);
        lockServer.pin = "2468";
        lockServer.state = {{"on", c.on}, {"hidden", c.hidden}, {"autoLock", 60}};
        await(lock().load("alice"));
        // Closed after every load, so the open state of one row does not reach the next.
        lock().lock();
        if (c.unlocked) {
            ASSERT_TRUE(await(lock().unlock("2468")).isOk());
        }
        EXPECT_EQ(chats.usShown(), c.shown) << c.what;
        EXPECT_EQ(home.usActive(), c.active) << c.what;
        // An active space leaves only carol's chat in the list; an inactive one leaves all three.
        EXPECT_EQ(ids(), c.active ? QStringList{"si_alice_carol"} : QStringList({"sg_g1", "si_alice_bob", "si_alice_carol"}))
            << c.what;
        EXPECT_EQ(ui::pickers::usPrivateChatHook()(bobChat), c.isPrivate) << c.what;
        // The notifier is asked by conversation id and peer. A group passes no peer here and is
        // matched through the circle.
        EXPECT_EQ(notifier.isPrivate("si_alice_bob", QString("bob")), c.isPrivate) << c.what;
        EXPECT_EQ(notifier.isPrivate("sg_g1", std::nullopt), c.isPrivate) << c.what;
        // The peer is bob, but the id is a group's, so the couple must not make it private.
        EXPECT_FALSE(notifier.isPrivate("sg_bob", QString("bob"))) << c.what << ": a group is no pair chat";
        EXPECT_FALSE(notifier.isPrivate("si_alice_carol", QString("carol"))) << c.what;
    }
    // With the lock closed, 5 unread give the bare mark with a count of 0, so the number is not
    // given away; open, the count 5 is shown. Nothing unread gives neither.
    const struct {
        qint64 unread;
        bool unlocked;
        ui::us::UsBadge want;
    } badges[] = {{0, false, {}}, {5, false, {true, 0}}, {5, true, {false, 5}}};
    lockServer.state = {{"on", true}, {"hidden", false}, {"autoLock", 60}};
    await(lock().load("alice"));
    for (const auto& b : badges) {
        lock().lock();
        if (b.unlocked) await(lock().unlock("2468"));
        EXPECT_EQ(ui::us::usBadgeOf(b.unread, lock()), b.want) << b.unread;
    }
}

// In hidden mode the chat search box is the way in, so all that is typed there passes through this
// hook. The test counts server calls to show that ordinary searches do not use up tries.
TEST_F(UsSpaceTest, HiddenSpaceOpensOnlyFromItsPinInTheSearchBox) {
    wiredAlice();
    turnOn("2468", true);
    // Taken after turnOn(), whose load is itself a counted call.
    const int calls = lockServer.calls;
    // None of these has the form of a PIN: letters, too short, too long, and a space in the
    // middle, which is not stripped.
    for (const char* text : {"hello", "12", "1234567", "12 34"}) {
        EXPECT_FALSE(await(ui::chats::hooks().usSearchEntry(text))) << text;
    }
    EXPECT_EQ(lockServer.calls, calls) << "text that is no PIN is never sent";
    EXPECT_FALSE(await(ui::chats::hooks().usSearchEntry("1111")));
    // A well-formed but wrong PIN costs exactly one call and leaves the lock closed.
    EXPECT_EQ(lockServer.calls, calls + 1);
    EXPECT_TRUE(lock().locked());
    // Spaces around the PIN are removed first, unlike the one inside "12 34".
    EXPECT_TRUE(await(ui::chats::hooks().usSearchEntry(" 2468 ")));
    EXPECT_FALSE(lock().locked());
    EXPECT_TRUE(lock().isPrivate()) << "hidden mode stays private while open";
}

// Follows one tab from its open list to the unlock view and back, typing a short, a wrong and the
// right PIN into the same view.
TEST_F(UsSpaceTest, TabShowsPairsAndGroupsOrTheUnlockView) {
    wiredAlice();
    ui::Navigator nav;
    auto* tab = new ui::us::UsTab(*space);
    nav.push(tab);
    showSized(&nav, 420, 640);
    // With no lock set the list shows at once: the pairs section with bob's row and the invite
    // row, a row without text, then the circle's section with its group name, its chat and the add
    // row.
    EXPECT_EQ(tab->list()->rowTexts(),
              QStringList({i18n::t("pairs.section"), "couple", i18n::t("pairs.invite"), QString(),
                           i18n::t("pairs.closeSection"), "Trail", "Hikers", i18n::t("us.add")}));
    grabPng(&nav, shotsDir() + "/us_tab_open.png");

    turnOn();
    lock().lock();
    ASSERT_TRUE(tab->unlockView());
    EXPECT_EQ(tab->currentWidget(), tab->unlockView());
    // The right PIN takes the view away, so it is held by a QPointer, which turns null when the
    // widget is deleted; a plain pointer would dangle in the wait below.
    QPointer<ui::us::UsUnlock> unlock = tab->unlockView();
    const int calls = lockServer.calls;
    struct Step {
        const char* typed;
        QString error;
        bool open;
    } steps[] = {
        {"123", i18n::t("us.lock.new"), false},
        {"1111", i18n::t("us.lock.wrong"), false},
        {"2468", QString(), true},
    };
    for (const Step& s : steps) {
        unlock->field()->setText(s.typed);
        need<QPushButton>(unlock.data(), "us-unlock")->click();
        // Done when the view is no longer busy or no longer there, because the successful step may
        // delete it before busy is read.
        ASSERT_TRUE(waitUntil([&] { return !unlock || !unlock->busy(); }));
        processEvents();
        if (!s.open) {
            // After a refused PIN the view must still exist, or its message could not be read.
            ASSERT_TRUE(unlock);
            EXPECT_EQ(unlock->errorText(), s.error) << s.typed;
            if (s.typed == std::string("1111")) {
                grabPng(&nav, shotsDir() + "/us_tab_unlock_wrong.png");
                // Leaving the Us tab and coming back: the wrong try is forgotten.
                unlock->hide();
                unlock->show();
                EXPECT_TRUE(unlock->errorText().isEmpty()) << "the message stays after leaving";
                EXPECT_TRUE(unlock->field()->text().isEmpty());
            }
        }
        EXPECT_EQ(lock().locked(), !s.open) << s.typed;
    }
    // Three steps but two calls: "1111" and "2468" reach the server, while "123" is refused by the
    // view itself.
    EXPECT_EQ(lockServer.calls, calls + 2) << "three digits are never sent";
    EXPECT_EQ(tab->currentWidget(), tab->list());
}

// Invitation buttons are as wide as their text needs, and a tap answers the
// button drawn under it: nothing between or beside them.
TEST_F(UsSpaceTest, TheProfilesPairRowFollowsThePairsStore) {
    // Makes the profile's pair row for four people in different relations to alice and checks
    // which form each one takes.
    wiredAlice();
    // Replaces the whole pairs answer, so bob has to be repeated; leaving him out would end the
    // couple at the next load.
    replies["alice"]["/biz/pairs"] = {{"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", "2024-01-01"}}}},
                                      {"incoming", {{{"from", "dave"}, {"kind", "bestie"}}}}};
    await(stores->pairs().load());
    const auto& pairRow = ui::profile::profileHooks().pairRow;
    ASSERT_TRUE(pairRow) << "the app sets the profile's pair row";
    auto nav = std::make_unique<ui::Navigator>();
    auto* page = new ui::Page("Profile");
    nav->push(page);
    // The last argument tells whether the person can be invited. It decides between carol, who
    // gets an invite button, and erin, whose row stays hidden; bob and dave show what the store
    // already knows of them.
    QWidget* bob = pairRow("bob", "Bob", true);
    QWidget* dave = pairRow("dave", "Dave", true);
    QWidget* carol = pairRow("carol", "Carol", true);
    QWidget* stranger = pairRow("erin", "Erin", false);
    for (QWidget* w : {bob, dave, carol, stranger}) page->bodyLayout()->addWidget(w);
    showSized(nav.get(), 420, 640);
    drain();
    EXPECT_NE(find(bob, "pairRow"), nullptr) << "the pair with bob";
    EXPECT_NE(find(dave, "pairAccept"), nullptr) << "dave's invitation";
    EXPECT_NE(find(carol, "pairInvite"), nullptr) << "an eligible friend";
    EXPECT_FALSE(stranger->isVisible()) << "nothing for someone who cannot be invited";

    ASSERT_TRUE(click(dave, "pairAccept"));
    // Accepting must send exactly one request from dave's row.
    ASSERT_TRUE(waitUntil([&] { return hitCount("POST /biz/pairs/accept") == 1; }));
}

// The couple heart after a profile's name, made by the app's wiring: shown
// for the user's couple only, following the pairs store; and a pair row asks
// the store afresh as its profile opens.
TEST_F(UsSpaceTest, TheProfilesCoupleHeartFollowsThePairsStore) {
    // Keeps the same two marks on the page while the pairs change under them, so they can be right
    // only by following the store.
    wiredAlice();
    const auto& nameMark = ui::profile::profileHooks().nameMark;
    ASSERT_TRUE(nameMark) << "the app sets the mark after a profile's name";
    auto nav = std::make_unique<ui::Navigator>();
    auto* page = new ui::Page("Profile");
    nav->push(page);
    QWidget* bob = nameMark("bob");
    QWidget* carol = nameMark("carol");
    for (QWidget* w : {bob, carol}) page->bodyLayout()->addWidget(w);
    showSized(nav.get(), 420, 640);
    drain();
    EXPECT_TRUE(bob->isVisible()) << "bob is alice's couple";
    EXPECT_EQ(bob->objectName(), "profileCoupleHeart");
    EXPECT_FALSE(carol->isVisible());

    // The kind matters as well as the peer: bob as family shows no heart. The last row moves the
    // couple to carol, so one mark must appear while the other stays hidden.
    const struct {
        const char* what;
        Json pairs;
        bool bob, carol;
    } cases[] = {
        {"the couple ended", Json::array(), false, false},
        {"a family pair is no couple", {{{"peer", "bob"}, {"kind", "family"}, {"since", "2024-01-01"}}}, false, false},
        {"a couple with carol", {{{"peer", "carol"}, {"kind", "couple"}, {"since", "2025-02-02"}}}, false, true},
    };
    for (const auto& c : cases) {
        replies["alice"]["/biz/pairs"] = {{"pairs", c.pairs}};
        await(stores->pairs().load());
        drain();
        EXPECT_EQ(bob->isVisible(), c.bob) << c.what;
        EXPECT_EQ(carol->isVisible(), c.carol) << c.what;
    }

    // Counted before the row is made, since making it is what starts the load. The check asks for
    // more loads, not for exactly one.
    const int loads = hitCount("GET /biz/pairs");
    QWidget* row = ui::profile::profileHooks().pairRow("carol", "Carol", true);
    page->bodyLayout()->addWidget(row);
    EXPECT_TRUE(waitUntil([&] { return hitCount("GET /biz/pairs") > loads; })) << "a fresh load as the profile opens";
}

// Taps the list at computed positions just inside and outside the drawn buttons, so a tap area
// that differs from the drawing fails. It ends by destroying the page and the space while a
// request is under way.
TEST_F(UsSpaceTest, InvitationButtonsFitTheirTextAndAnswerWhereTheyAreDrawn) {
    wiredAlice();
    replies["alice"]["/biz/pairs"] = {{"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", "2024-01-01"}}}},
                                      {"incoming", {{{"from", "dave"}, {"kind", "bestie"}}}},
                                      {"outgoing", {{{"to", "carol"}, {"kind", "family"}}}}};
    await(stores->pairs().load());
    // dave has no chat with alice: his tile is named from his IM record, not by his id.
    ui::us::peer_info::forgetForTests();
    // The seed call answers with an empty string on success, so any error text fails here and not
    // as a puzzling timeout later.
    ASSERT_EQ(stub().seed({{"users", {{{"userID", "dave"}, {"nickname", "Dave"}, {"faceURL", ""}}}}}), "");
    auto nav = std::make_unique<ui::Navigator>();
    auto* tab = new ui::us::UsTab(*space);
    nav->push(tab);
    showSized(nav.get(), 420, 640);
    ui::us::UsList* list = tab->list();
    EXPECT_TRUE(waitUntil([&] {
        const auto dave = ui::us::peer_info::now(space->im(), "dave");
        return dave && dave->name == "Dave";
    })) << "the invitation tile looks its sender up";
    EXPECT_EQ(ui::us::peer_info::now(space->im(), "bob")->name, "Bob") << "a chat's name comes at once";
    // Finds the invitation's row by its peer, because rows move when sections change; -1 means
    // there is none and is checked before the first tap.
    auto rowOf = [&](const QString& peer) {
        const auto& rows = list->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == ui::us::UsList::Kind::invite && rows[i].id == peer) return int(i);
        return -1;
    };
    ASSERT_GE(rowOf("carol"), 0);
    ASSERT_GE(rowOf("dave"), 0);
    grabPng(nav.get(), shotsDir() + "/us_tab_invitations.png");

    const QFontMetrics fm = list->viewport()->fontMetrics();
    // These two lines repeat the list's own layout: the buttons end 16 pixels before the last
    // column, and each is its text plus 24 wide but at least 64. A text of 60 gives 84, one of 30
    // gives 64. If the drawing changes, they must change with it.
    const int right = list->viewport()->width() - 1 - 16;
    auto widthOf = [&](const char* key) { return std::max(64, fm.horizontalAdvance(i18n::t(key)) + 24); };

    // Beside the withdraw button nothing happens; on its first letters it asks.
    const int withdraw = widthOf("pairs.cancel");
    // If the text fitted into 64 pixels, a list with fixed-width buttons would pass too and the
    // positions below would prove nothing.
    ASSERT_GT(withdraw, 64) << "the text is wider than the smallest button";
    // Twelve pixels left of the button's left edge, so no question may open; the next tap is four
    // pixels inside the same edge.
    list->tap(rowOf("carol"), right - withdraw - 12);
    processEvents();
    EXPECT_EQ(find(nav.get(), "confirmOk"), nullptr);
    list->tap(rowOf("carol"), right - withdraw + 4);
    ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "confirmOk") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "confirmOk"));
    ASSERT_TRUE(waitUntil([&] { return hitCount("POST /biz/pairs/cancel") == 1; }));

    // Decline is the right-hand button; the gap before it answers nothing.
    const int decline = widthOf("pairs.decline");
    // Three pixels left of the decline button lies in the gap before it; neither answer may be
    // sent from there.
    list->tap(rowOf("dave"), right - decline - 3);
    processEvents();
    EXPECT_EQ(hitCount("POST /biz/pairs/decline") + hitCount("POST /biz/pairs/accept"), 0);
    // Starts the request but does not wait for it, so the page and the space go while it is still
    // open.
    list->tap(rowOf("dave"), right - decline + 4);
    // The account ends before the answer comes: the call must not touch what is gone.
    nav.reset();
    space.reset();
    ASSERT_TRUE(waitUntil([&] { return hitCount("POST /biz/pairs/decline") == 1; }));
    // Lets the answer come back to the coroutine after its page and space are gone; touching
    // either would be a use after free, which is what this step is there to bring out.
    drain();
    EXPECT_EQ(hitCount("POST /biz/pairs/accept"), 0);
}

// Shows the settings without a lock, then with one, and switches hidden mode on through the page
// itself.
TEST_F(UsSpaceTest, SettingsBlockFollowsTheLock) {
    wiredAlice();
    ui::Navigator nav;
    auto* page = new ui::us::UsSettingsPage(*space);
    nav.push(page);
    showSized(&nav, 420, 720);
    auto* hide = need<QAbstractButton>(page, "us-hide");
    EXPECT_FALSE(hide->isEnabled()) << "hidden mode needs a PIN";
    EXPECT_FALSE(find<QWidget>(page, "us-lock-off"));
    grabPng(&nav, shotsDir() + "/us_settings_off.png");

    turnOn();
    // The page makes its controls anew when the lock changes. Flushing removes the old ones, so
    // the button has to be looked up again; the earlier pointer may no longer be used.
    flushDeletes();
    hide = need<QAbstractButton>(page, "us-hide");
    EXPECT_TRUE(hide->isEnabled());
    hide->click();
    // The click only sends the change; the lock reports hidden after the answer has come, and the
    // new controls are read after that.
    ASSERT_TRUE(waitUntil([&] { return lock().hidden(); }));
    flushDeletes();
    EXPECT_TRUE(need<QAbstractButton>(page, "us-hide")->isChecked()) << "shown once the server answered";
    EXPECT_TRUE(find<QWidget>(page, "us-lock-off"));
    grabPng(&nav, shotsDir() + "/us_settings_on.png");
}

// Keeps one pair page open while the pairs answer changes, counting how often its timeline is
// made, until the pair is gone and the page leaves.
TEST_F(UsSpaceTest, PairPageFollowsThePairAndLeavesOnceItEnds) {
    wiredAlice();
    // Taken from the app's clock and not from the system's, so that it is the same day the page
    // counts from.
    const QString today = couple::formatDay(couple::localDay(Clock::I().now()));
    replies["alice"]["/biz/pairs"] = {
        {"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", today.toStdString()}, {"peerPublic", true}}}}};
    await(stores->pairs().load());
    ui::Navigator nav;
    // A page underneath, so there is something to go back to and the final depth of 1 means that
    // only the pair page left.
    nav.push(new QWidget);
    auto* page = new ui::us::PairPage(*space, "bob");
    nav.push(page);
    showSized(&nav, 420, 720);
    // A pair that began today is on day 1, not day 0.
    EXPECT_EQ(need<QLabel>(page, "pair-days")->text(), i18n::t("couple.daysBig", {{"n", "1"}})) << "the first day counts";
    EXPECT_EQ(need<QLabel>(page, "pair-public-sub")->text(), i18n::t("pairs.publicOnPeer"));
    // The answer carries only the peer's consent, peerPublic; that must show in the text beside
    // the switch without turning the user's own switch on.
    EXPECT_FALSE(need<QAbstractButton>(page, "pair-public")->isChecked()) << "the switch shows the user's own consent";
    EXPECT_TRUE(need(page, "pair-faces")->isVisible()) << "both faces with the heart between them";
    EXPECT_EQ(page->peerName(), "Bob");
    grabPng(&nav, shotsDir() + "/us_pair_page.png");

    // Store reloads that change nothing the timeline shows keep its section
    // (it reloaded its timeline each time); a new start date makes it anew.
    const int made = page->timelinesMade();
    await(stores->pairs().load());
    await(stores->pairs().load());
    processEvents();
    EXPECT_EQ(page->timelinesMade(), made);
    replies["alice"]["/biz/pairs"] = {
        {"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", "2024-02-14"}, {"peerPublic", true}}}}};
    await(stores->pairs().load());
    processEvents();
    EXPECT_EQ(page->timelinesMade(), made + 1);

    // The peer ends the pair elsewhere: the next store changes close the page once.
    replies["alice"]["/biz/pairs"] = {{"pairs", Json::array()}};
    await(stores->pairs().load());
    // A second change with the pair still gone would make a careless page ask to be closed twice.
    await(stores->pairs().load());
    processEvents();
    EXPECT_EQ(nav.depth(), 1);
}

// A peer's name for a view: the IM core's friend remark, else the public
// nickname, else the id itself; looked up again when the peer changes, and an
// answer for the earlier peer or after the view went changes nothing.
TEST_F(UsSpaceTest, PeerNameLooksThePeerUpAndDropsStaleAnswers) {
    // Records each call of the build callback, so the test sees not only the final name but also
    // any needless or stale rebuild on the way.
    wiredAlice();
    // Looked-up people are cached across views; the cache is emptied so that a look-up really has
    // to happen.
    ui::us::peer_info::forgetForTests();
    // Erin is both a user and a friend with a remark, so the order of choice shows: "Sis" must win
    // over "Erin". Dave has only his nickname.
    ASSERT_EQ(stub().seed({{"users", {{{"userID", "dave"}, {"nickname", "Dave"}, {"faceURL", "https://cdn.test/d.png"}},
                                      {{"userID", "erin"}, {"nickname", "Erin"}, {"faceURL", ""}}}},
                           {"friends", {{{"friendUserID", "erin"}, {"userID", "erin"}, {"nickname", "Erin"}, {"remark", "Sis"}}}}}),
              "");
    QWidget view;
    QStringList built;
    auto* who = new ui::us::PeerName(space->im(), "dave", [&](const QString& name, const QString&) { built << name; }, &view);
    EXPECT_EQ(who->name(), "dave") << "the id until the look-up answers";
    // The peer changes before the first answer: only the new peer's answer applies.
    who->setPeer("erin");
    ASSERT_TRUE(waitUntil([&] { return built.contains("Sis"); }));
    settle();
    // Changing the peer builds at once with the new id, then again with the answer. Dave's name
    // never appears, though his look-up was started first.
    EXPECT_EQ(built, QStringList({"erin", "Sis"})) << "dave's answer came for a peer no longer shown";
    EXPECT_EQ(who->face(), "");

    struct Case {
        QString peer, name, face;
    };
    // One row for each source of a name: nickname, friend remark, and the plain id for zed, whom
    // the core does not know.
    for (const Case& c : {Case{"dave", "Dave", "https://cdn.test/d.png"}, Case{"erin", "Sis", ""}, Case{"zed", "zed", ""}}) {
        SCOPED_TRACE(c.peer.toStdString());
        ui::us::peer_info::forgetForTests();
        built.clear();
        auto* each = new ui::us::PeerName(space->im(), c.peer, [&](const QString& name, const QString&) { built << name; }, &view);
        settle();
        EXPECT_EQ(each->name(), c.name);
        EXPECT_EQ(each->face(), c.face);
        // Zed's name does not change, so no build is expected for him; the other two are built
        // exactly once.
        EXPECT_EQ(built, c.name != c.peer ? QStringList{c.name} : QStringList()) << "built again for an answer, never for none";
    }

    // The view goes while a look-up is under way: nothing is built.
    ui::us::peer_info::forgetForTests();
    built.clear();
    auto* gone = new QWidget;
    new ui::us::PeerName(space->im(), "dave", [&](const QString& name, const QString&) { built << name; }, gone);
    // The view owns the PeerName as its Qt parent, so this deletes both before the answer can
    // arrive.
    delete gone;
    settle();
    EXPECT_TRUE(built.isEmpty());
}

// The pair page names a peer without a chat once the IM core answers, and its
// timeline is made anew for that name only once; a peer the core does not
// know stays "the other one".
TEST_F(UsSpaceTest, PairPageNamesAPeerWithoutAChatFromTheImCore) {
    // Opens the page for two peers who have no chat with alice: one the core can name and one it
    // cannot.
    wiredAlice();
    ui::us::peer_info::forgetForTests();
    ASSERT_EQ(stub().seed({{"users", {{{"userID", "dave"}, {"nickname", "Dave"}, {"faceURL", ""}}}}}), "");
    replies["alice"]["/biz/pairs"] = {{"pairs", {{{"peer", "dave"}, {"kind", "bestie"}, {"since", "2024-03-01"}},
                                                 {{"peer", "zed"}, {"kind", "family"}, {"since", "2024-03-01"}}}}};
    await(stores->pairs().load());
    // The light round comes first and has to look dave up, so the timeline is made twice. The dark
    // round finds him in the cache and makes it once. Swapping the rounds, or emptying the cache
    // between them, would change the expected counts.
    for (const bool dark : {false, true}) {
        ui::themes().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Runs the theme's colour change to its end, so the picture is not taken halfway through.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ui::Navigator nav;
        nav.push(new QWidget);
        auto* page = new ui::us::PairPage(*space, "dave");
        nav.push(page);
        showSized(&nav, 420, 720);
        ASSERT_TRUE(waitUntil([&] { return page->peerName() == "Dave"; }));
        // The name may show before all work has ended; settling lets an unwanted third timeline
        // appear before the count is checked.
        settle();
        EXPECT_EQ(page->timelinesMade(), dark ? 1 : 2) << "made for the unknown name, then once for the looked-up one";
        await(stores->pairs().load());
        processEvents();
        EXPECT_EQ(page->timelinesMade(), dark ? 1 : 2) << "a reload that changes nothing keeps it";
        grabPng(&nav, shotsDir() + QString("/us_pair_page_named_%1.png").arg(dark ? "dark" : "light"));
    }
    // The theme is shared by the process, so it is put back for whatever runs next.
    ui::themes().setMode(ui::ThemeMode::Light);
    clock.clock.advance(ui::ThemeController::kAnimationMs);

    ui::Navigator nav;
    nav.push(new QWidget);
    auto* page = new ui::us::PairPage(*space, "zed");
    nav.push(page);
    showSized(&nav, 420, 720);
    settle();
    EXPECT_EQ(page->peerName(), i18n::t("im.serviceText.other"));
    // No name was found, so nothing changed after the first timeline and there is no reason for a
    // second.
    EXPECT_EQ(page->timelinesMade(), 1);
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

// Finds a chat in the session's current list and returns a copy of it; an unknown id gives a
// default-made conversation, not an error.
imsdk::ImConversation conversationOf(Im& im, const std::string& id) {
    for (const auto& c : im.conversations.get())
        if (c.conversationID() == id) return c;
    return {};
}

// A clicked notice of a Us chat while the lock is closed opens the PIN view
// (nothing at all in hidden mode), never the chat; other chats open as ever.
TEST_F(UsSpaceTest, ANoticeClickOpensTheLocksWayInNotTheChat) {
    // Opens conversations through the app's shell, as a clicked notice does, and records whether a
    // chat was opened or the PIN view asked for.
    Im& im = wiredAlice();
    app::AppShell shell(im);
    // Plain labels take the place of the sign-in and home pages, which this test does not look at.
    app::RootView root(
        im, [](std::optional<QString>, QWidget*) -> QWidget* { return new QLabel("signIn"); },
        [](QWidget*) -> QWidget* { return new QLabel("home"); });
    shell.setRoot(&root);
    app::wireUsShell(*space, shell);
    QStringList opened;
    // Replaces the last step, so the ids that would have been opened are noted and no real chat
    // page is built.
    shell.openChat = [&](ui::Navigator*, const imsdk::ImConversation& c) {
        opened << QString::fromStdString(c.conversationID());
    };
    auto& requests = ui::HomeServices::I().usOpenRequests;
    // The last two columns are the outcome, and no row has both. Hidden and locked gives neither:
    // even a request for the PIN would reveal that the space exists.
    const struct {
        const char* what;
        bool hidden, unlocked;
        const char* chat;
        bool opens, asksPin;
    } cases[] = {
        {"locked: the pair chat", false, false, "si_alice_bob", false, true},
        {"locked: a circle group", false, false, "sg_g1", false, true},
        {"locked: a chat outside the space", false, false, "si_alice_carol", true, false},
        {"open: the pair chat", false, true, "si_alice_bob", true, false},
        {"hidden and locked: no sign of the space", true, false, "si_alice_bob", false, false},
        {"hidden and open", true, true, "sg_g1", true, false},
    };
    for (const auto& c : cases) {
        turnOn("2468", c.hidden);
        // Closes what an earlier row may have opened; the row then opens it again if it needs to.
        lock().lock();
        if (c.unlocked) {
            ASSERT_TRUE(await(lock().unlock("2468")).isOk());
        }
        opened.clear();
        // The request counter only has to grow by one or stay, so it is read anew for each row and
        // not reset.
        const int asked = requests.get();
        await(shell.openConversation(c.chat));
        EXPECT_EQ(opened, c.opens ? QStringList{c.chat} : QStringList{}) << c.what;
        EXPECT_EQ(requests.get(), asked + (c.asksPin ? 1 : 0)) << c.what;
    }
}

// Closing the lock closes every page of the space's chats and pairs: pushed
// over the window (with what was stacked over them) and in the wide pane.
TEST_F(UsSpaceTest, LockingClosesTheSpacesChatsAndPairPagesWhereverTheyShow) {
    // Closes the lock with the space's pages in three places: in the middle of a stack, on top of
    // one, and in the wide layout's side pane. A chat outside the space is used each time to show
    // that only private pages go.
    Im& im = wiredAlice();
    turnOn();
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    const auto bob = conversationOf(im, "si_alice_bob"), carol = conversationOf(im, "si_alice_carol");
    ui::Navigator window;
    window.push(new QLabel("home"));
    showSized(&window, 420, 640);

    // Narrow: a Us chat pushed, a page over it; another chat under it stays.
    window.push(nav::chatPage(carol));
    window.push(nav::chatPage(bob));
    window.push(new QLabel("settings of the chat"));
    lock().lock();
    processEvents();
    ASSERT_EQ(window.depth(), 2);
    EXPECT_EQ(nav::chatOfPage(window.top())->conversationID(), "si_alice_carol");

    // The pair's page too.
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    // Built through the hook the app uses, so it is recognised as a page of the space only if the
    // app's wiring marks it.
    window.push(ui::us::pairPageHook()("bob"));
    ASSERT_EQ(window.depth(), 3);
    lock().lock();
    processEvents();
    EXPECT_EQ(window.depth(), 2);

    // Wide: the pane empties when it shows a Us chat, keeps any other.
    split::wide().set(true);
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    split::pane().set(split::Pane::ofChat(carol));
    lock().lock();
    // The pane's value is an optional; reading it this way relies on carol's chat having been
    // kept.
    EXPECT_EQ(split::pane().get()->chatID(), "si_alice_carol");
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    split::pane().set(split::Pane::ofChat(bob));
    lock().lock();
    EXPECT_FALSE(split::pane().get().has_value());
    // Unlocking again opens nothing by itself; an open space keeps its chat.
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    split::pane().set(split::Pane::ofChat(bob));
    // Any change to the lock's state tells its listeners. This one leaves it open, so the pane
    // must keep the chat: listeners have to look at whether the lock is closed, not merely that it
    // changed.
    await(lock().setAutoLock(300));
    processEvents();
    EXPECT_TRUE(split::pane().get().has_value());
    // Pane and wide flag are shared by the process; left set, they would change how later tests
    // open chats.
    split::pane().set(std::nullopt);
    split::wide().set(false);
}

// The chat-folder picker offers no chat of a locked or hidden space.
TEST_F(UsSpaceTest, TheFolderPickerLeavesOutPrivateUsChats) {
    // Opens the real picker several times and counts its rows as the lock changes. All three
    // seeded chats are offered when the space is open, and only carol's when it is private.
    Im& im = wiredAlice();
    // The folder page finds the session through this shared pointer; it is cleared at the end
    // because the session does not outlive the test.
    ui::chats::setIm(&im);
    ui::Navigator nav;
    auto* host = new QLabel("host");
    nav.push(host);
    showSized(&nav, 420, 640);
    const auto offered = [&] {
        // The task is kept and not awaited yet, since it ends only when the picker closes. The
        // rows are read meanwhile, then cancel closes it and the await below can finish.
        auto picking = ui::chats::folders_page::pickChats(host, "Pick", {});
        processEvents();
        auto* rows = find<ui::PaintedList>(&nav, "pickerRows");
        // -1 marks a picker that never appeared, so that it cannot be taken for an empty one.
        const int n = rows ? rows->count() : -1;
        click(&nav, "pickerCancel");
        await(std::move(picking));
        flushDeletes();
        return n;
    };
    EXPECT_EQ(offered(), 3) << "no lock: every chat";
    turnOn();
    lock().lock();
    EXPECT_EQ(offered(), 1) << "locked: only the chat outside the space";
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    EXPECT_EQ(offered(), 3) << "open";
    turnOn("2468", true);
    // Unlocked on purpose: the count stays at 1 because hidden mode keeps the space private, not
    // because the lock is closed.
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    EXPECT_EQ(offered(), 1) << "hidden mode, even while open";
    ui::chats::setIm(nullptr);
}

}  // namespace
}  // namespace fenk::test
