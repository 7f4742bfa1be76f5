/*
 * Offers the actions one member may perform on another and carries out the chosen one.
 * memberActions() gathers the rights, the target's role and the mute state, asks
 * group_rules::memberOffer what to show, and puts up the sheet. The key of the picked row is the
 * link to carryOut(), so the strings in the two functions must match. The change callback runs
 * only when carryOut() returns true, and exceptions from either end in one toast.
 */
#include "ui/groups/member_actions.h"

#include "engine/clock.h"
#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/groups/admin_pages.h"
#include "ui/groups/group_rules.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/profile/user_profile_page.h"
#include "ui/widgets/common.h"

namespace fenk::ui::groups {

using i18n::t;

// A missing role counts as 0, which falls below admin and gives no label.
QString roleLabel(std::optional<qint64> roleLevel, const QString& title) {
    const qint64 role = roleLevel.value_or(0);
    return role < group_rules::kAdmin ? QString() : group_rules::staffLabel(role, title);
}

namespace {

imsdk::GroupManager& actionGroups() {
    return chats::im().client().groupManager();
}

// Carries out the chosen action; false when the user backed out.
QCoro::Task<bool> carryOut(QWidget* context, QString key, QString groupID, imsdk::ImGroupMember member, int myRole,
                           bool muted, QString name, AdminsSource source) {
    // Exceptions are left to memberActions(), which catches them. The parameters are taken by
    // value, so they stay valid across the waits.
    Alive alive(context);
    const std::string gid = groupID.toStdString(), uid = member.userID();
    if (key == "admin") {
        auto pushing = nav::push(context, new AdminRightsPage(groupID, QString::fromStdString(uid), myRole, source));
        co_await std::move(pushing);
        co_return true;
    }
    // Must come before the plain "mute" branch, which has the same key. A duration of 0 lifts the
    // mute.
    if (key == "mute" && muted) {
        auto lifting = actionGroups().changeGroupMemberMute(gid, uid, 0);
        co_await std::move(lifting);
        if (alive) common::toast(context, t("components.memberActions.unmuted"));
        co_return true;
    }
    if (key == "mute") {
        QList<SheetChoice> choices;
        // The seconds travel as the key of each choice: an option of 600 seconds becomes "600"
        // here and is turned back into 600 by toInt() below.
        for (const auto& o : group_rules::muteOptions()) choices.append({QString::number(o.seconds), t(o.key)});
        auto picking = pickInSheet(context, {}, choices);
        const std::optional<QString> seconds = co_await std::move(picking);
        // Closing the duration sheet counts as backing out, so nothing is sent and the caller
        // skips its refresh.
        if (!seconds || !alive) co_return false;
        auto muting = actionGroups().changeGroupMemberMute(gid, uid, seconds->toInt());
        co_await std::move(muting);
        if (alive) common::toast(context, t("components.memberActions.muted", {{"name", name}}));
        co_return true;
    }
    if (key == "kick") {
        auto asking = common::confirm(context, t("app.groups.groupMembersPage.kickTitle", {{"name", name}}),
                                      {.ok = t("components.memberActions.kickBtn"), .danger = true});
        // The wait comes first in the condition, so alive is read after the question has closed.
        if (!co_await std::move(asking) || !alive) co_return false;
        auto kicking = actionGroups().kickGroupMember(gid, {uid});
        co_await std::move(kicking);
        // Once the server call is done the result is true without testing alive; the caller makes
        // that test before it runs the callback.
        co_return true;
    }
    if (key == "owner") {
        auto asking = common::confirm(context, t("app.groups.groupMembersPage.ownerTitle", {{"name", name}}),
                                      {.body = t("app.groups.groupMembersPage.ownerBody"),
                                       .ok = t("components.memberActions.ownerBtn"),
                                       .danger = true});
        if (!co_await std::move(asking) || !alive) co_return false;
        auto handing = actionGroups().transferGroupOwner(gid, uid);
        co_await std::move(handing);
        co_return true;
    }
    // A key that matches no branch changes nothing and reports false.
    co_return false;
}

}  // namespace

// The sheet is built from the state at the time of the call: role, rights and mute are read once
// and not read again after the user picks.
QCoro::Task<> memberActions(QWidget* context, QString groupID, imsdk::ImGroupMember member, int myRole,
                            std::function<QCoro::Task<>()> onChange, AdminsSource source) {
    Alive alive(context);
    const QString me = source.me ? source.me() : QString();
    const QString uid = QString::fromStdString(member.userID());
    const bool isMe = !uid.isEmpty() && uid == me;
    // Only an admin's rights depend on the stored admin record, so it is loaded when absent for
    // that role alone and must be there before rights() is read below.
    if (myRole == group_rules::kAdmin && !GroupAdmins::I().of(groupID)) {
        auto loading = GroupAdmins::I().load(groupID);
        co_await std::move(loading);
    }
    if (!alive) co_return;
    const AdminRights rights = GroupAdmins::I().rights(groupID, myRole, me);
    // Keeps an absent role apart from a role of 0, so memberOffer can tell an unknown role from a
    // known low one.
    const std::optional<qint64> role =
        member.json().contains("roleLevel") ? std::optional(member.integer("roleLevel")) : std::nullopt;
    const auto offer = group_rules::memberOffer(isMe, role, myRole, rights, source.isGroup);
    // The mute is worked out from its end time against the current time in milliseconds, and it
    // decides both the label of the row and which branch carryOut() takes.
    const bool muted = group_rules::isMuted(member.integer("muteEndTime"), Clock::I().nowMs());
    const QString name = !member.nickname().empty() ? QString::fromStdString(member.nickname()) : uid;

    QList<SheetChoice> choices{{"profile", t("components.memberActions.profile"), RowTone::normal, Glyph::person}};
    if (offer.admin)
        choices.append({"admin", t(offer.adminIsRights ? "adminRights.title" : "components.memberActions.admin"),
                        RowTone::normal, Glyph::check});
    if (offer.mute)
        choices.append({"mute", t(muted ? "components.memberActions.unmute" : "components.memberActions.mute"),
                        RowTone::normal, Glyph::mutedBell});
    if (offer.kick) choices.append({"kick", t("components.memberActions.kick"), RowTone::danger, Glyph::minus});
    if (offer.owner) choices.append({"owner", t("components.memberActions.owner"), RowTone::danger, Glyph::group});
    auto picking = pickInSheet(context, name, choices);
    const std::optional<QString> key = co_await std::move(picking);
    if (!key || !alive) co_return;
    // Handled before the try block because it changes nothing in the group, so the callback is not
    // run.
    if (*key == "profile") {
        chats::push(context, new profile::UserProfilePage(uid));
        co_return;
    }
    try {
        auto doing = carryOut(context, *key, groupID, member, myRole, muted, name, source);
        // False means the user backed out. The test of alive protects the callback, which may use
        // the widget that opened the sheet.
        if (!co_await std::move(doing) || !alive) co_return;
        if (onChange) {
            auto changing = onChange();
            co_await std::move(changing);
        }
    } catch (...) {
        if (alive) common::toast(context, common::errText(std::current_exception()));
    }
}

}  // namespace fenk::ui::groups
