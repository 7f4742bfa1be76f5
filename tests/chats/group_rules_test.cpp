// What the group pages offer by role and rights: the info page rows, the
// member action sheet, the admin pages' open and edit rules and the
// promotion preset.
#include <gtest/gtest.h>

#include "im/pipeline/group_admins.h"
#include "ui/groups/group_rules.h"

namespace fenk {
namespace {

using namespace group_rules;

// Leaves rights as a fresh GroupAdmin has them. The open and edit rules don't need them from here,
// since those calls get the viewer's rights as a separate argument. promotedBy matters there,
// because it is compared with the viewer's id.
GroupAdmin adminEntry(const char* id, qint64 role, const char* promotedBy = "") {
    GroupAdmin a;
    a.userID = id;
    a.roleLevel = role;
    a.promotedBy = promotedBy;
    return a;
}

// Starts from a fresh AdminRights and switches on each named right in turn. withRight hands back
// the changed rights, so its result has to be assigned again on each pass. The names are plain
// strings, so the compiler won't catch a misspelt one.
AdminRights rightsOf(std::initializer_list<const char*> on) {
    AdminRights r;
    for (const char* k : on) r = admin_rights::withRight(r, k, true);
    return r;
}

TEST(GroupRules, InfoRowsByRoleAndRights) {
    const AdminRights all = admin_rights::owner(), none = admin_rights::member();
    // Roles are levels here: 20 is a member, 60 an admin and 100 the owner. Fields a row leaves
    // out keep their struct's default, so a new field changes the rows only if its default or rule
    // does. In the public group row the hint is historyPublic although historyHidden is set too,
    // so being public wins over the hidden hint. The last row has channelsOn and still no convert,
    // which is left to the owner.
    const struct {
        const char* what;
        InfoFacts facts;
        InfoShows want;
    } cases[] = {
        {"not a member: header and notice only",
         {.isMember = false, .myRole = 0, .rights = none, .hasNotice = true},
         {.notice = true, .notMemberText = true}},
        {"member",
         {.isMember = true, .myRole = 20, .rights = none},
         {.memberRows = true, .report = true}},
        {"admin without changeInfo, with banUsers",
         {.isMember = true, .myRole = 60, .rights = rightsOf({"banUsers"}), .callsOn = true},
         {.memberRows = true, .report = true, .manage = true, .muteAllEnabled = true, .historyOn = true,
          .groupCalls = true, .historyHint = "groupManage.historyOn"}},
        {"admin with changeInfo and inviteUsers, history hidden",
         {.isMember = true, .myRole = 60, .rights = rightsOf({"changeInfo", "inviteUsers"}), .historyHidden = true},
         {.editName = true, .notice = true, .noticeEditable = true, .memberRows = true, .inviteLink = true,
          .report = true, .manage = true, .joinModeEnabled = true, .publicEnabled = true, .historyEnabled = true,
          .membersPinEnabled = true, .applications = true, .historyHint = "groupManage.historyOff"}},
        {"owner of a public group: history locked, convert offered",
         {.isMember = true, .myRole = 100, .rights = all, .isPublic = true, .historyHidden = true,
          .callsOn = true, .channelsOn = true},
         {.editName = true, .notice = true, .noticeEditable = true, .memberRows = true, .inviteLink = true,
          .dismiss = true, .manage = true, .muteAllEnabled = true, .joinModeEnabled = true, .publicEnabled = true,
          .historyEnabled = false, .historyOn = false, .membersPinEnabled = true, .groupCalls = true,
          .applications = true, .convert = true, .historyHint = "groupManage.historyPublic"}},
        {"admin never converts",
         {.isMember = true, .myRole = 60, .rights = none, .channelsOn = true},
         {.memberRows = true, .report = true, .manage = true, .historyOn = true,
          .historyHint = "groupManage.historyOn"}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row by its
    // text.
    for (const auto& c : cases) {
        const InfoShows got = infoShows(c.facts);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(GroupRules, MemberActionOffersByRoleAndRights) {
    const AdminRights all = admin_rights::owner(), none = admin_rights::member();
    // One right each, so a row shows what that right alone brings: banUsers gives mute and kick,
    // addAdmins gives only the admin button. Both stop at members, as another admin at level 60
    // gets an empty offer.
    const AdminRights ban = rightsOf({"banUsers"}), add = rightsOf({"addAdmins"});
    // Empty braces in want mean that nothing beyond the profile is offered. The last row repeats
    // the owner-on-a-member row with group set to false and loses only mute.
    const struct {
        const char* what;
        bool isMe;
        std::optional<qint64> theirs;
        int mine;
        AdminRights rights;
        bool group;
        MemberOffer want;
    } cases[] = {
        {"own row: profile only", true, 100, 100, all, true, {}},
        {"owner on a member", false, 20, 100, all, true, {.admin = true, .mute = true, .kick = true, .owner = true}},
        {"owner on an admin: rights page", false, 60, 100, all, true,
         {.admin = true, .adminIsRights = true, .mute = true, .kick = true, .owner = true}},
        {"admin with ban on a member", false, 20, 60, ban, true, {.mute = true, .kick = true}},
        {"admin with ban on an admin", false, 60, 60, ban, true, {}},
        {"admin with ban on the owner", false, 100, 60, ban, true, {}},
        {"admin with addAdmins on a member", false, 20, 60, add, true, {.admin = true}},
        {"admin with addAdmins on an admin", false, 60, 60, add, true, {}},
        {"no role level counts as member", false, std::nullopt, 60, ban, true, {.mute = true, .kick = true}},
        {"member offers nothing", false, 20, 20, none, true, {}},
        {"channels never mute", false, 20, 100, all, false, {.admin = true, .kick = true, .owner = true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memberOffer(c.isMe, c.theirs, c.mine, c.rights, c.group), c.want) << c.what;
}

TEST(GroupRules, AdminPagesOpenAndEditMatrix) {
    const AdminRights all = admin_rights::owner(), add = rightsOf({"addAdmins", "banUsers"}), ban = rightsOf({"banUsers"});
    // The matrix is seen by the viewer "me", who promoted a2 but not a3. The two entries differ in
    // promotedBy for that reason, and this alone decides between the fourth and fifth rows. The
    // table keeps pointers to these locals, so they must stay alive as long as it does.
    const GroupAdmin owner = adminEntry("o", 100), mine = adminEntry("a2", 60, "me"),
                     other = adminEntry("a3", 60, "o");
    const struct {
        const char* what;
        int myRole;
        AdminRights rights;
        const GroupAdmin* entry;
        bool open, edit;
    } cases[] = {
        {"owner opens the owner", 100, all, &owner, true, true},
        {"owner opens any admin", 100, all, &other, true, true},
        {"admin never the owner", 60, add, &owner, false, false},
        {"admin with addAdmins opens whom it promoted", 60, add, &mine, true, true},
        {"admin with addAdmins not another's admin", 60, add, &other, false, false},
        {"admin without addAdmins opens none", 60, ban, &mine, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mayOpen(c.myRole, c.rights, *c.entry, "me"), c.open) << c.what;
        // The role is passed beside the entry because mayEdit must also work for someone who has
        // no admin entry yet, as the calls after the loop show.
        EXPECT_EQ(mayEdit(c.entry->roleLevel, c.myRole, c.rights, c.entry, "me"), c.edit) << c.what;
    }
    // With a null entry there is no promoter to compare, so the viewer's addAdmins right decides.
    EXPECT_TRUE(mayEdit(20, 60, add, nullptr, "me")) << "promoting a member needs addAdmins only";
    EXPECT_TRUE(mayEdit(std::nullopt, 60, add, nullptr, "me")) << "no member record";
    EXPECT_FALSE(mayEdit(20, 60, ban, nullptr, "me"));

    const QList<GroupAdmin> list{owner, mine};
    // Role 100 is enough for full rights: "me" has no entry in the list and still gets them all.
    EXPECT_EQ(pageRights(100, list, "me"), all);
    // Here the viewer is a2, the admin of that entry, and no longer the one who promoted it. Below
    // the owner the rights come from the viewer's own entry, and role 60 without an entry falls
    // back to a member's rights.
    EXPECT_EQ(pageRights(60, list, "a2"), mine.rights) << "own entry";
    EXPECT_EQ(pageRights(60, list, "nobody"), admin_rights::member()) << "no entry: no rights here";
}

TEST(GroupRules, PromotionPresetNarrowsToTheViewersRights) {
    // The preset keeps a right only if the viewer holds it, and drops addAdmins even then. A
    // viewer with banUsers, addAdmins and pinMessages therefore presets banUsers and pinMessages,
    // and a viewer with no rights presets none.
    EXPECT_EQ(promotionPreset(admin_rights::owner()), admin_rights::adminDefault()) << "addAdmins starts off";
    EXPECT_EQ(promotionPreset(rightsOf({"banUsers", "addAdmins", "pinMessages"})), rightsOf({"banUsers", "pinMessages"}));
    EXPECT_EQ(promotionPreset(admin_rights::member()), admin_rights::member());
}

TEST(GroupRules, LabelsAndOptions) {
    // 10 years of 365 days at 86400 seconds a day make 315360000. The check also fixes this option
    // as the last one.
    EXPECT_EQ(muteOptions().last().seconds, 315360000) << "forever is ten years";
    EXPECT_EQ(muteOptions().size(), 4);
    EXPECT_STREQ(verifyLabel(2), "groupManage.verify2");
    EXPECT_STREQ(verifyLabel(9), "groupManage.verify0") << "unknown shows the first";
    EXPECT_EQ(staffLabel(60, "Mod"), "Mod");
    EXPECT_TRUE(isChannelEx(R"({"channel":true})"));
    // Only a JSON true marks a channel. Another type under the same key, or text that doesn't
    // parse, counts as an ordinary group.
    EXPECT_FALSE(isChannelEx(R"({"channel":"yes"})"));
    EXPECT_FALSE(isChannelEx("not json"));
    // The first argument is when the mute ends, the second is the current time.
    EXPECT_FALSE(isMuted(1000, 2000)) << "a mute that ended";
    EXPECT_TRUE(isMuted(3000, 2000));
}

}  // namespace
}  // namespace fenk
