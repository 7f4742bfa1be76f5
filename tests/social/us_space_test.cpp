// The Us space over a real IM session, wired as the app wires it: the lock's
// state table (auto-lock timing, background, account switch), what the chat
// list, pickers and notifier are told, the hidden space's search entry, the
// Us tab's rows and unlock view, and the settings block.
#include "social_fixture.h"

#include "app/us_wiring.h"
#include "im/pipeline/notifier.h"
#include "services/tab_prefs.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/pickers/pickers.h"
#include "im/couple/couple.h"
#include "ui/us/pair_page.h"
#include "ui/us/us_lock_page.h"
#include "ui/us/us_settings_page.h"
#include "ui/us/us_state.h"
#include "ui/us/us_tab.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace fenk::test {
namespace {

using us::PinResult;
using us::UsLockState;

// The lock's back end in memory: one PIN, five tries, every call counted.
struct LockBackEnd {
    Json state = {{"on", false}, {"hidden", false}, {"autoLock", 60}};
    QString pin;
    int tries = 5;
    int calls = 0;

    us::UsLockApi api() {
        us::UsLockApi a;
        // Copies: a coroutine's co_return may move from what it names.
        a.get = [this]() -> QCoro::Task<Json> {
            ++calls;
            Json copy = state;
            co_return copy;
        };
        a.verify = [this](QString given) -> QCoro::Task<PinResult> {
            ++calls;
            if (tries == 0) co_return PinResult{PinResult::Kind::wait, std::nullopt, 30};
            if (given == pin) co_return PinResult::ok();
            co_return PinResult::wrong(--tries);
        };
        a.set = [this](QString next, std::optional<QString>) -> QCoro::Task<us::PinReply> {
            ++calls;
            pin = next;
            state["on"] = true;
            Json copy = state;
            co_return us::PinReply{PinResult::ok(), copy};
        };
        a.off = [this](QString) -> QCoro::Task<us::PinReply> { co_return us::PinReply{PinResult::wrong(), std::nullopt}; };
        a.update = [this](std::optional<int> autoLock, std::optional<bool> hidden) -> QCoro::Task<Json> {
            ++calls;
            if (autoLock) state["autoLock"] = *autoLock;
            if (hidden) state["hidden"] = *hidden;
            Json copy = state;
            co_return copy;
        };
        a.reset = [](QString, QString) -> QCoro::Task<us::PinReply> { co_return us::PinReply{PinResult::wrong(), std::nullopt}; };
        return a;
    }
};

class UsSpaceTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        savedPickers_ = ui::pickers::usPrivateChatHook();
        auto& home = ui::HomeServices::I();
        savedHome_ = {home.usHiddenMode, home.usLockOn,     home.usLocked,  home.usActive, home.usEntered,
                      home.usLeft,       home.usBackground, home.usLockNow, home.usTab,    home.usAddButton};
    }
    void TearDown() override {
        space.reset();
        ui::pickers::usPrivateChatHook() = savedPickers_;
        ui::HomeServices& home = ui::HomeServices::I();
        std::tie(home.usHiddenMode, home.usLockOn, home.usLocked, home.usActive, home.usEntered, home.usLeft,
                 home.usBackground, home.usLockNow, home.usTab, home.usAddButton) = savedHome_;
        TabPrefs::layout().set(TabLayout{});
        SocialTest::TearDown();
    }
    // alice with bob as her couple and the group g1 in her circle.
    Im& wiredAlice() {
        auto& a = replies["alice"];
        a["/biz/pairs"] = {{"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", "2024-01-01"}}}}};
        a["/biz/circle"] = {{"groups", {{{"id", "main"}, {"name", "Trail"}, {"chats", {"sg_g1"}}}}}};
        Im& i = wired({account("alice"), account("dave")});
        stub().seed({{"conversations",
                      {{{"conversationID", "si_alice_bob"}, {"conversationType", 1}, {"userID", "bob"},
                        {"showName", "Bob"}, {"unreadCount", 2}},
                       {{"conversationID", "sg_g1"}, {"conversationType", 3}, {"groupID", "g1"},
                        {"showName", "Hikers"}, {"unreadCount", 3}},
                       {{"conversationID", "si_alice_carol"}, {"conversationType", 1}, {"userID", "carol"},
                        {"showName", "Carol"}, {"unreadCount", 4}}}}});
        await(i.refreshConversations());
        space = std::make_unique<ui::us::UsSpace>(i, *stores, std::make_unique<us::UsLock>(lockServer.api(), prefs));
        app::wireUsSpace(*space, notifier);
        await(ui::us::loadCircle(*space));
        EXPECT_TRUE(waitUntil([&] {
            return stores->circle().contains("sg_g1") && stores->pairs().isCouple("bob") && i.conversations.get().size() == 3;
        }));
        return i;
    }
    us::UsLock& lock() { return space->lock(); }
    void turnOn(const QString& pin = "2468", bool hidden = false) {
        lockServer.pin = pin;
        lockServer.state = {{"on", true}, {"hidden", hidden}, {"autoLock", 60}};
        await(lock().load("alice"));
    }

    LockBackEnd lockServer;
    Notifier notifier{NotifierPorts{}};
    std::unique_ptr<ui::us::UsSpace> space;

