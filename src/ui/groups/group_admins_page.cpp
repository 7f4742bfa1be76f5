/*
 * Runs the admin list and the chooser for promoting a member. GroupAdminsPage loads the admins,
 * then their member records, and rebuilds its rows from both; opening a row or adding someone
 * leads into rightsFlow(), which waits for the rights page to close and loads again.
 * PickMemberPage pages through members with a MemberPager and finishes with the one picked, which
 * addFlow() takes on to the rights page.
 */
#include "ui/groups/admin_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/groups/group_members_page.h"
#include "ui/groups/group_rules.h"
#include "ui/groups/group_widgets.h"
#include "ui/groups/member_actions.h"
#include "ui/groups/member_list_view.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/me/me_row.h"
#include "ui/nav/nav.h"
#include "ui/profile/user_profile_page.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::groups {

using i18n::t;

GroupAdminsPage::GroupAdminsPage(QString groupID, int myRole, AdminsSource source, QWidget* parent)
    : Page(t("groupAdmins.title"), "grouped", parent),
      groupID_(std::move(groupID)),
      myRole_(myRole),
      source_(std::move(source)) {
    setObjectName("groupAdminsPage");
    // Gives the page its frame with an empty list before the first answer arrives.
    rebuild();
    launch(this, load());
}

// Worked out from the current admins_ on each call, so the result can change after a load.
AdminRights GroupAdminsPage::mine() const {
    return group_rules::pageRights(myRole_, admins_, source_.me ? source_.me() : QString());
}

// Results are gathered in locals and stored together at the end, so that during the second request
// admins_, infos_ and the rows on screen still match. A failed admin request leads to an empty
// list; failed member records merely cost names and faces.
QCoro::Task<> GroupAdminsPage::load() {
    Alive alive(this);
    QList<GroupAdmin> admins;
    try {
        auto loading = source_.admins(groupID_);
        admins = co_await std::move(loading);
    } catch (...) {
    }
    if (!alive) co_return;
    // The owner leads.
    std::stable_sort(admins.begin(), admins.end(),
                     [](const GroupAdmin& a, const GroupAdmin& b) { return a.roleLevel > b.roleLevel; });
    QHash<QString, imsdk::ImGroupMember> infos;
    // With no admins there is nobody to look up, and the second request is skipped.
    if (!admins.isEmpty()) {
        QStringList ids;
        for (const auto& a : admins) ids << a.userID;
        try {
            auto reading = source_.info(groupID_, ids);
            const Members found = co_await std::move(reading);
            for (const auto& m : found) infos.insert(QString::fromStdString(m.userID()), m);
        } catch (...) {
        }
        if (!alive) co_return;
    }
    admins_ = std::move(admins);
    infos_ = std::move(infos);
    loaded_ = true;
    rebuild();
}

