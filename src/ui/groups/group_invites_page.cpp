/*
 * Shows the pending group invitations and carries out the answers to them. load() fetches the list
 * into invites_, and rebuild() turns invites_, busy_ and failed_ into list items, so a change to
 * that state needs a rebuild() to become visible. A button press runs through answer(), which
 * marks the invitation busy, and handle(), which sends the answer and loads again. Busy marks are
 * kept by invitation ID rather than row, so they still fit after a reload changes the order.
 */
#include "ui/groups/group_invites_page.h"

#include "api/biz_api.h"
#include "engine/app_lifecycle.h"
#include "engine/clock.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/person_list.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/widgets/common.h"

#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace fenk::ui::groups {

using contacts::PersonItem;
using i18n::t;

namespace group_invites {

// Both times are converted to local time before their dates are compared, so "today" is the
// viewer's calendar day and not the last 24 hours. At 10:00 on 5 March, an invitation from 23:50
// the evening before shows month 3, day 4 and 23:50, not the bare clock time.
QString when(const QDateTime& createdAt, const QDateTime& now) {
    const QDateTime local = createdAt.toLocalTime();
    const QString hm = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == now.toLocalTime().date()) return hm;
    return t("groupInvites.dateTime", {{"m", local.date().month()}, {"d", local.date().day()}, {"hm", hm}});
}

}  // namespace group_invites

namespace {
// The row's two buttons: decline first, then the filled agree.
constexpr int kDeclineButton = 0;
}  // namespace

GroupInvitesPage::GroupInvitesPage(QWidget* parent) : ListPage(t("groupInvites.title"), parent) {
    setObjectName("groupInvitesPage");
    // The index follows the order in which rebuild() adds the buttons: 0 declines, 1 agrees.
    // Changing that order means changing kDeclineButton too.
    connect(list(), &contacts::PersonList::buttonClicked, this,
            [this](int row, int index) { answer(row, index != kDeclineButton); });
    list()->viewport()->installEventFilter(this);
    // The observer is held outside the page, so it captures a guarded pointer that turns null when
    // the page is destroyed.
    QPointer<GroupInvitesPage> self(this);
    lifecycleObserver_ = AppLifecycle::I().addObserver([self](AppLifecycleState state) {
        if (self && state == AppLifecycleState::Resumed) launch(self, self->load());
    });
    // Shows the loading state at once, as loaded_ is still false; load() rebuilds again when the
    // answer is in.
    rebuild();
    launch(this, load());
}

GroupInvitesPage::~GroupInvitesPage() {
    AppLifecycle::I().removeObserver(lifecycleObserver_);
}

bool GroupInvitesPage::eventFilter(QObject* watched, QEvent* event) {
    // Desktop pull-to-refresh: scrolling up while already at the top.
    if (watched == list()->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QScrollBar* bar = list()->verticalScrollBar();
        // A positive delta is scrolling up. The loading_ check keeps a burst of wheel steps from
        // starting a load for each step.
        if (wheel->angleDelta().y() > 0 && bar->value() == bar->minimum() && !loading_) launch(this, load());
    }
    return ListPage::eventFilter(watched, event);
}

QCoro::Task<> GroupInvitesPage::load() {
    Alive alive(this);
    loading_ = true;
    Im& im = chats::im();
    try {
        auto asking = im.biz().groupInvites();
        QList<api::GroupInvite> invites = co_await std::move(asking);
        // Set before the alive check because the count belongs to Im and not to this page: it must
        // be right even if the page was closed meanwhile.
        im.groupInvites.set(int(invites.size()));
        if (!alive) co_return;
        invites_ = std::move(invites);
        failed_ = false;
    } catch (...) {
        if (!alive) co_return;
        // A list already shown stays, and nothing is said.
        failed_ = invites_.isEmpty();
    }
    // Reached after success and failure alike. loaded_ is set in both cases, otherwise a failed
    // first load would leave the loading state up and hide the error note.
    loading_ = false;
    loaded_ = true;
    rebuild();
}

void GroupInvitesPage::rebuild() {
    showLoading(!loaded_);
    std::vector<PersonItem> items;
    const QDateTime now = Clock::I().now();
    const QString decline = t("groupInvites.decline"), agree = t("groupInvites.agree");
    // The extra five are the four gaps and the note of the empty state.
    items.reserve(size_t(invites_.size()) + 5);
    for (const api::GroupInvite& i : invites_) {
        PersonItem it;
        it.id = i.groupID;
        it.title = i.text();
        it.titleLines = 3;
        it.avatarName = i.groupName.isEmpty() ? i.groupID : i.groupName;
        if (i.createdAt) it.subtitle = group_invites::when(*i.createdAt, now);
        it.buttons = {{decline, false}, {agree, true}};
        // The item's ID is the group, but the busy mark belongs to the invitation, so two
        // invitations into one group are marked separately.
        it.busy = busy_.contains(i.id);
        items.push_back(std::move(it));
    }
    if (items.empty() && loaded_) {
        items.push_back({.kind = PersonItem::section, .id = "gap"});
        items.push_back({.kind = PersonItem::section, .id = "gap"});
        items.push_back({.kind = PersonItem::section, .id = "gap"});
        items.push_back({.kind = PersonItem::section, .id = "gap"});  // 4 x 36 + 12: the 160 px gap
        items.push_back({.kind = PersonItem::note,
                         .id = "center",
                         .title = t(failed_ ? "app.groups.groupInvitesPage.loadFailedPull" : "groupInvites.empty")});
    }
    list()->setItems(std::move(items));
}

void GroupInvitesPage::answer(int row, bool accept) {
    // Rows match invites_ by index. The gap and note items of an empty list fall out here, since
    // any row is past a size of 0.
    if (row < 0 || row >= invites_.size()) return;
    // A copy, because load() replaces invites_ while the answer is on its way.
    const api::GroupInvite invite = invites_[row];
    if (busy_.contains(invite.id)) return;
    busy_.insert(invite.id);
    rebuild();
    launch(this, handle(invite, accept));
}

QCoro::Task<> GroupInvitesPage::handle(api::GroupInvite invite, bool accept) {
    Alive alive(this);
    Im& im = chats::im();
    try {
        if (accept) {
            auto accepting = im.biz().acceptGroupInvite(invite.id);
            const QString joined = co_await std::move(accepting);
            // The list is loaded before the chat opens, so the page behind it is already up to
            // date.
            auto reloading = load();
            co_await std::move(reloading);
            if (!alive) co_return;
            const QString groupID = joined.isEmpty() ? invite.groupID : joined;
            common::toast(this, t("groupInvites.joined",
                                  {{"name", invite.groupName.isEmpty() ? joined : invite.groupName}}));
            // This path returns without reaching the clean-up at the end, so it clears the busy
            // mark itself.
            busy_.remove(invite.id);
            rebuild();
            auto opening = nav::openChat(this, {}, groupID);
            co_await std::move(opening);
            co_return;
        }
        auto declining = im.biz().declineGroupInvite(invite.id);
        co_await std::move(declining);
        if (alive) common::toast(this, t("groupInvites.declined"));
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    // Declines and errors both end here. The busy mark stays until the new list is in, so the old
    // row can't be answered twice. After an error the invitation can then be pressed again.
    auto reloading = load();
    co_await std::move(reloading);
    if (!alive) co_return;
    busy_.remove(invite.id);
    rebuild();
}

}  // namespace fenk::ui::groups

#include "moc_group_invites_page.cpp"
