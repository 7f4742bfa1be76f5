/*
 * Connects a UsSpace to the home window, chat list, pickers, notifier, settings, profiles and chat
 * screen. wireUsSpace stores closures that hold a pointer to the space and query its lock and
 * stores when called, so the space must outlive them. A change of the lock's state or of its
 * unlocked flag refreshes home and runs closeUsPages, which acts only while the lock is on and
 * closed. wireUsShell is called on its own because it needs the AppShell.
 */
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
#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/navigator.h"
#include "ui/profile/profile_hooks.h"
#include "ui/us/pair_flows.h"
#include "ui/chat/couple/couple_hooks.h"
#include "ui/chat/couple/milestone_chip.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::app {
namespace {

// The profile's pair row: the pair with this user, an invitation either way,
// or an invite (when eligible); rebuilt whenever the pairs store changes.
class ProfilePairRow : public QWidget {
public:
    // The space is kept by reference and must outlive the row, whose click handlers pass it on to
    // the pair flows.
    ProfilePairRow(ui::us::UsSpace& space, QString userID, QString name, bool eligible)
        : space_(space), userID_(std::move(userID)), name_(std::move(name)), eligible_(eligible) {
        setObjectName("profilePairRow");
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
        // Connected before the load is spawned, so a change the load brings redraws the row. Until
        // then the first rebuild() shows what the store already holds, without waiting for the
        // network.
        connect(&space_.stores().pairs(), &pairs::Pairs::changed, this, [this] { rebuild(); });
        rebuild();
        // Fresh for the profile just opened.
        im_async::spawn(space_.stores().pairs().load());
    }

private:
    void rebuild() {
        // takeAt() hands over the layout item but not its widget, so each is freed separately.
        // deleteLater() keeps a button alive until control is back in the event loop, which
        // matters when the store changes while that button's click is still being handled.
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        const api::PairsStatus& s = space_.stores().pairs().status();
        using ui::groups::GroupRow;
        // The order of the branches decides what shows. An existing pair comes first, then an
        // incoming invitation, both whatever eligible_ says; the outgoing invitation and the
        // invite row are reached only when it is true. For example, an eligible user with no pair
        // who has invited this person gets the cancel row, not a second invite.
        if (const api::Pair* pair = s.of(userID_)) {
            auto* row = new GroupRow({.name = "pairRow",
                                      .title = pairs::pairEmoji(pair->kind) + "  " + pairs::pairKindName(pair->kind) +
                                               " · " + couple::daysText(*pair, QDateTime::currentDateTime()),
                                      .subtitle = couple::pendingText(*pair).value_or(QString()),
                                      .glyph = ui::Glyph::chevron});
            // The page is built only after a navigator is found, since without one nothing would
            // take ownership of it. pairPageHook() is filled in by wireUsSpace; while it is empty
            // the click does nothing.
            connect(row, &QAbstractButton::clicked, this, [this] {
                auto* nav = ui::Navigator::of(this);
                QWidget* page = nav && ui::us::pairPageHook() ? ui::us::pairPageHook()(userID_) : nullptr;
                if (page) nav->push(page);
            });
            column_->addWidget(row);
        } else if (const api::PairInvite* in = s.incomingFrom(userID_)) {
            // Copied because the pointer leads into the store's status, which may have changed by
            // the time a button is clicked. Both handlers capture this copy, so they answer the
            // invitation the text described.
            const api::PairInvite invite = *in;
            auto* box = new QWidget;
            box->setObjectName("pairIncoming");
            auto* col = new QVBoxLayout(box);
            col->setContentsMargins(16, 10, 16, 10);
            auto* text = new QLabel(pairs::pairEmoji(invite.kind) + "  " +
                                    i18n::t("pairs.incoming", {{"name", name_}, {"kind", pairs::pairKindName(invite.kind)}}));
            text->setWordWrap(true);
            col->addWidget(text);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(10);
            auto* accept = new QPushButton(i18n::t("pairs.accept"));
            accept->setObjectName("pairAccept");
            auto* decline = new QPushButton(i18n::t("pairs.decline"));
            decline->setObjectName("pairDecline");
            decline->setProperty("variant", "plain");
            connect(accept, &QPushButton::clicked, this, [this, invite] {
                ui::launch(this, ui::us::answerPairInvite(this, space_, invite, true));
            });
            connect(decline, &QPushButton::clicked, this, [this, invite] {
                ui::launch(this, ui::us::answerPairInvite(this, space_, invite, false));
            });
            buttons->addWidget(accept);
            buttons->addWidget(decline);
            buttons->addStretch(1);
            col->addLayout(buttons);
            column_->addWidget(box);
        } else if (!eligible_) {
            // Nothing to offer.
        } else if (const api::PairInvite* out = s.outgoingTo(userID_)) {
            auto* row = new GroupRow({.name = "pairOutgoing",
                                      .title = pairs::pairEmoji(out->kind) + "  " + i18n::t("pairs.outgoing"),
                                      .trailing = i18n::t("pairs.cancel")});
            connect(row, &QAbstractButton::clicked, this, [this] {
                ui::launch(this, ui::us::cancelPairInvite(this, space_, userID_));
            });
            column_->addWidget(row);
        } else {
            auto* row = new GroupRow({.name = "pairInvite", .title = i18n::t("pairs.invite"), .glyph = ui::Glyph::heart});
            connect(row, &QAbstractButton::clicked, this, [this] {
                ui::launch(this, ui::us::invitePair(this, space_, userID_, name_));
            });
            column_->addWidget(row);
        }
        setVisible(column_->count() > 0);
    }

