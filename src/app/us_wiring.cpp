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
#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/navigator.h"
#include "ui/profile/profile_hooks.h"
#include "ui/us/pair_flows.h"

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
    ProfilePairRow(ui::us::UsSpace& space, QString userID, QString name, bool eligible)
        : space_(space), userID_(std::move(userID)), name_(std::move(name)), eligible_(eligible) {
        setObjectName("profilePairRow");
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
        connect(&space_.stores().pairs(), &pairs::Pairs::changed, this, [this] { rebuild(); });
        rebuild();
        // Fresh for the profile just opened.
        im_async::spawn(space_.stores().pairs().load());
    }

private:
    void rebuild() {
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        const api::PairsStatus& s = space_.stores().pairs().status();
        using ui::groups::GroupRow;
        if (const api::Pair* pair = s.of(userID_)) {
            auto* row = new GroupRow({.name = "pairRow",
                                      .title = pairs::pairEmoji(pair->kind) + "  " + pairs::pairKindName(pair->kind) +
                                               " · " + couple::daysText(*pair, QDateTime::currentDateTime()),
                                      .subtitle = couple::pendingText(*pair).value_or(QString()),
                                      .glyph = ui::Glyph::chevron});
            connect(row, &QAbstractButton::clicked, this, [this] {
                auto* nav = ui::Navigator::of(this);
                QWidget* page = nav && ui::us::pairPageHook() ? ui::us::pairPageHook()(userID_) : nullptr;
                if (page) nav->push(page);
            });
            column_->addWidget(row);
        } else if (const api::PairInvite* in = s.incomingFrom(userID_)) {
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
    ui::profile::profileHooks().pairRow = [s](const QString& userID, const QString& name, bool eligible) -> QWidget* {
        return new ProfilePairRow(*s, userID, name, eligible);
    };
    // The history asks the PIN itself while the space is private; it never unlocks the space.
    ui::us::pairHistoryHook() = [s](QWidget* context) { ui::launch(context, ui::us::openPairHistory(context, *s)); };
}

}  // namespace fenk::app