void GroupAdminsPage::rebuild() {
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        // The widget is deleted later, since it may still have events pending; the layout item
        // belongs to the caller after takeAt() and is deleted at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* content = new QWidget;
    content->setObjectName("groupAdminsContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 24);
    col->setSpacing(6);
    const bool canAdd = mine().addAdmins;
    if (canAdd) {
        auto* addRow = new GroupRow({.name = "add", .title = t("groupAdmins.add"), .glyph = Glyph::personAdd,
                                     .tone = RowTone::accent});
        connect(addRow, &QAbstractButton::clicked, this, [this] { add(); });
        col->addWidget(me::meGroup({addRow}));
    }
    col->addWidget(new SectionHeader(t("groupAdmins.listTitle", {{"n", admins_.size()}})));
    QList<QWidget*> rows;
    for (int i = 0; i < admins_.size(); ++i) {
        const GroupAdmin& a = admins_[i];
        const auto info = infos_.constFind(a.userID);
        const QString nick = info != infos_.constEnd() ? QString::fromStdString(info->nickname()) : QString();
        // Admins without a member record or nickname are listed by their user ID.
        const QString name = nick.isEmpty() ? a.userID : nick;
        auto* row = new GroupRow({.name = "admin_" + a.userID,
                                  .title = name,
                                  .trailing = group_rules::staffLabel(a.roleLevel, a.title),
                                  .avatarID = a.userID,
                                  .avatarName = name,
                                  .avatarFace = info != infos_.constEnd() ? QString::fromStdString(info->faceURL())
                                                                          : QString()});
        // The row remembers its position, not the person, which holds because load() rebuilds the
        // rows whenever it replaces admins_.
        connect(row, &QAbstractButton::clicked, this, [this, i] { open(i); });
        rows << row;
    }
    if (!rows.isEmpty()) col->addWidget(me::meGroup(rows));
    col->addWidget(me::meFootnote(t(canAdd ? "groupAdmins.footOwner" : "groupAdmins.foot")));
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
}

void GroupAdminsPage::open(int index) {
    // Callers may pass a position the current list does not have; that does nothing.
    if (index < 0 || index >= admins_.size()) return;
    const GroupAdmin& a = admins_[index];
    const QString me = source_.me ? source_.me() : QString();
    // rightsFlow() takes the ID by value, which matters because its reload replaces admins_ and
    // with it the entry a refers to.
    if (group_rules::mayOpen(myRole_, mine(), a, me))
        launch(this, rightsFlow(a.userID));
    else
        chats::push(this, new profile::UserProfilePage(a.userID));
}

void GroupAdminsPage::add() { launch(this, addFlow()); }

QCoro::Task<> GroupAdminsPage::rightsFlow(QString userID) {
    Alive alive(this);
    // The rights page gets its own copy of the source and loads its data afresh.
    auto pushing = nav::push(this, new AdminRightsPage(groupID_, userID, myRole_, source_));
    co_await std::move(pushing);
    if (!alive) co_return;
    // Reloads however the page was closed, so a saved title, a promotion or a dismissal shows up
    // in the list.
    auto reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> GroupAdminsPage::addFlow() {
    Alive alive(this);
    auto picking = nav::push<imsdk::ImGroupMember>(this, new PickMemberPage(groupID_, source_));
    const std::optional<imsdk::ImGroupMember> picked = co_await std::move(picking);
    // Nothing is picked when the chooser is closed without a choice.
    if (!picked || !alive) co_return;
    // Picking alone promotes nobody: the rights page opens for the member, and the change happens
    // when it is saved there.
    auto opening = rightsFlow(QString::fromStdString(picked->userID()));
    co_await std::move(opening);
}

PickMemberPage::PickMemberPage(QString groupID, AdminsSource source, QWidget* parent)
    : Page(t("groupAdmins.add"), "bg", parent),
      groupID_(std::move(groupID)),
      source_(std::move(source)),
      pager_([this](QString query, int offset) { return source_.members(groupID_, query, offset); },
             // Only members: admins and the owner are promoted already.
             [](const imsdk::ImGroupMember& m) { return m.integer("roleLevel") < group_rules::kAdmin; }) {
    setObjectName("pickMemberPage");
    searchField_ = memberSearchField(this);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(12, 8, 12, 8);
    top->addWidget(searchField_);
    bodyLayout()->addLayout(top);
    list_ = new MemberListView;
    bodyLayout()->addWidget(list_, 1);
    // The search starts on Enter, not with each letter, so typing sends no requests.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { search(searchField_->text()); });
    // The list asks for the next page as the user scrolls towards its end.
    connect(list_, &MemberListView::nearEnd, this, [this] { launch(this, more()); });
    connect(list_, &MemberListView::activated, this, [this](int row) {
        // Row numbers are used as positions in pager_.members(), so refreshRows() must keep one
        // row per member in the same order.
        if (row >= 0 && size_t(row) < pager_.members().size()) finish(pager_.members()[size_t(row)]);
    });
    launch(this, more());
}

QCoro::Task<> PickMemberPage::more() {
    auto loading = pager_.more(this);
    // The rows are redrawn only when the pager reports true.
    if (co_await std::move(loading)) refreshRows();
}

void PickMemberPage::search(const QString& text) {
    // Spaces around the text are dropped, so a blank search becomes an empty query, which the
    // groups' source answers with the plain member list.
    pager_.reset(text.trimmed());
    // Shows the pager's reset state at once, before the first page of the new search arrives.
    refreshRows();
    launch(this, more());
}

void PickMemberPage::refreshRows() {
    std::vector<MemberListView::Row> rows;
    for (const auto& m : pager_.members()) {
        const QString id = QString::fromStdString(m.userID());
        rows.push_back({id, m.nickname().empty() ? id : QString::fromStdString(m.nickname()),
                        QString::fromStdString(m.faceURL()), {}, false});
    }
    // The "none" text waits until the pager is done; earlier, an empty list may just mean that
    // members are still being fetched or that those so far were all admins.
    list_->setRows(std::move(rows), pager_.done() ? t("groupAdmins.none") : QString());
}

}  // namespace fenk::ui::groups