    ui::us::UsSpace& space_;
    QString userID_, name_;
    bool eligible_;
    QVBoxLayout* column_;
};

// The couple heart after a profile's name: shown while the user and the
// profile's person are a couple, following the pairs store.
class ProfileCoupleHeart : public ui::chat::couple::HeartMark {
public:
    ProfileCoupleHeart(ui::us::UsSpace& space, QString userID) : HeartMark(20), userID_(std::move(userID)) {
        setObjectName("profileCoupleHeart");
        setToolTip(i18n::t("couple.heart"));
        // The store is also the sender of the signal, so the connection ends with it and the
        // captured pointer is not used afterwards.
        pairs::Pairs* store = &space.stores().pairs();
        connect(store, &pairs::Pairs::changed, this, [this, store] { follow(*store); });
        follow(*store);
    }

private:
    void follow(const pairs::Pairs& store) { setVisible(store.isCouple(userID_)); }

    QString userID_;
};

// The number has no meaning here: raising it, say from 4 to 5, gives watchers a value that differs
// from the last one.
void touchHome(Observable<int>& tick) {
    tick.set(tick.get() + 1);
}

// A page of the space: a pair's page, or a chat of its members.
bool usPage(ui::us::UsSpace& space, const QWidget* page) {
    if (!page) return false;
    // A pair page counts whoever its peer is. Any other page counts only when a chat can be read
    // from it and that chat is among the space's members.
    if (qobject_cast<const ui::us::PairPage*>(page)) return true;
    const auto chat = nav::chatOfPage(page);
    return chat && ui::us::usMembers(space).has(*chat);
}

// Pops the navigator down to below its first page of the space (its first
// page stays: it is the window's or the pane's own).
void popUsPages(ui::us::UsSpace& space, ui::Navigator* nav) {
    // Looks for the lowest page of the space above the first and removes it with everything on
    // top, whether or not those pages belong to the space. With five pages and a Us chat at index
    // 2, pops go on until the depth is 2, leaving pages 0 and 1.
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
    // Copied by value into each closure: they are called long after this function returns, so they
    // rely on the space itself still being there.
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
        // Does nothing while signed out; otherwise the load is spawned and the caller does not
        // wait for it.
        if (s->im().signedIn()) im_async::spawn(ui::us::loadCircle(*s));
    };
    home.usTab = [s](QWidget* parent) -> QWidget* { return new ui::us::UsTab(*s, parent); };
    home.usAddButton = [s](QWidget* parent) -> QWidget* { return ui::us::usAddButton(*s, parent); };
    // The tab bar, the badges and the chat list follow the lock.
    s->lock().state.watch(s, [s](const us::UsLockState&) {
        touchHome(ui::HomeServices::I().changed);
        closeUsPages(*s);
    });
    // The new value is ignored because closeUsPages asks the lock itself: an unlock only refreshes
    // home, while a lock closing also removes the space's pages.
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
    // Callers need not check the lock first: with it off or open, every page stays.
    if (!space.lock().state.get().on || !space.lock().locked()) return;
    if (const auto& pane = split::pane().get()) {
        const QString chat = pane->chatID();
        // A pane with a chat ID is judged by its chat, and counts as foreign when the chat itself
        // is not set. A pane without one is judged by its page, so a pair page there is caught by
        // usPage(). The answer is settled before set() empties the pane, which is not read after
        // that.
        const bool mine = !chat.isEmpty() ? (pane->chat && ui::us::usMembers(space).has(*pane->chat))
                                          : usPage(space, pane->page);
        if (mine) {
            split::pane().set(std::nullopt);
        } else if (auto* nested = split::paneNavigator()) {
            // The pane's own content is not of the space, but pages of the space may have been
            // pushed over it; only those and what lies above them go.
            popUsPages(space, nested);
        }
    }
    // Every window's navigators: the home window's, a detached one's.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren() searches below the window and leaves out the window itself, so a
        // top-level widget that is a navigator has to be added by hand.
        QList<ui::Navigator*> navs = top->findChildren<ui::Navigator*>();
        if (auto* self = qobject_cast<ui::Navigator*>(top)) navs.prepend(self);
        for (ui::Navigator* nav : navs) popUsPages(space, nav);
    }
}

