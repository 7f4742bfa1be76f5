/*
 * Shows one person's admin rights and title, and saves or withdraws them. load() fetches the admin
 * list and the member record, works out what the viewer may change, and hands over to rebuild(),
 * which makes the body anew from the fields. Switches and the title field write back into edited_
 * and title_ without a rebuild, and nothing leaves the page until saveFlow() sends both. Each
 * coroutine checks its Alive guard after waiting, before it touches the page again.
 */
#include "ui/groups/admin_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "im/pipeline/group_admins.h"
#include "services/i18n.h"
#include "ui/groups/group_rules.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/me/me_row.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::groups {

using i18n::t;

namespace {
constexpr int kMaxAdminTitle = 16;
}

AdminRightsPage::AdminRightsPage(QString groupID, QString userID, int myRole, AdminsSource source, QWidget* parent)
    : Page(QString(), "grouped", parent),
      groupID_(std::move(groupID)),
      userID_(std::move(userID)),
      myRole_(myRole),
      source_(std::move(source)) {
    setObjectName("adminRightsPage");
    // A starting value for the time before load() replaces it with the recorded rights or the
    // promotion preset.
    edited_ = admin_rights::adminDefault();
    auto* save = new BarButton(t("common.save"), [this] { this->save(); }, nullptr, TgX::tg(this).accent);
    save->setObjectName("save");
    saveButton_ = save;
    addBarAction(save);
    rebuild();
    launch(this, load());
}

// Role questions are answered from the member record, not from the admin list; without a member
// record the target counts as neither owner nor admin.
bool AdminRightsPage::targetIsOwner() const {
    return member_ && member_->roleLevel() == group_rules::kOwner;
}

bool AdminRightsPage::targetIsAdmin() const {
    return member_ && member_->roleLevel() >= group_rules::kAdmin && !targetIsOwner();
}

// An unknown member is passed on as an absent role and a missing admin record as null, so the rule
// can tell them from real values. A source without a me function gives an empty viewer ID.
bool AdminRightsPage::mayEdit() const {
    const std::optional<qint64> role = member_ ? std::optional<qint64>(member_->roleLevel()) : std::nullopt;
    return group_rules::mayEdit(role, myRole_, mine_, record_ ? &*record_ : nullptr,
                                source_.me ? source_.me() : QString());
}

QString AdminRightsPage::name() const {
    const QString nick = member_ ? QString::fromStdString(member_->nickname()) : QString();
    return nick.isEmpty() ? userID_ : nick;
}

// A failed request does not stop the page: without the admin list there is no record and the
// viewer's rights are worked out from an empty list; without the member record the page shows the
// bare user ID and Save stays disabled.
QCoro::Task<> AdminRightsPage::load() {
    Alive alive(this);
    QList<GroupAdmin> admins;
    try {
        auto loading = source_.admins(groupID_);
        admins = co_await std::move(loading);
    } catch (...) {
    }
    // The page may have been closed during the wait, so this comes before source_, a member, is
    // used again.
    if (!alive) co_return;
    try {
        auto reading = source_.info(groupID_, {userID_});
        const Members found = co_await std::move(reading);
        if (!alive) co_return;
        member_ = found.empty() ? std::nullopt : std::optional(found.front());
    } catch (...) {
        // The failure can also arrive after the page is gone, and the reset below would then write
        // into a destroyed object.
        if (!alive) co_return;
        member_.reset();
    }
    record_.reset();
    for (const auto& a : admins)
        if (a.userID == userID_) record_ = a;
    // This has to precede the preset below, which is derived from the viewer's own rights.
    mine_ = group_rules::pageRights(myRole_, admins, source_.me ? source_.me() : QString());
    if (record_) {
        edited_ = record_->rights;
        title_ = record_->title;
    } else {
        // Nobody on record means a promotion: the switches start from a preset based on what the
        // viewer holds.
        edited_ = group_rules::promotionPreset(mine_);
    }
    loaded_ = true;
    rebuild();
}

// A right the viewer does not hold can be neither given nor taken away here. The switch is
// disabled under the same conditions, but this check also covers direct callers.
void AdminRightsPage::setRight(const QString& flag, bool on) {
    if (!mayEdit() || !admin_rights::get(mine_, flag)) return;
    edited_ = admin_rights::withRight(edited_, flag, on);
}

void AdminRightsPage::setTitleText(const QString& text) {
    // The field has the same limit; cutting here too keeps it for callers that bypass the field. A
    // text of 20 characters keeps its first 16.
    title_ = text.left(kMaxAdminTitle);
}

