#include "app/us_wiring.h"

#include "im/pipeline/notifier.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "services/tab_prefs.h"
#include "ui/chats/chats_env.h"
#include "ui/home/home_services.h"
#include "ui/pickers/pickers.h"
#include "ui/settings/settings_pages.h"
#include "ui/kit/lifetime.h"
#include "ui/us/pair_history_page.h"
#include "ui/us/pair_page.h"
#include "ui/us/us_actions.h"
#include "ui/us/us_settings_page.h"
#include "ui/us/us_state.h"
#include "ui/us/us_tab.h"

namespace fenk::app {
namespace {

void touchHome(Observable<int>& tick) {
    tick.set(tick.get() + 1);
}

void wireHomeEntries(ui::us::UsSpace& space) {
    ui::us::UsSpace* s = &space;
    auto& home = ui::HomeServices::I();
    home.usHiddenMode = [s] { return s->lock().hidden(); };
    home.usLockOn = [s] { return s->lock().state.get().on; };
    home.usLocked = [s] { return s->lock().locked(); };
    home.usActive = [s] { return ui::us::usActive(*s); };
    home.usEntered = [s] { s->lock().entered(); };
    home.usLeft = [s] { s->lock().left(); };
    home.usBackground = [s] { s->lock().background(); };
    home.usLockNow = [s] { s->lock().lock(); };
    home.loadCircle = [s] {
        if (s->im().signedIn()) im_async::spawn(ui::us::loadCircle(*s));
    };
    home.usTab = [s](QWidget* parent) -> QWidget* { return new ui::us::UsTab(*s, parent); };
    home.usAddButton = [s](QWidget* parent) -> QWidget* { return ui::us::usAddButton(*s, parent); };
    // The tab bar, the badges and the chat list follow the lock.
    s->lock().state.watch(s, [](const us::UsLockState&) { touchHome(ui::HomeServices::I().changed); });
    s->lock().unlocked.watch(s, [](const bool&) { touchHome(ui::HomeServices::I().changed); });
    // Hiding the Us tab in the tab bar brings its chats back to the chat list.
    TabPrefs::layout().watch(s, [](const TabLayout&) { touchHome(ui::HomeServices::I().changed); });
}

void wireChatList(ui::us::UsSpace& space) {
    ui::us::UsSpace* s = &space;
    auto& hooks = ui::chats::hooks();
    hooks.usShown = [s] { return ui::us::usShown(*s); };
    hooks.moveToUs = [s](QWidget* context, QString conversationID) {
        return ui::us::moveToUs(context, *s, std::move(conversationID));
    };
    // The chat list clears its search and asks for the Us tab on true.
    hooks.usSearchEntry = [s](QString text) { return us::usSearchEntry(s->lock(), std::move(text)); };
    ui::pickers::usPrivateChatHook() = [s](const imsdk::ImConversation& c) { return ui::us::usPrivateChat(*s, c); };
}

}  // namespace

void wireUsSpace(ui::us::UsSpace& space, Notifier& notifier) {
    wireHomeEntries(space);
    wireChatList(space);
    ui::us::UsSpace* s = &space;
    notifier.isPrivate = [s](const QString& conversationID, const std::optional<QString>& peer) {
        return ui::us::usPrivateChatID(*s, conversationID, peer);
    };
    ui::settings::SettingsPages::I().usSettings = [s]() -> QWidget* { return new ui::us::UsSettingsPage(*s); };
    ui::us::pairPageHook() = [s](const QString& peer) -> QWidget* { return new ui::us::PairPage(*s, peer); };
    // The history asks the PIN itself while the space is private; it never unlocks the space.
    ui::us::pairHistoryHook() = [s](QWidget* context) { ui::launch(context, ui::us::openPairHistory(context, *s)); };
}

}  // namespace fenk::app
