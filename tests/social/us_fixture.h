/*
 * Extends the social fixture with a Us space whose lock talks to a small in-memory back end. A
 * test calls wiredAlice(), which prepares the replies, boots the session, seeds three chats,
 * builds the space and waits for its stores; turnOn() then changes the lock's server state and
 * loads it. The space refers to the stores and to the lock back end, so TearDown drops it before
 * the base class drops the stores. The app's hooks are process-wide, so they are saved in SetUp
 * and put back afterwards.
 */
#pragma once
// The Us space over a real IM session as the app wires it, with the lock's
// back end in memory (one PIN, five tries, every call counted).
#include "social_fixture.h"
#include "app/us_wiring.h"
#include "im/pipeline/notifier.h"
#include "services/tab_prefs.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/pickers/pickers.h"
#include "ui/profile/profile_hooks.h"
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

using us::PinResult;
using us::UsLockState;

// The lock's back end in memory: one PIN, five tries, every call counted.
struct LockBackEnd {
    Json state = {{"on", false}, {"hidden", false}, {"autoLock", 60}};
    QString pin;
    // Falls by one with each wrong PIN and is not refilled by a right one, so a test with several
    // wrong tries has to budget for them.
    int tries = 5;
    int calls = 0;

    // The functions capture this object's address, so it must stay in place and outlive any lock
    // that was given them.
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
            // With no tries left even the right PIN is answered with a wait of 30, because this
            // comes before the comparison.
            if (tries == 0) co_return PinResult{PinResult::Kind::wait, std::nullopt, 30};
            if (given == pin) co_return PinResult::ok();
            // Counts down before answering: the first wrong PIN reports 4 left, the fifth reports
            // 0.
            co_return PinResult::wrong(--tries);
        };
        // Takes the new PIN without looking at the old one, and leaves hidden and autoLock as they
        // were.
        a.set = [this](QString next, std::optional<QString>) -> QCoro::Task<us::PinReply> {
            ++calls;
            pin = next;
            state["on"] = true;
            Json copy = state;
            co_return us::PinReply{PinResult::ok(), copy};
        };
        // Refuses whatever PIN it is given and changes nothing, so the lock cannot be turned off
        // through this back end.
        a.off = [this](QString) -> QCoro::Task<us::PinReply> { co_return us::PinReply{PinResult::wrong(), std::nullopt}; };
        // An empty optional means the value was not sent and stays as it is.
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
        savedHistory_ = ui::us::pairHistoryHook();
        savedPairPage_ = ui::us::pairPageHook();
        auto& home = ui::HomeServices::I();
        // The order must match the std::tie in TearDown. Several entries share one type, so a swap
        // would compile and put back the wrong hook.
        savedHome_ = {home.usHiddenMode, home.usLockOn,     home.usLocked,  home.usActive, home.usEntered,
                      home.usLeft,       home.usBackground, home.usLockNow, home.usTab,    home.usAddButton};
    }
    void TearDown() override {
        ui::profile::profileHooks().pairRow = nullptr;  // they hold the space
        ui::profile::profileHooks().nameMark = nullptr;
        space.reset();
        ui::pickers::usPrivateChatHook() = savedPickers_;
        ui::us::pairHistoryHook() = savedHistory_;
        ui::us::pairPageHook() = savedPairPage_;
        ui::HomeServices& home = ui::HomeServices::I();
        std::tie(home.usHiddenMode, home.usLockOn, home.usLocked, home.usActive, home.usEntered, home.usLeft,
                 home.usBackground, home.usLockNow, home.usTab, home.usAddButton) = savedHome_;
        // The tab layout is shared by the whole process; a tab hidden by one test would otherwise
        // stay hidden in the next.
        TabPrefs::layout().set(TabLayout{});
        SocialTest::TearDown();
    }
    // alice with bob as her couple and the group g1 in her circle.
    Im& wiredAlice() {
        auto& a = replies["alice"];
        // Set before wired(), whose connecting already loads the pairs.
        a["/biz/pairs"] = {{"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", "2024-01-01"}}}}};
        a["/biz/circle"] = {{"groups", {{{"id", "main"}, {"name", "Trail"}, {"chats", {"sg_g1"}}}}}};
        Im& i = wired({account("alice"), account("dave")});
        // Seeded only now because the core has to be signed in first; the refresh below then
        // brings the chats into the session's list.
        const std::string seeded = stub().seed({{"conversations",
                      {{{"conversationID", "si_alice_bob"}, {"conversationType", 1}, {"userID", "bob"},
                        {"showName", "Bob"}, {"unreadCount", 2}},
                       {{"conversationID", "sg_g1"}, {"conversationType", 3}, {"groupID", "g1"},
                        {"showName", "Hikers"}, {"unreadCount", 3}},
                       {{"conversationID", "si_alice_carol"}, {"conversationType", 1}, {"userID", "carol"},
                        {"showName", "Carol"}, {"unreadCount", 4}}}}});
        EXPECT_EQ(seeded, "");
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
    // Changes the server's side and loads it, but neither opens nor closes the lock; tests that
    // need it closed call lock() themselves.
    void turnOn(const QString& pin = "2468", bool hidden = false) {
        lockServer.pin = pin;
        lockServer.state = {{"on", true}, {"hidden", hidden}, {"autoLock", 60}};
        await(lock().load("alice"));
    }

    // Declared before the space, so it is destroyed after it; the lock inside the space calls into
    // this object.
    LockBackEnd lockServer;
    // A notifier of the test's own with empty ports, so wiring the space to it leaves the shared
    // one alone.
    Notifier notifier{NotifierPorts{}};
    std::unique_ptr<ui::us::UsSpace> space;

private:
    ui::pickers::ChatFilter savedPickers_;
    std::function<void(QWidget*)> savedHistory_;
    std::function<QWidget*(const QString&)> savedPairPage_;
    std::tuple<std::function<bool()>, std::function<bool()>, std::function<bool()>, std::function<bool()>,
               std::function<void()>, std::function<void()>, std::function<void()>, std::function<void()>,
               std::function<QWidget*(QWidget*)>, std::function<QWidget*(QWidget*)>>
        savedHome_;
};

}  // namespace fenk::test