private:
    ui::pickers::ChatFilter savedPickers_;
    std::tuple<std::function<bool()>, std::function<bool()>, std::function<bool()>, std::function<bool()>,
               std::function<void()>, std::function<void()>, std::function<void()>, std::function<void()>,
               std::function<QWidget*(QWidget*)>, std::function<QWidget*(QWidget*)>>
        savedHome_;
};

TEST(UsLockReading, StateAndRefusalsReadLeniently) {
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
    };
    for (const Refusal& r : refusals) {
        const PinResult got = us::pinResultOf(r.status, Json::parse(r.data), "down");
        EXPECT_EQ(got.kind, r.kind) << r.status << r.data;
        EXPECT_EQ(got.left, r.left) << r.status << r.data;
        EXPECT_EQ(got.wait, r.wait) << r.status << r.data;
    }
    for (const char* pin : {"1234", "123456"}) EXPECT_TRUE(us::validUsPin(pin)) << pin;
    for (const char* pin : {"123", "1234567", "12a4", " 1234", "１２３４"}) EXPECT_FALSE(us::validUsPin(pin)) << pin;
}

TEST_F(UsSpaceTest, AutoLockTimingBackgroundAndAccountSwitch) {
    Im& im = wiredAlice();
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
        ASSERT_TRUE(await(lock().unlock("2468")).isOk());
        ui::HomeServices::I().usLeft();
        if (c.background) ui::HomeServices::I().usBackground();
        clock.clock.advance(c.awayMs);
        ui::HomeServices::I().usEntered();
        EXPECT_EQ(lock().locked(), c.locked) << c.what;
        lock().lock();
    }
    ASSERT_TRUE(await(lock().unlock("2468")).isOk());
    ui::HomeServices::I().usEntered();  // no time recorded: nothing happens
    EXPECT_FALSE(lock().locked());

    // The next account starts from its own cached state, locked.
    prefs.setString("usLock.dave", R"({"on": true, "hidden": true, "autoLock": 0})");
    lockServer.state = {{"on", true}, {"hidden", true}, {"autoLock", 0}};
    ASSERT_TRUE(await(im.switchAccount("dave")));
    await(ui::us::loadCircle(*space));
    EXPECT_EQ(lock().owner(), QString("dave"));
    EXPECT_TRUE(lock().locked());
    EXPECT_TRUE(lock().hidden());
    EXPECT_FALSE(prefs.getString("usLock.alice").contains("2468"));
}

TEST_F(UsSpaceTest, WhatTheChatListPickersAndNotifierAreTold) {
    wiredAlice();
    auto& home = ui::HomeServices::I();
    auto& chats = ui::chats::hooks();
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
        lock().lock();
        if (c.unlocked) {
            ASSERT_TRUE(await(lock().unlock("2468")).isOk());
        }
        EXPECT_EQ(chats.usShown(), c.shown) << c.what;
        EXPECT_EQ(home.usActive(), c.active) << c.what;
        EXPECT_EQ(ids(), c.active ? QStringList{"si_alice_carol"} : QStringList({"sg_g1", "si_alice_bob", "si_alice_carol"}))
            << c.what;
        EXPECT_EQ(ui::pickers::usPrivateChatHook()(bobChat), c.isPrivate) << c.what;
        EXPECT_EQ(notifier.isPrivate("si_alice_bob", QString("bob")), c.isPrivate) << c.what;
        EXPECT_EQ(notifier.isPrivate("sg_g1", std::nullopt), c.isPrivate) << c.what;
        EXPECT_FALSE(notifier.isPrivate("sg_bob", QString("bob"))) << c.what << ": a group is no pair chat";
        EXPECT_FALSE(notifier.isPrivate("si_alice_carol", QString("carol"))) << c.what;
    }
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