void AdminRightsPage::rebuild() {
    const bool edit = loaded_ && mayEdit();
    setTitle(t(targetIsAdmin() || targetIsOwner() ? "adminRights.title" : "adminRights.newTitle"));
    // Save stays visible but disabled while loading, then disappears if the viewer may not edit.
    // It also needs a member record, matching the check in save().
    saveButton_->setVisible(!loaded_ || edit);
    saveButton_->setEnabled(loaded_ && !saving_ && member_.has_value());
    // takeAt() hands the layout item to the caller, so it is deleted by hand; its widget goes
    // later, from the event loop, as it may still have events pending.
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!loaded_) return;
    auto* content = new QWidget;
    content->setObjectName("adminRightsContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 24);
    col->setSpacing(6);
    auto* who = new GroupRow({.name = "target", .title = name(), .avatarID = userID_, .avatarName = name(),
                              .avatarFace = member_ ? QString::fromStdString(member_->faceURL()) : QString(),
                              .avatarSize = 44});
    // The header row looks like a list entry but must not react to the mouse.
    who->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(me::meGroup({who}));
    // The owner's page skips the switches and keeps the title field, in line with what saveFlow()
    // sends.
    if (!targetIsOwner()) {
        col->addWidget(new SectionHeader(t("adminRights.canDo")));
        QList<QWidget*> switches;
        for (const char* flag : group_rules::rightOrder()) {
            const QString key = QString::fromLatin1(flag);
            const bool on = admin_rights::get(edited_, key);
            // A right the viewer lacks is still shown with its state, but its switch is disabled.
            QWidget* row = groupSwitchRow("right_" + key, t(("adminRights." + key).toUtf8().constData()), {}, on,
                                          edit && admin_rights::get(mine_, key), [](bool) {});
            // Edits stay local until saved: the switch follows the press.
            if (auto* sw = row->findChild<QAbstractButton*>()) {
                // Drops the connections the row made for the switch. It has to come before the
                // connect below, or that one would be dropped as well.
                sw->disconnect();
                connect(sw, &QAbstractButton::toggled, this, [this, key](bool value) { setRight(key, value); });
            }
            switches << row;
        }
        col->addWidget(me::meGroup(switches));
        col->addWidget(me::meFootnote(t(edit && myRole_ < group_rules::kOwner ? "adminRights.footLimited"
                                                                               : "adminRights.foot")));
    }
    col->addWidget(new SectionHeader(t("adminRights.titleLabel")));
    auto* field = new QLineEdit(title_);
    field->setObjectName("titleField");
    field->setMaxLength(kMaxAdminTitle);
    field->setPlaceholderText(t(targetIsOwner() ? "groupMembers.owner" : "groupMembers.admin"));
    field->setEnabled(edit);
    field->setMinimumHeight(40);
    // Updates title_ without a rebuild, which would replace the field under the cursor while
    // typing.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { setTitleText(text); });
    auto* fieldBox = new QWidget;
    auto* fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(16, 4, 16, 4);
    fieldLayout->addWidget(field);
    col->addWidget(fieldBox);
    col->addWidget(me::meFootnote(t("adminRights.titleFoot")));
    if (targetIsAdmin() && edit) {
        auto* unadmin = new GroupRow({.name = "dismiss", .title = t("components.memberActions.unadmin"),
                                      .tone = RowTone::danger, .centred = true});
        connect(unadmin, &QAbstractButton::clicked, this, [this] { dismiss(); });
        col->addSpacing(12);
        col->addWidget(me::meGroup({unadmin}));
    }
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
}

void AdminRightsPage::save() {
    // Ignores a second press while a save is running, as well as calls before the data needed for
    // it is there.
    if (saving_ || !loaded_ || !member_ || !mayEdit()) return;
    launch(this, saveFlow());
}

void AdminRightsPage::dismiss() {
    if (!targetIsAdmin() || !mayEdit()) return;
    launch(this, dismissFlow());
}

QCoro::Task<> AdminRightsPage::saveFlow() {
    Alive alive(this);
    saving_ = true;
    saveButton_->setEnabled(false);
    // Taken before the request, so the closing message reflects whether this was a change or a
    // promotion.
    const bool wasStaff = targetIsAdmin() || targetIsOwner();
    // The owner's rights are not the admin list's to change: only its title goes.
    const std::optional<AdminRights> rights = targetIsOwner() ? std::nullopt : std::optional(edited_);
    try {
        auto putting = source_.put(groupID_, userID_, rights, title_.trimmed());
        co_await std::move(putting);
    } catch (...) {
        // On failure the page stays open with the edits intact and Save enabled, so the user can
        // try again.
        if (!alive) co_return;
        saving_ = false;
        saveButton_->setEnabled(true);
        common::toast(this, common::errText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    saving_ = false;
    common::toast(this, wasStaff ? t("adminRights.saved")
                                 : t("components.memberActions.adminDone", {{"name", name()}}));
    // Ends the page; the admin list page waits for this in its rightsFlow() and then reloads.
    finish(true);
}

QCoro::Task<> AdminRightsPage::dismissFlow() {
    Alive alive(this);
    auto asking = guard(this, common::confirm(this, t("groupAdmins.removeConfirm", {{"name", name()}}),
                                              {.ok = t("components.memberActions.unadmin"), .danger = true}));
    // Declining the question ends the flow with nothing sent.
    if (!co_await std::move(asking)) co_return;
    try {
        auto removing = source_.remove(groupID_, userID_);
        co_await std::move(removing);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    common::toast(this, t("components.memberActions.unadminDone"));
    finish(true);
}

}  // namespace fenk::ui::groups
