/*
 * Decides what the group pages offer, from role levels, rights and group facts passed in by the
 * caller. The functions keep no state, so the same input gives the same answer. Role levels are
 * compared as numbers, 20 below 60 below 100, and the individual admin rights then narrow what a
 * level allows.
 */
#include "ui/groups/group_rules.h"

#include "api/reply_reader.h"
#include "im/pipeline/group_admins.h"
#include "services/i18n.h"

namespace fenk::group_rules {

// Meant for staff: any level below 100 without a title reads as admin, even a plain member's 20.
QString staffLabel(qint64 roleLevel, const QString& title) {
    if (!title.isEmpty()) return title;
    return i18n::t(roleLevel < kOwner ? "groupMembers.admin" : "groupMembers.owner");
}

bool isChannelEx(const QString& ex) {
    if (ex.isEmpty()) return false;
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    const Json j = Json::parse(ex.toStdString(), nullptr, false);
    return api::flag(j, "channel");
}

bool isMuted(qint64 muteEndTimeMs, qint64 nowMs) {
    // The end itself is no longer muted: with an end of 5000, 4999 is muted and 5000 isn't. An end
    // of 0 means not muted.
    return nowMs < muteEndTimeMs;
}

QList<VerifyOption> verifyOptions() {
    return {{0, "groupManage.verify0"}, {1, "groupManage.verify1"}, {2, "groupManage.verify2"}};
}

const char* verifyLabel(int needVerification) {
    for (const auto& o : verifyOptions())
        if (o.value == needVerification) return o.key;
    // The keys are string literals, so the pointer stays valid after the temporary list is gone.
    // The first option doubles as the fallback, so reordering the list changes it.
    return verifyOptions().first().key;
}

QList<MuteOption> muteOptions() {
    // In seconds; "forever" is really 3650 days, about ten years.
    return {{600, "im.mute.min10"}, {3600, "im.mute.hour1"}, {86400, "im.mute.day1"}, {315360000, "im.mute.forever"}};
}

InfoShows infoShows(const InfoFacts& f) {
    InfoShows s;
    const AdminRights& r = f.rights;
    s.editName = r.changeInfo;
    s.notice = f.hasNotice || r.changeInfo;
    s.noticeEditable = r.changeInfo;
    s.notMemberText = !f.isMember;
    // Someone outside the group gets only the name, notice and not-a-member parts; the other flags
    // keep their false defaults.
    if (!f.isMember) return s;
    s.memberRows = true;
    s.inviteLink = r.inviteUsers;
    s.report = f.myRole != kOwner;
    s.dismiss = f.myRole == kOwner;
    s.manage = f.myRole >= kAdmin;
    if (s.manage) {
        s.muteAllEnabled = r.banUsers;
        s.joinModeEnabled = r.changeInfo;
        s.publicEnabled = r.changeInfo;
        // A public group shows its history: the switch stays put while public.
        s.historyEnabled = !f.isPublic && r.changeInfo;
        s.historyOn = !f.historyHidden;
        // Public is tested first, so its hint wins over a hidden history.
        s.historyHint = f.isPublic        ? "groupManage.historyPublic"
                        : f.historyHidden ? "groupManage.historyOff"
                                          : "groupManage.historyOn";
        s.membersPinEnabled = r.changeInfo;
        s.groupCalls = f.callsOn && !f.isChannel;
        s.applications = r.inviteUsers;
        s.convert = f.myRole == kOwner && f.channelsOn;
    }
    return s;
}

MemberOffer memberOffer(bool isMe, std::optional<qint64> memberRole, int myRole, const AdminRights& rights,
                        bool groupSource) {
    MemberOffer o;
    if (isMe) return o;
    const qint64 theirs = memberRole.value_or(kMember);
    // Strictly below the viewer: an admin (60) with banUsers may remove a member (20), but not
    // another admin, as 60 < 60 fails.
    o.kick = theirs < myRole && rights.banUsers;
    o.mute = o.kick && groupSource;
    // The owner may do this for anyone below owner level, an admin with addAdmins just for those
    // who aren't admins yet.
    o.admin = theirs < kOwner && (myRole == kOwner || (rights.addAdmins && theirs < kAdmin));
    o.adminIsRights = o.admin && theirs == kAdmin;
    o.owner = myRole == kOwner;
    return o;
}

AdminRights pageRights(int myRole, const QList<GroupAdmin>& admins, const QString& me) {
    if (myRole >= kOwner) return admin_rights::owner();
    for (const auto& a : admins)
        if (a.userID == me) return a.rights;
    return admin_rights::member();
}

bool mayOpen(int myRole, const AdminRights& mine, const GroupAdmin& entry, const QString& me) {
    if (myRole >= kOwner) return true;
    // The check for an empty own ID matters: otherwise it would match an entry whose promotedBy is
    // empty.
    return entry.roleLevel == kAdmin && mine.addAdmins && !me.isEmpty() && entry.promotedBy == me;
}

// The order of the checks carries the rule. An owner's record is left to owners, then an owner may
// edit anyone else, and the rest need addAdmins. An existing admin can be edited only by whoever
// promoted them, and not at all without a record; plain members and unknown roles pass.
bool mayEdit(std::optional<qint64> targetRole, int myRole, const AdminRights& mine, const GroupAdmin* record,
             const QString& me) {
    if (targetRole && *targetRole == kOwner) return myRole >= kOwner;
    if (myRole >= kOwner) return true;
    if (!mine.addAdmins) return false;
    const bool isAdmin = targetRole && *targetRole >= kAdmin;
    if (isAdmin) return record && !me.isEmpty() && record->promotedBy == me;
    return true;
}

AdminRights promotionPreset(const AdminRights& mine) {
    AdminRights out;
    const AdminRights preset = admin_rights::adminDefault();
    for (const char* name : rightOrder()) {
        const QString key = QString::fromLatin1(name);
        // A right is on only if both the default set and the viewer have it, so nobody hands out a
        // right they lack.
        out = admin_rights::withRight(out, key, admin_rights::get(preset, key) && admin_rights::get(mine, key));
    }
    return out;
}

QList<const char*> rightOrder() {
    // promotionPreset() uses these names as keys, so they must match the ones admin_rights knows.
    return {"changeInfo", "deleteMessages", "banUsers", "inviteUsers", "pinMessages", "addAdmins"};
}

}  // namespace fenk::group_rules