TEST_F(UsSpaceTest, HiddenSpaceOpensOnlyFromItsPinInTheSearchBox) {
    wiredAlice();
    turnOn("2468", true);
    const int calls = lockServer.calls;
    for (const char* text : {"hello", "12", "1234567", "12 34"}) {
        EXPECT_FALSE(await(ui::chats::hooks().usSearchEntry(text))) << text;
    }
    EXPECT_EQ(lockServer.calls, calls) << "text that is no PIN is never sent";
    EXPECT_FALSE(await(ui::chats::hooks().usSearchEntry("1111")));
    EXPECT_EQ(lockServer.calls, calls + 1);
    EXPECT_TRUE(lock().locked());
    EXPECT_TRUE(await(ui::chats::hooks().usSearchEntry(" 2468 ")));
    EXPECT_FALSE(lock().locked());
    EXPECT_TRUE(lock().isPrivate()) << "hidden mode stays private while open";
}

TEST_F(UsSpaceTest, TabShowsPairsAndGroupsOrTheUnlockView) {
    wiredAlice();
    ui::Navigator nav;
    auto* tab = new ui::us::UsTab(*space);
    nav.push(tab);
    showSized(&nav, 420, 640);
    EXPECT_EQ(tab->list()->rowTexts(),
              QStringList({i18n::t("pairs.section"), "couple", i18n::t("pairs.invite"), QString(),
                           i18n::t("pairs.closeSection"), "Trail", "Hikers", i18n::t("us.add")}));
    grabPng(&nav, shotsDir() + "/us_tab_open.png");

    turnOn();
    lock().lock();
    ASSERT_TRUE(tab->unlockView());
    EXPECT_EQ(tab->currentWidget(), tab->unlockView());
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
        ASSERT_TRUE(waitUntil([&] { return !unlock || !unlock->busy(); }));
        processEvents();
        if (!s.open) {
            ASSERT_TRUE(unlock);
            EXPECT_EQ(unlock->errorText(), s.error) << s.typed;
            if (s.typed == std::string("1111")) grabPng(&nav, shotsDir() + "/us_tab_unlock_wrong.png");
        }
        EXPECT_EQ(lock().locked(), !s.open) << s.typed;
    }
    EXPECT_EQ(lockServer.calls, calls + 2) << "three digits are never sent";
    EXPECT_EQ(tab->currentWidget(), tab->list());
}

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
    flushDeletes();
    hide = need<QAbstractButton>(page, "us-hide");
    EXPECT_TRUE(hide->isEnabled());
    hide->click();
    ASSERT_TRUE(waitUntil([&] { return lock().hidden(); }));
    flushDeletes();
    EXPECT_TRUE(need<QAbstractButton>(page, "us-hide")->isChecked()) << "shown once the server answered";
    EXPECT_TRUE(find<QWidget>(page, "us-lock-off"));
    grabPng(&nav, shotsDir() + "/us_settings_on.png");
}

TEST_F(UsSpaceTest, PairPageFollowsThePairAndLeavesOnceItEnds) {
    wiredAlice();
    const QString today = couple::formatDay(couple::localDay(Clock::I().now()));
    replies["alice"]["/biz/pairs"] = {
        {"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", today.toStdString()}, {"peerPublic", true}}}}};
    await(stores->pairs().load());
    ui::Navigator nav;
    nav.push(new QWidget);
    auto* page = new ui::us::PairPage(*space, "bob");
    nav.push(page);
    showSized(&nav, 420, 720);
    EXPECT_EQ(need<QLabel>(page, "pair-days")->text(), i18n::t("couple.daysBig", {{"n", "1"}})) << "the first day counts";
    EXPECT_EQ(need<QLabel>(page, "pair-public-sub")->text(), i18n::t("pairs.publicOnPeer"));
    EXPECT_FALSE(need<QAbstractButton>(page, "pair-public")->isChecked()) << "the switch shows the user's own consent";
    grabPng(&nav, shotsDir() + "/us_pair_page.png");

    // The peer ends the pair elsewhere: the next store changes close the page once.
    replies["alice"]["/biz/pairs"] = {{"pairs", Json::array()}};
    await(stores->pairs().load());
    await(stores->pairs().load());
    processEvents();
    EXPECT_EQ(nav.depth(), 1);
}

}  // namespace
}  // namespace fenk::test
