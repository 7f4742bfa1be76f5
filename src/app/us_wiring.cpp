#include "app/us_wiring.h"

#include "app/app_shell.h"
#include "ui/kit/overlay.h"
#include "ui/kit/modal.h"
#include "ui/nav/chat_of_page.h"
#include "ui/nav/split.h"

#include <QApplication>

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

// A page of the space: a pair's page, or a chat of its members.
bool usPage(ui::us::UsSpace& space, const QWidget* page) {
    if (!page) return false;
    if (qobject_cast<const ui::us::PairPage*>(page)) return true;
    const auto chat = nav::chatOfPage(page);
    return chat && ui::us::usMembers(space).has(*chat);
}

// Pops the navigator down to below its first page of the space (its first
// page stays: it is the window's or the pane's own).
void popUsPages(ui::us::UsSpace& space, ui::Navigator* nav) {
    for (int i = 1; i < nav->depth(); ++i) {
        if (!usPage(space, nav->pageAt(i))) continue;
        // Dialogs over the pages go first: a message menu can quote a text.
        if (auto* overlay = nav->overlay())
            for (QWidget* entry : overlay->entries(ui::Overlay::Layer::Modal))
                if (auto* modal = qobject_cast<ui::ModalRoute*>(entry)) modal->dismiss();
        while (nav->depth() > i) nav->pop();
        return;
    }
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
    s->lock().state.watch(s, [s](const us::UsLockState&) {
        touchHome(ui::HomeServices::I().changed);
        closeUsPages(*s);
    });
    s->lock().unlocked.watch(s, [s](const bool&) {
        touchHome(ui::HomeServices::I().changed);
        closeUsPages(*s);
    });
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

void closeUsPages(ui::us::UsSpace& space) {
    if (!space.lock().state.get().on || !space.lock().locked()) return;
    if (const auto& pane = split::pane().get()) {
        const QString chat = pane->chatID();
        const bool mine = !chat.isEmpty() ? (pane->chat && ui::us::usMembers(space).has(*pane->chat))
                                          : usPage(space, pane->page);
        if (mine) {
            split::pane().set(std::nullopt);
        } else if (auto* nested = split::paneNavigator()) {
            popUsPages(space, nested);
        }
    }
    // Every window's navigators: the home window's, a detached one's.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<ui::Navigator*> navs = top->findChildren<ui::Navigator*>();
        if (auto* self = qobject_cast<ui::Navigator*>(top)) navs.prepend(self);
        for (ui::Navigator* nav : navs) popUsPages(space, nav);
    }
}

void wireUsShell(ui::us::UsSpace& space, AppShell& shell) {
    ui::us::UsSpace* s = &space;
    shell.keepsChatLocked = [s](const imsdk::ImConversation& chat) {
        fenk::us::UsLock& lock = s->lock();
        if (!lock.state.get().on || !lock.locked() || !ui::us::usMembers(*s).has(chat)) return false;
        // Hidden mode shows no sign of the space; otherwise its tab asks the PIN.
        if (!lock.hidden()) ui::us::openUsTab();
        return true;
    };
}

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
