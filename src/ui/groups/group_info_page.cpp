/*
 * Fetches one group's data and draws its information page from it. load() fills group_, facts_,
 * preview_ and conv_ step by step, and rebuild() then clears the body and draws one of four views:
 * a spinner, a text for a group that was not found, the channel page, or the ordinary rows. facts_
 * is the link between them, since shows() derives from it which rows and controls appear, so it
 * must be complete before rebuild() runs. The rows start the page's actions, and a successful one
 * leads back into load().
 */
#include "ui/groups/group_info_page.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "api/biz_api.h"
#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/me/me_icons.h"
#include "ui/me/me_row.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::groups {

using i18n::t;

GroupHooks& groupHooks() {
    // Created on the first call and shared by all callers, so a hook set once is seen everywhere.
    // The hooks start out empty, and calling an empty std::function throws, so test one before
    // use.
    static GroupHooks hooks;
    return hooks;
}

GroupInfoPage::GroupInfoPage(QString groupID, QWidget* parent)
    : Page(t("app.groups.groupInfoPage.title"), "grouped", parent), groupID_(std::move(groupID)) {
    setObjectName("groupInfoPage");
    rebuild();
    launch(this, load());
}

// Gives an empty string until a group is loaded, so callers need not test group_ first.
QString GroupInfoPage::groupName() const {
    return group_ ? QString::fromStdString(group_->groupName()) : QString();
}

QString GroupInfoPage::notice() const {
    return group_ ? QString::fromStdString(group_->text("notification")) : QString();
}

QCoro::Task<> GroupInfoPage::load() {
    Alive alive(this);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    // Must be set before the requests below: the membership query and the rights at the end both
    // depend on the viewer's id.
    me_ = im.userID.get().value_or(QString());
    auto& groups = im.client().groupManager();
    const std::string gid = groupID_.toStdString();
    try {
        // One after another; a failure keeps what was found so far.
        auto infos = groups.getGroupsInfo({gid});
        const auto found = co_await std::move(infos);
        if (!alive) co_return;
        // An empty answer resets group_, and rebuild() then shows the text for a group that does
        // not exist, even if an earlier load had found it.
        group_ = found.empty() ? std::nullopt : std::optional(found.front());
        facts_.isChannel = group_ && group_rules::isChannelEx(QString::fromStdString(group_->ex()));
        auto mine = groups.getGroupMembersInfo(gid, {me_.toStdString()});
        const auto self = co_await std::move(mine);
        if (!alive) co_return;
        // Membership is found by asking for the viewer's own entry: no entry means not a member,
        // with role 0. The preview, the admin list and the management switches below depend on
        // this result.
        facts_.isMember = !self.empty();
        facts_.myRole = self.empty() ? 0 : self.front().roleLevel();
        // Cleared before the condition, so a viewer who has left the group, or a group that became
        // a channel, does not keep the old preview.
        preview_.clear();
        if (facts_.isMember && !facts_.isChannel) {
            auto listing = groups.getGroupMemberList(gid, 0, 0, kPreviewCount);
            auto first = co_await std::move(listing);
            if (!alive) co_return;
            // Holds the preview to 8 entries even if the call returns more than it was asked for.
            if (first.size() > size_t(kPreviewCount)) first.resize(kPreviewCount);
            preview_ = std::move(first);
        }
        auto looking = im.conversationFor({}, groupID_);
        auto conv = co_await std::move(looking);
        if (!alive) co_return;
        conv_ = std::move(conv);
        if (facts_.isMember) {
            // Has to finish before rights() is called on the same GroupAdmins object further down.
            auto admins = GroupAdmins::I().load(groupID_);
            co_await std::move(admins);
            if (!alive) co_return;
        }
        if (facts_.myRole >= group_rules::kAdmin) {
            auto& api = im.biz();
            // Turns a failed read into false, so one switch that cannot be read does not send the
            // others to the outer catch. The task is a by-value parameter and so stays alive in
            // the helper's frame during the wait.
            const auto read = [&](QCoro::Task<bool> task) -> QCoro::Task<bool> {
                try {
                    co_return co_await std::move(task);
                } catch (...) {
                    co_return false;
                }
            };
            auto pub = read(api.getGroupPublic(groupID_));
            facts_.isPublic = co_await std::move(pub);
            if (!alive) co_return;
            auto hidden = read(api.getGroupHistoryHidden(groupID_));
            facts_.historyHidden = co_await std::move(hidden);
            if (!alive) co_return;
            auto pin = read(api.getGroupMembersPin(groupID_));
            facts_.membersPin = co_await std::move(pin);
            if (!alive) co_return;
        }
    } catch (...) {
    }
    if (!alive) co_return;
    // Placed after the catch so that it also runs on partial data. If the member query failed, for
    // example, the role from the previous load is used here, or the default on a first load.
    facts_.rights = GroupAdmins::I().rights(groupID_, facts_.myRole, me_);
    facts_.hasNotice = !notice().isEmpty();
    facts_.callsOn = api::AppConfig::I().c().calls;
    facts_.channelsOn = api::AppConfig::I().c().channels;
    loaded_ = true;
    rebuild();
}

