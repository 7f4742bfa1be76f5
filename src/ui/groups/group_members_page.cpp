/*
 * Shows a group's members, with search and member actions. The pager holds the loaded members and
 * the query, source_ supplies the calls, and refreshRows() copies the pager's members into the
 * list view. more() adds the next page, while search() and reset() first restart the pager and
 * then call more(). Admin titles load separately and are filled in when they arrive.
 */
#include "ui/groups/group_members_page.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/clock.h"
#include "im/pipeline/group_admins.h"
#include "services/i18n.h"
#include "ui/groups/group_rules.h"
#include "ui/groups/member_actions.h"
#include "ui/groups/member_list_view.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::groups {

using i18n::t;

QLineEdit* memberSearchField(QWidget* owner) {
    auto* field = new QLineEdit(owner);
    field->setObjectName("search");
    field->setPlaceholderText(t("app.groups.groupMembersPage.search"));
    field->addAction(glyphIcon(Glyph::search, TgX::tg(owner).textMuted, 18), QLineEdit::LeadingPosition);
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(36);
    return field;
}

// The pager's callback runs long after construction, so it uses the members source_ and groupID_;
// the parameters of the same names have been moved from by then.
GroupMembersPage::GroupMembersPage(QString groupID, int myRole, AdminsSource source, QWidget* parent)
    : Page(t("app.groups.groupMembersPage.title"), "bg", parent),
      groupID_(std::move(groupID)),
      myRole_(myRole),
      source_(std::move(source)),
      pager_([this](QString query, int offset) { return source_.members(groupID_, query, offset); }) {
    setObjectName("groupMembersPage");
    searchField_ = memberSearchField(this);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(12, 8, 12, 8);
    top->addWidget(searchField_);
    bodyLayout()->addLayout(top);
    list_ = new MemberListView;
    bodyLayout()->addWidget(list_, 1);
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { search(searchField_->text()); });
    connect(list_, &MemberListView::nearEnd, this, [this] { launch(this, more()); });
    connect(list_, &MemberListView::activated, this, [this](int row) {
        // The member is found by user ID and not by using the row number as an index into the
        // pager.
        for (const auto& m : pager_.members())
            if (QString::fromStdString(m.userID()) == list_->row(row).userID) {
                launch(this, memberActions(this, groupID_, m, myRole_, [this]() { return reset(); }, source_));
                return;
            }
    });
    launch(this, more());
    // The page is passed as a parameter, not captured: a coroutine's frame keeps its parameters,
    // but the temporary lambda and its captures are gone after the first suspension. Errors are
    // swallowed, as the list also works without titles.
    launch(this, [](GroupMembersPage* page) -> QCoro::Task<> {
        Alive alive(page);
        try {
            auto loading = page->source_.admins(page->groupID_);
            co_await std::move(loading);
        } catch (...) {
        }
        if (alive) page->refreshRows();  // titles arrived
    }(this));
}

QCoro::Task<> GroupMembersPage::more() {
    auto loading = pager_.more(this);
    const bool changed = co_await std::move(loading);
    if (changed) refreshRows();
}

void GroupMembersPage::search(const QString& text) {
    pager_.reset(text.trimmed());
    // Refreshes before the new page is requested, so the list follows the restarted pager during
    // the wait.
    refreshRows();
    launch(this, more());
}

// Starts the list again with the same query. The viewer's role is read again first, since the
// action just taken may have changed it, and later action sheets depend on it.
QCoro::Task<> GroupMembersPage::reset() {
    Alive alive(this);
    pager_.reset(pager_.query());
    refreshRows();
    const QString me = source_.me ? source_.me() : QString();
    try {
        auto reading = source_.info(groupID_, {me});
        const Members mine = co_await std::move(reading);
        if (!alive) co_return;
        // No record for the viewer means role 0, not a member. A failed read below ends the same
        // way, so an outdated higher role isn't kept; the members are loaded in either case.
        myRole_ = mine.empty() ? 0 : mine.front().roleLevel();
    } catch (...) {
        if (!alive) co_return;
        myRole_ = 0;
    }
    auto loading = more();
    co_await std::move(loading);
}

void GroupMembersPage::refreshRows() {
    // Read once, so all rows are judged against the same moment.
    const qint64 now = Clock::I().nowMs();
    std::vector<MemberListView::Row> rows;
    rows.reserve(pager_.members().size());
    for (const auto& m : pager_.members()) {
        const QString id = QString::fromStdString(m.userID());
        // A missing role level stays absent instead of becoming a number, so roleLabel() can tell
        // the two apart.
        const std::optional<qint64> role =
            m.json().contains("roleLevel") ? std::optional(m.integer("roleLevel")) : std::nullopt;
        rows.push_back({id, m.nickname().empty() ? id : QString::fromStdString(m.nickname()),
                        QString::fromStdString(m.faceURL()), roleLabel(role, GroupAdmins::I().title(groupID_, id)),
                        group_rules::isMuted(m.integer("muteEndTime"), now)});
    }
    list_->setRows(std::move(rows), {});
}

}  // namespace fenk::ui::groups

#include "moc_group_members_page.cpp"