void wireUsShell(ui::us::UsSpace& space, AppShell& shell) {
    ui::us::UsSpace* s = &space;
    shell.keepsChatLocked = [s](const imsdk::ImConversation& chat) {
        fenk::us::UsLock& lock = s->lock();
        // False lets the chat open as usual: the lock is off or open, or the chat is not one of
        // the space's. Past this test the answer is true in both modes, and only the opening of
        // the tab differs.
        if (!lock.state.get().on || !lock.locked() || !ui::us::usMembers(*s).has(chat)) return false;
        // Hidden mode shows no sign of the space; otherwise its tab asks the PIN.
        if (!lock.hidden()) ui::us::openUsTab();
        return true;
    };
}

void wireChatCouple(ui::us::UsSpace& space) {
    ui::us::UsSpace* s = &space;
    auto& hooks = ui::chat::couple::coupleHooks();
    // This hook and the next lend out the address of a store the space holds; callers must not
    // delete it or keep it beyond the space.
    hooks.pairs = [s] { return &s->stores().pairs(); };
    hooks.streaks = [s] { return &s->stores().streaks(); };
    hooks.answer = [s](QWidget* context, api::PairInvite invite, bool accept) {
        return ui::us::answerPairInvite(context, *s, std::move(invite), accept);
    };
    // Made without a parent, so whoever calls the hook has to take ownership of the page.
    hooks.pairPage = [s](const QString& peer) -> QWidget* { return new ui::us::PairPage(*s, peer); };
}

void wireUsSpace(ui::us::UsSpace& space, Notifier& notifier) {
    wireHomeEntries(space);
    wireChatCouple(space);
    wireChatList(space);
    ui::us::UsSpace* s = &space;
    // Only IDs are at hand for a notice, and the peer may be missing, so this goes through the ID
    // test rather than the whole-conversation test the pickers use.
    notifier.isPrivate = [s](const QString& conversationID, const std::optional<QString>& peer) {
        return ui::us::usPrivateChatID(*s, conversationID, peer);
    };
    ui::settings::SettingsPages::I().usSettings = [s]() -> QWidget* { return new ui::us::UsSettingsPage(*s); };
    // The pair row on a profile opens its page through this hook.
    ui::us::pairPageHook() = [s](const QString& peer) -> QWidget* { return new ui::us::PairPage(*s, peer); };
    // A mark is returned for every profile, couple or not: it follows the pairs store and shows or
    // hides itself, so the profile need not ask again when a pair begins or ends.
    ui::profile::profileHooks().nameMark = [s](const QString& userID) -> QWidget* {
        return new ProfileCoupleHeart(*s, userID);
    };
    ui::profile::profileHooks().pairRow = [s](const QString& userID, const QString& name, bool eligible) -> QWidget* {
        return new ProfilePairRow(*s, userID, name, eligible);
    };
    // The history asks the PIN itself while the space is private; it never unlocks the space.
    ui::us::pairHistoryHook() = [s](QWidget* context) { ui::launch(context, ui::us::openPairHistory(context, *s)); };
}

}  // namespace fenk::app