void GroupInfoPage::rebuild() {
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        // The layout item does not own its widget, so deleting the item alone would leave the
        // widget behind as a visible child of the page.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!loaded_) {
        auto* spinner = new contacts::LoadingSpinner;
        spinner->setObjectName("loading");
        bodyLayout()->addWidget(spinner, 1, Qt::AlignCenter);
        return;
    }
    if (!group_) {
        bodyLayout()->addWidget(infoLabel(t("app.groups.groupInfoPage.notExist"), 15, 400, "notExist", "muted"), 1,
                                Qt::AlignCenter);
        return;
    }
    // The hook may be unset or may return null; in both cases a channel falls through to the
    // ordinary page below.
    if (facts_.isChannel && groupHooks().channelInfoPage)
        if (QWidget* channel = groupHooks().channelInfoPage(groupID_)) {
            setAppBarVisible(false);
            bodyLayout()->addWidget(channel, 1);
            return;
        }
    const auto s = shows();
    // The button sits in the app bar, outside the body cleared above, so it survives a rebuild. It
    // is created once, when editing is first allowed, and afterwards only shown or hidden;
    // creating it on each pass would pile up buttons.
    if (s.editName && !editButton_) {
        editButton_ = infoEditButton(this);
        connect(editButton_, &QToolButton::clicked, this, [this] { editName(); });
        addBarAction(editButton_);
    }
    if (editButton_) editButton_->setVisible(s.editName);
    auto* content = new QWidget;
    content->setObjectName("groupInfoContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 20, 0, 24);
    col->setSpacing(6);
    col->addWidget(new Avatar(groupID_, groupName(),
                              group_->faceURL().empty() ? std::nullopt
                                                        : std::optional(QString::fromStdString(group_->faceURL())),
                              88),
                   0, Qt::AlignHCenter);
    col->addWidget(infoLabel(groupName(), 21, 600, "groupName"));
    col->addWidget(infoLabel(t("groupInfo.memberCount", {{"n", qint64(group_->memberCount())}}), 14, 400,
                             "memberCount", "muted"));
    col->addSpacing(12);
    if (s.notice) {
        auto* row = new GroupRow({.name = "notice",
                                  .title = t("groupInfo.announcement"),
                                  .subtitle = notice().isEmpty() ? t("userProfile.notSet") : notice()});
        // Without the editing right the notice stays readable, but the disabled row gives no
        // click.
        row->setEnabled(s.noticeEditable);
        connect(row, &QAbstractButton::clicked, this, [this] { editNotice(); });
        col->addWidget(me::meGroup({row}));
    }
    if (s.notMemberText) {
        col->addSpacing(16);
        col->addWidget(infoLabel(t("app.groups.groupInfoPage.notInGroup"), 15, 400, "notInGroup", "muted"));
    } else {
        addMemberRows(col, s);
        addManageRows(col, s);
        QList<QWidget*> last;
        if (s.report) {
            auto* report = new GroupRow({.name = "report", .title = t("groupInfo.report"), .glyph = Glyph::block,
                                         .tone = RowTone::danger});
            connect(report, &QAbstractButton::clicked, this, [this] {
                // Built at the click, so the summary carries the current name. The group is both
                // the reported target and the place of the report, hence the same id twice.
                const Json target = {{"type", "group"}, {"targetID", groupID_.toStdString()},
                                     {"groupID", groupID_.toStdString()}, {"summary", groupName().toStdString()}};
                launch(this, report_sheet::showReportSheet(this, chats::im().biz(), target));
            });
            last << report;
        }
        // Only the title depends on s.dismiss; leaveFlow() chooses between dismissing and quitting
        // from the viewer's role.
        auto* leaveRow = new GroupRow({.name = "leave",
                                       .title = t(s.dismiss ? "groupInfo.dismiss" : "groupInfo.quit"),
                                       .glyph = Glyph::close,
                                       .tone = RowTone::danger});
        connect(leaveRow, &QAbstractButton::clicked, this, [this] { leave(); });
        last << leaveRow;
        col->addSpacing(12);
        col->addWidget(me::meGroup(last));
    }
    // Takes up the spare height, so a short page keeps its rows at the top.
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
}

}  // namespace fenk::ui::groups

#include "moc_group_info_page.cpp"
