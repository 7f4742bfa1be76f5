#pragma once
// What the group pages offer, from the viewer's role level (20 member, 60
// admin, 100 owner, 0 not a member) and admin rights: one place for the info
// page rows, the member action sheet and the admin pages.
#include "api/records/group_admin.h"

#include <QList>
#include <QString>

#include <optional>
#include <string_view>

namespace fenk::group_rules {

constexpr int kMember = 20, kAdmin = 60, kOwner = 100;

// The title when set, else "admin" below the owner's level, else "owner".
QString staffLabel(qint64 roleLevel, const QString& title);
// A group's "ex" marks a broadcast channel when it is an object with "channel": true.
bool isChannelEx(const QString& ex);
bool isMuted(qint64 muteEndTimeMs, qint64 nowMs);

struct VerifyOption {
    int value = 0;
    const char* key = "";
};
// The join modes in their shown order.
QList<VerifyOption> verifyOptions();
// The label key of a join mode; an unknown one shows the first.
const char* verifyLabel(int needVerification);

struct MuteOption {
    qint64 seconds = 0;
    const char* key = "";
};
QList<MuteOption> muteOptions();  // 10 min, 1 h, 1 day, forever

// The info page.
struct InfoFacts {
    bool isMember = false;
    int myRole = 0;
    AdminRights rights{};
    bool hasNotice = false;
    bool isPublic = false, historyHidden = false, membersPin = false;
    bool callsOn = false, channelsOn = false, isChannel = false;
};
struct InfoShows {
    bool editName = false, notice = false, noticeEditable = false, notMemberText = false;
    bool memberRows = false;  // switches, shortcuts, invite, preview, all members, leave
    bool inviteLink = false, report = false, dismiss = false;
    bool manage = false, muteAllEnabled = false, joinModeEnabled = false, publicEnabled = false;
    bool historyEnabled = false, historyOn = false, membersPinEnabled = false;
    bool groupCalls = false, applications = false, convert = false;
    std::string_view historyHint = "";
    bool operator==(const InfoShows&) const = default;
};
InfoShows infoShows(const InfoFacts& f);

// The member action sheet.
struct MemberOffer {
    bool admin = false;       // "adminRights.title" when adminIsRights, else "make admin"
    bool adminIsRights = false;
    bool mute = false, kick = false, owner = false;  // profile is always offered
    bool operator==(const MemberOffer&) const = default;
};
// memberRole: absent counts as a member; groupSource false for channels (never mute).
MemberOffer memberOffer(bool isMe, std::optional<qint64> memberRole, int myRole, const AdminRights& rights,
                        bool groupSource);

// The admin pages. The viewer's rights there: the owner all; otherwise its
// own entry's, none without one.
AdminRights pageRights(int myRole, const QList<GroupAdmin>& admins, const QString& me);
// Whether an entry of the admins list opens its rights page (else the profile).
bool mayOpen(int myRole, const AdminRights& mine, const GroupAdmin& entry, const QString& me);
// targetRole: the target's member role, absent without a member record.
bool mayEdit(std::optional<qint64> targetRole, int myRole, const AdminRights& mine, const GroupAdmin* record,
             const QString& me);
// The switches of a promotion: the default admin set narrowed to what the
// viewer holds (so "addAdmins" starts off).
AdminRights promotionPreset(const AdminRights& mine);
// The six flags in the order the switches show them.
QList<const char*> rightOrder();

}  // namespace fenk::group_rules
