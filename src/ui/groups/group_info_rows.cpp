// The member and management rows of the group info page.
#include "ui/groups/group_info_page.h"

#include <QVBoxLayout>

#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/groups/admin_pages.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/group_members_page.h"
#include "ui/groups/group_widgets.h"
#include "ui/groups/member_actions.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/nav/nav.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/shared_media/shared_media_page.h"
#include "ui/widgets/small_views.h"
#include "api/biz_api.h"

namespace fenk::ui::groups {

using i18n::t;

// Runs load() only after the push task has completed, so the rows are read again once that step is
// over. If pushing throws, load() is skipped and the exception goes to the caller.
QCoro::Task<> GroupInfoPage::openAndReload(QWidget* page) {
    Alive alive(this);
    auto pushing = nav::push(this, page);
    co_await std::move(pushing);
    // The page may have been destroyed while this coroutine was suspended, so this check has to
    // come before load() touches any member.
    if (!alive) co_return;
    auto reloading = load();
    co_await std::move(reloading);
}

// Adds two cards in display order: the viewer's own switches and shortcuts, then the members. The
// InfoShows argument is not read here; the invite link row asks shows() instead.
void GroupInfoPage::addMemberRows(QVBoxLayout* col, const group_rules::InfoShows&) {
    // Without a conversation the group counts as not muted. Any receive option other than 0 turns
    // the switch off and adds the muted hint.
    const bool notify = !conv_ || conv_->recvMsgOpt() == 0;
    QList<QWidget*> personal;
    personal << groupSwitchRow("notify", t("app.groups.groupInfoPage.notify"),
                               notify ? QString() : t("app.groups.groupInfoPage.mutedHint"), notify, true,
                               [this](bool on) { setNotify(on); });
    personal << groupSwitchRow("pin", t("app.groups.groupInfoPage.pin"), {}, conv_ && conv_->isPinned(), true,
                               [this](bool on) { setPinned(on); });
    auto* shared = new GroupRow({.name = "sharedMedia", .title = t("chatSearch.shared"), .glyph = Glyph::folder});
    connect(shared, &QAbstractButton::clicked, this, [this] {
        // Worked out at the press, not when the row is built, so the conversation held at that
        // moment is used. With none, or one without an ID, the ID is built from the group: group
        // "42" gives "sg_42".
        const QString cid = conv_ && !conv_->conversationID().empty() ? QString::fromStdString(conv_->conversationID())
                                                                      : "sg_" + groupID_;
        // The search callback captures the conversation ID by value and not this page, so it
        // doesn't depend on the page's lifetime.
        chats::push(this, new shared_media::SharedMediaPage(cid, groupID_, {}, me_, [cid](QString kind, qint64 cursor) {
                        return chats::im().biz().searchMessages(cid, cursor, kind,
                                                                shared_media::SharedKindTab::kPageLimit, {});
                    }));
    });
    personal << shared;
    // The notes page comes from an optional hook: with no hook set the row is left out, and a hook
    // that returns null makes the press do nothing.
    if (groupHooks().groupNotesPage) {
        auto* docs = new GroupRow({.name = "groupDocs", .title = t("noteCollab.groupDocs"), .glyph = Glyph::label});
        connect(docs, &QAbstractButton::clicked, this, [this] {
            if (QWidget* page = groupHooks().groupNotesPage(groupID_)) chats::push(this, page);
        });
        personal << docs;
    }
    col->addWidget(me::meGroup(personal));

    col->addWidget(new SectionHeader(t("app.groups.groupInfoPage.members")));
    QList<QWidget*> members;
    auto* inviteRow = new GroupRow({.name = "invite", .title = t("groupInfo.inviteMembers"),
                                    .glyph = Glyph::personAdd, .tone = RowTone::accent});
    connect(inviteRow, &QAbstractButton::clicked, this, [this] { invite(); });
    members << inviteRow;
    // The link row needs the inviteUsers right, see infoShows(), while the invite row above is
    // added without a check.
    if (shows().inviteLink) {
        auto* link = new GroupRow({.name = "inviteLink", .title = t("groupInfo.inviteLink"), .glyph = Glyph::link,
                                   .tone = RowTone::accent});
        connect(link, &QAbstractButton::clicked, this, [this] { inviteLink(); });
        members << link;
    }
    // One row for each previewed member. An empty nickname falls back to the user ID, so the row
    // still has a title, and the viewer's own row gets the "you" suffix.
    for (const auto& m : preview_) {
        const QString id = QString::fromStdString(m.userID());
        const QString name = m.nickname().empty() ? id : QString::fromStdString(m.nickname());
        const qint64 role = m.integer("roleLevel");
        auto* row = new GroupRow({.name = "member_" + id,
                                  .title = id == me_ ? name + t("groupInfo.you") : name,
                                  .trailing = roleLabel(role, GroupAdmins::I().title(groupID_, id)),
                                  .avatarID = id,
                                  .avatarName = name,
                                  .avatarFace = QString::fromStdString(m.faceURL())});
        // The member is captured by value because the handler runs long after this loop and must
        // not refer into preview_. The role is read from facts_ at the press, so it is the current
        // one, and load() is handed over as the sheet's reload callback.
        connect(row, &QAbstractButton::clicked, this, [this, m] {
            launch(this, memberActions(this, groupID_, m, facts_.myRole, [this]() { return load(); }));
        });
        members << row;
    }
    auto* all = new GroupRow({.name = "allMembers", .title = t("groupInfo.allMembers"), .tone = RowTone::accent});
    connect(all, &QAbstractButton::clicked, this, [this] {
        launch(this, openAndReload(new GroupMembersPage(groupID_, facts_.myRole, groupAdminsSource())));
    });
    members << all;
    col->addWidget(me::meGroup(members));
}

// Adds the management card. Two kinds of limits apply: a missing right leaves a switch visible but
// disabled, while applications, group calls and convert are left out entirely. Below admin level
// not even the heading appears.
void GroupInfoPage::addManageRows(QVBoxLayout* col, const group_rules::InfoShows& s) {
    if (!s.manage) return;
    col->addWidget(new SectionHeader(t("groupInfo.manage")));
    QList<QWidget*> rows;
    auto* admins = new GroupRow({.name = "admins", .title = t("groupAdmins.title"), .glyph = Glyph::person});
    connect(admins, &QAbstractButton::clicked, this, [this] {
        launch(this, openAndReload(new GroupAdminsPage(groupID_, facts_.myRole, groupAdminsSource())));
    });
    rows << admins;
    // Status 3 is the state read as "everyone muted"; without a loaded group the switch shows off.
    const bool mutedAll = group_ && group_->integer("status") == 3;
    rows << groupSwitchRow("muteAll", t("groupManage.muteAll"), t("app.groups.groupInfoPage.muteAllHint"), mutedAll,
                           s.muteAllEnabled, [this](bool on) { setMuteAll(on); });
    // The subtitle names the current join mode. A group that isn't loaded counts as mode 0, and
    // verifyLabel() also maps unknown modes to that first label.
    auto* mode = new GroupRow({.name = "joinMode",
                               .title = t("groupManage.joinMode"),
                               .subtitle = t(group_rules::verifyLabel(
                                   group_ ? int(group_->integer("needVerification")) : 0))});
    // Disabling after construction sends an EnabledChange event, on which GroupRow recolours
    // itself as muted.
    mode->setEnabled(s.joinModeEnabled);
    connect(mode, &QAbstractButton::clicked, this, [this] { pickJoinMode(); });
    rows << mode;
    rows << groupSwitchRow("public", t("app.groups.groupInfoPage.public"), t("app.groups.groupInfoPage.publicHint"),
                           facts_.isPublic, s.publicEnabled, [this](bool on) { setPublic(on); });
    // historyHint is a string_view, which needn't end in a null character, so it is copied into a
    // std::string to get a proper C string. That temporary lives until the whole statement is
    // done.
    rows << groupSwitchRow("history", t("groupManage.history"), t(std::string(s.historyHint).c_str()), s.historyOn, s.historyEnabled,
                           [this](bool on) { setHistoryShown(on); });
    rows << groupSwitchRow("membersPin", t("groupManage.membersPin"),
                           t(facts_.membersPin ? "groupManage.membersPinOn" : "groupManage.membersPinOff"),
                           facts_.membersPin, s.membersPinEnabled, [this](bool on) { setMembersPin(on); });
    // The hook may be unset, and it may return null for this group; both are checked because a
    // null widget must not get into the card's list.
    if (s.groupCalls && groupHooks().groupCallAdminSwitch)
        if (QWidget* w = groupHooks().groupCallAdminSwitch(groupID_)) rows << w;
    if (s.applications) {
        auto* apps = new GroupRow({.name = "applications", .title = t("groupInfo.applications"),
                                   .glyph = Glyph::personAdd});
        connect(apps, &QAbstractButton::clicked, this,
                [this] { launch(this, openAndReload(new GroupApplicationsPage(groupID_))); });
        rows << apps;
    }
    // Offered just to the owner, and only while channels are switched on, see infoShows().
    if (s.convert) {
        auto* convertRow = new GroupRow({.name = "convert", .title = t("channels.convert"),
                                         .glyph = Glyph::loudspeaker});
        connect(convertRow, &QAbstractButton::clicked, this, [this] { convert(); });
        rows << convertRow;
    }
    col->addWidget(me::meGroup(rows));
}

}  // namespace fenk::ui::groups
