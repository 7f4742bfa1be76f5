// Groups the signed-in user belongs to, their members and join applications.
#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

// Carries out group calls on the local store alone, updating group, member and application records
// and telling the group listener about each change. The handlers registered at the end mostly
// start with loadGroup, which checks login, membership and rights and fills in a copy of the
// group; a change to that copy lasts only once it is put back. Member rows decide who belongs to a
// group, and roleOf reads them, giving 0 for a user without one. Role numbers rise with rights, so
// checks compare them by size. The memberCount in the group record is derived from the rows
// through saveGroupCount.
enum Role : int { kOwner = 100, kAdmin = 60, kMember = 20 };
// Stored as a number in the group's status. applyGroupState in group_link.cpp tests for the
// dismissed value as a literal 2, so the two must stay equal.
enum GroupStatus : int { kGroupOk = 0, kGroupDismissed = 2, kGroupMuted = 3 };

// Used for member rows and application rows alike. linkMemberKey in group_link.cpp builds the same
// key, so a row written by one is found by the other; change both together.
std::string memberKey(const std::string& g, const std::string& u) {
    return g + "\n" + u;
}

// Inviter and operator are the signed-in user even when that user joins or creates the group on
// their own. Without a stored nickname the userID is shown in its place.
Json memberRecord(Core& core, const std::string& groupID, const std::string& userID, int role) {
    const Json u = userRecord(core, userID);
    return Json{{"groupID", groupID},
                {"userID", userID},
                {"nickname", jsafe::text(u, "nickname", userID)},
                {"faceURL", jsafe::text(u, "faceURL")},
                {"roleLevel", role},
                {"joinTime", nowMs()},
                {"joinSource", 2},
                {"inviterUserID", core.selfID()},
                {"muteEndTime", 0},
                {"operatorUserID", core.selfID()},
                {"ex", ""}};
}

// Counts the rows instead of adding or subtracting one, so it has to run after the member row is
// put or removed. The caller's copy gets the new count as well, and any other unsaved change in
// that copy is stored with it.
void saveGroupCount(Core& core, Json& group) {
    group["memberCount"] =
        core.store().list(kind::kMember, jsafe::text(group, "groupID")).size();
    core.store().put(kind::kGroup, jsafe::text(group, "groupID"), group);
}

// Overwrites an existing row, role and join time included, so callers adding a user who may
// already be in test roleOf for 0 first.
void addMember(Core& core, Json& group, const std::string& userID, int role) {
    const std::string g = jsafe::text(group, "groupID");
    const Json m = memberRecord(core, g, userID, role);
    core.store().put(kind::kMember, memberKey(g, userID), m, g);
    saveGroupCount(core, group);
    core.emitJson(Listener::Group, event::kGroupMemberAdded, m);
}

// 0 lies below every real role, so it fails each rights check and doubles as the test for not
// being a member.
int roleOf(Core& core, const std::string& groupID, const std::string& userID) {
    auto m = core.store().get(kind::kMember, memberKey(groupID, userID));
    return m ? int(jsafe::integer(*m, "roleLevel")) : 0;
}

// Finds a group the user is in; manage demands owner or admin rights.
std::optional<Outcome> loadGroup(Core& core, const std::string& groupID, Json& group, bool manage) {
    // An empty result means go on, with group filled in; otherwise the caller returns the error it
    // holds.
    if (auto e = needLogin(core)) return e;
    auto g = core.store().get(kind::kGroup, groupID);
    if (!g) return Outcome::error(kErrNotFound, "group not found");
    group = *g;
    const int role = roleOf(core, groupID, core.selfID());
    // A dismissed group ends here and not at the lookup above: its record is kept, but its member
    // rows are gone.
    if (role == 0) return Outcome::error(kErrNoPermission, "not a member of the group");
    // Owner 100 and admin 60 pass, a plain member's 20 does not.
    if (manage && role < kAdmin) return Outcome::error(kErrNoPermission, "owner or admin only");
    return std::nullopt;
}

Outcome createGroup(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    if (!req.is_object()) return Outcome::error(kErrArgs, "request is not a JSON object");
    Json group = jsafe::object(req, "groupInfo");
    if (!group.is_object()) return Outcome::error(kErrArgs, "groupInfo is not an object");
    std::string id = jsafe::text(group, "groupID");
    if (id.empty()) id = randomHex(10);
    // The records of dismissed groups stay in the store, so their IDs remain taken.
    if (core.store().get(kind::kGroup, id)) return Outcome::error(kErrArgs, "group already exists");
    // The request may name another owner; without one the signed-in user becomes the owner.
    const std::string owner = jsafe::text(req, "ownerUserID", core.selfID());
    // Built field by field, so counts, status or owner placed in groupInfo by the caller are not
    // taken over.
    Json g = {{"groupID", id},
              {"groupName", jsafe::text(group, "groupName")},
              {"notification", jsafe::text(group, "notification")},
              {"introduction", jsafe::text(group, "introduction")},
              {"faceURL", jsafe::text(group, "faceURL")},
              {"ownerUserID", owner},
              {"createTime", nowMs()},
              {"memberCount", 0},
              {"status", kGroupOk},
              {"creatorUserID", core.selfID()},
              {"groupType", int(jsafe::integer(group, "groupType", 2))},
              {"ex", jsafe::text(group, "ex")},
              {"needVerification", int(jsafe::integer(group, "needVerification"))},
              {"lookMemberInfo", 0},
              {"applyMemberFriend", 0}};
    core.store().put(kind::kGroup, id, g);
    // The owner goes in first. A creator who made someone else the owner joins as a plain member.
    // Each addMember updates g, so its memberCount grows along.
    addMember(core, g, owner, kOwner);
    if (owner != core.selfID()) addMember(core, g, core.selfID(), kMember);
    // Admins come before members, and anyone who already has a role keeps it. With owner A, admins
    // B and members B and C, the roles end up as 100, 60 and 20 and the count is 3. The first
    // letter of the list's name picks the role.
    for (const char* list : {"adminUserIDs", "memberUserIDs"})
        for (const auto& u : jsafe::list(req, list))
            if (u.is_string() && roleOf(core, id, u.get<std::string>()) == 0)
                addMember(core, g, u.get<std::string>(), list[0] == 'a' ? kAdmin : kMember);
    // Sent once all members are in, so the record carries the final count; the member events have
    // already gone out.
    core.emitJson(Listener::Group, event::kJoinedGroupAdded, g);
    fileGroupConversation(core, g);
    return Outcome::okJson(g);
}

Outcome joinGroup(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "groupID");
    auto g = core.store().get(kind::kGroup, id);
    // A dismissed group is answered like an unknown one.
    if (!g || int(jsafe::integer(*g, "status")) == kGroupDismissed)
        return Outcome::error(kErrNotFound, "group not found");
    // Joining again succeeds without a second application or event.
    if (roleOf(core, id, core.selfID()) != 0) return Outcome::ok();
    // Only the value 2 lets a user straight in; with any other the call files an open application,
    // handleResult 0, and still returns ok. The caller is not a member at that point.
    if (int(jsafe::integer(*g, "needVerification")) != 2) {
        const Json self = userRecord(core, core.selfID());
        const Json app = {{"groupID", id},
                          {"groupName", jsafe::text(*g, "groupName")},
                          {"userID", core.selfID()},
                          {"nickname", jsafe::text(self, "nickname")},
                          {"userFaceURL", jsafe::text(self, "faceURL")},
                          {"reqMsg", textArg(args, "reason")},
                          {"joinSource", intArg(args, "joinSource")},
                          {"handleResult", 0},
                          {"reqTime", nowMs()},
                          {"handleUserID", ""},
                          {"handledMsg", ""},
                          {"handledTime", 0},
                          {"ex", textArg(args, "ex")}};
        // The key holds one application per user and group, so asking again replaces the earlier
        // one, answered or not.
        core.store().put(kind::kGroupRequest, memberKey(id, core.selfID()), app, id);
        core.emitJson(Listener::Group, event::kGroupApplicationAdded, app);
        return Outcome::ok();
    }
    addMember(core, *g, core.selfID(), kMember);
    // Comes after addMember, which has stored the group with its new count.
    core.emitJson(Listener::Group, event::kJoinedGroupAdded, *core.store().get(kind::kGroup, id));
    fileGroupConversation(core, *g);
    return Outcome::ok();
}

// Quitting and dismissing share the checks and the closing event; they differ in who may do it and
// in what stays behind.
Outcome leaveGroup(Core& core, const Json& args, bool dismiss) {
    const std::string id = textArg(args, "groupID");
    Json g;
    if (auto e = loadGroup(core, id, g, false)) return *e;
    const bool owner = roleOf(core, id, core.selfID()) == kOwner;
    // One comparison refuses both wrong pairs: a member who dismisses (true, false) and an owner
    // who quits (false, true). An owner has to transfer or dismiss the group.
    if (dismiss != owner)
        return Outcome::error(kErrNoPermission,
                              dismiss ? "only the owner dismisses" : "the owner cannot quit");
    if (dismiss) {
        // The group record stays with its new status, while removing every member row takes it out
        // of all joined lists.
        g["status"] = kGroupDismissed;
        core.store().removeAll(kind::kMember, id);
        core.store().put(kind::kGroup, id, g);
        core.emitJson(Listener::Group, event::kGroupDismissed, g);
    } else {
        // Read before the removal because the event carries the row. It must exist, as loadGroup
        // has just found a role in it.
        const Json m = *core.store().get(kind::kMember, memberKey(id, core.selfID()));
        core.store().remove(kind::kMember, memberKey(id, core.selfID()));
        saveGroupCount(core, g);
        core.emitJson(Listener::Group, event::kGroupMemberDeleted, m);
    }
    core.emitJson(Listener::Group, event::kJoinedGroupDeleted, g);
    return Outcome::ok();
}

// The store also keeps groups the user has left or that were dismissed, so the user's own member
// row decides what is listed.
Json joinedGroups(Core& core) {
    Json out = Json::array();
    for (const auto& g : core.store().list(kind::kGroup))
        if (roleOf(core, jsafe::text(g, "groupID"), core.selfID()) != 0) out.push_back(g);
    return out;
}

// A negative offset starts at 0, and a negative count or an offset past the end gives an empty
// array. With 10 entries, offset 8 and count 5 return the entries at 8 and 9.
Json slice(const Json& all, int64_t offset, int64_t count) {
    Json out = Json::array();
    offset = std::max<int64_t>(0, offset);
    for (int64_t i = offset;
         i < static_cast<int64_t>(all.size()) && i < offset + std::max<int64_t>(0, count); ++i)
        out.push_back(all[i]);
    return out;
}

// Filters outside 1 to 5 let everyone through, 0 included. The owner-and-admin handler below
// depends on 5 keeping its meaning.
bool roleMatches(int filter, int role) {
    switch (filter) {
        case 1:
            return role == kOwner;
        case 2:
            return role == kAdmin;
        case 3:
            return role == kMember;
        case 4:
            return role == kAdmin || role == kMember;
        case 5:
            return role == kAdmin || role == kOwner;
        default:
            return true;
    }
}

Outcome memberList(Core& core, const Json& args) {
    Json g;
    if (auto e = loadGroup(core, textArg(args, "groupID"), g, false)) return *e;
    Json all = Json::array();
    // Filtering comes before slicing, so offset and count refer to matching members: with three
    // admins, filter 2 and offset 1 start at the second admin.
    for (const auto& m : core.store().list(kind::kMember, textArg(args, "groupID")))
        if (roleMatches(static_cast<int>(intArg(args, "filter")), int(jsafe::integer(m, "roleLevel"))))
            all.push_back(m);
    return Outcome::okJson(slice(all, intArg(args, "offset"), intArg(args, "count")));
}

Outcome membersByJoinTime(Core& core, const Json& args) {
    Json g;
    if (auto e = loadGroup(core, textArg(args, "groupID"), g, false)) return *e;
    const int64_t begin = intArg(args, "joinTimeBegin"), end = intArg(args, "joinTimeEnd");
    const Json excluded = idsOf(args, "excludeUserIDList");
    Json all = Json::array();
    for (const auto& m : core.store().list(kind::kMember, textArg(args, "groupID"))) {
        const int64_t t = jsafe::integer(m, "joinTime");
        // A bound of 0 is open and both bounds are inclusive: with begin 0 and end 5000, a join
        // time of 5000 stays and 5001 is skipped.
        if ((begin && t < begin) || (end && t > end)) continue;
        // Excluded users are dropped before slicing, so they use up no places on a page.
        if (std::find(excluded.begin(), excluded.end(), m["userID"]) != excluded.end()) continue;
        all.push_back(m);
    }
    return Outcome::okJson(slice(all, intArg(args, "offset"), intArg(args, "count")));
}

Outcome membersInfo(Core& core, const Json& args) {
    const std::string id = textArg(args, "groupID");
    Json g;
    if (auto e = loadGroup(core, id, g, false)) return *e;
    Json out = Json::array();
    // Keeps the order of the IDs asked for. Users who are not members are left out without an
    // error, so the answer can be shorter than the request.
    for (const auto& u : idsOf(args, "userIDList"))
        if (u.is_string())
            if (auto m = core.store().get(kind::kMember, memberKey(id, u.get<std::string>())))
                out.push_back(*m);
    return Outcome::okJson(out);
}

// Any member may invite, but removing needs owner or admin rights, hence !add as the manage flag.
// Users who can't be added or removed are passed over and the call still returns ok.
Outcome changeMembers(Core& core, const Json& args, bool add) {
    const std::string id = textArg(args, "groupID");
    Json g;
    if (auto e = loadGroup(core, id, g, !add)) return *e;
    for (const auto& u : idsOf(args, "userIDList")) {
        if (!u.is_string()) continue;
        const std::string user = u.get<std::string>();
        const int role = roleOf(core, id, user);
        if (add && role == 0) addMember(core, g, user, kMember);
        // The target's role must be strictly lower: an admin at 60 can remove a member at 20 but
        // not another admin, the owner or themselves.
        if (!add && role != 0 && role < roleOf(core, id, core.selfID())) {
            // The row is copied first, since the event needs it after the removal.
            const Json m = *core.store().get(kind::kMember, memberKey(id, user));
            core.store().remove(kind::kMember, memberKey(id, user));
            saveGroupCount(core, g);
            core.emitJson(Listener::Group, event::kGroupMemberDeleted, m);
        }
    }
    return Outcome::ok();
}

Outcome setMember(Core& core, const std::string& groupID, const std::string& userID,
                  const Json& fields) {
    auto m = core.store().get(kind::kMember, memberKey(groupID, userID));
    if (!m) return Outcome::error(kErrNotFound, "member not found");
    // Merges into the stored row: absent or null fields keep their value. The two IDs are skipped
    // because they form the row's key, and changing them would leave the row filed under another
    // user's name.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.key() != "groupID" && it.key() != "userID" && !it.value().is_null())
            (*m)[it.key()] = it.value();
    core.store().put(kind::kMember, memberKey(groupID, userID), *m, groupID);
    core.emitJson(Listener::Group, event::kGroupMemberInfoChanged, *m);
    return Outcome::ok();
}

Outcome setGroupInfo(Core& core, const Json& args) {
    const Json info = jsonArg(args, "groupInfo");
    if (!info.is_object()) return Outcome::error(kErrArgs, "groupInfo is not a JSON object");
    Json g;
    if (auto e = loadGroup(core, jsafe::text(info, "groupID"), g, true)) return *e;
    // Only these fields can be changed this way; status, owner or count in the request are
    // ignored. Null leaves a field alone, while an empty string overwrites it.
    for (const char* f : {"groupName", "notification", "introduction", "faceURL", "ex",
                          "needVerification", "lookMemberInfo", "applyMemberFriend"})
        if (info.contains(f) && !info[f].is_null()) g[f] = info[f];
    core.store().put(kind::kGroup, jsafe::text(g, "groupID"), g);
    core.emitJson(Listener::Group, event::kGroupInfoChanged, g);
    fileGroupConversation(core, g);
    return Outcome::ok();
}

Outcome transferOwner(Core& core, const Json& args) {
    const std::string id = textArg(args, "groupID"), to = textArg(args, "userID");
    Json g;
    if (auto e = loadGroup(core, id, g, true)) return *e;
    // loadGroup also lets admins through, so the owner is checked separately.
    if (roleOf(core, id, core.selfID()) != kOwner)
        return Outcome::error(kErrNoPermission, "owner only");
    if (roleOf(core, id, to) == 0) return Outcome::error(kErrNotFound, "member not found");
    // The old owner drops to plain member, not admin. The order matters when the owner names
    // themselves: the role goes from 100 to 20 and back to 100, where the reverse order would
    // leave the group without an owner.
    setMember(core, id, core.selfID(), Json{{"roleLevel", kMember}});
    setMember(core, id, to, Json{{"roleLevel", kOwner}});
    // The owner is recorded twice, here and as a member role. Rights checks read the role, so both
    // have to change together.
    g["ownerUserID"] = to;
    core.store().put(kind::kGroup, id, g);
    core.emitJson(Listener::Group, event::kGroupInfoChanged, g);
    return Outcome::ok();
}

// Serves two views of one list: the user's own applications, or those of others in groups where
// the user is owner or admin. Answered applications are included in both.
Outcome groupApplications(Core& core, bool asApplicant) {
    if (auto e = needLogin(core)) return *e;
    Json out = Json::array();
    for (const auto& a : core.store().list(kind::kGroupRequest)) {
        const bool mine = jsafe::text(a, "userID") == core.selfID();
        if (asApplicant
                ? mine
                : (!mine && roleOf(core, jsafe::text(a, "groupID"), core.selfID()) >= kAdmin))
            out.push_back(a);
    }
    return Outcome::okJson(out);
}

Outcome answerGroupApplication(Core& core, const Json& args, bool accept) {
    const std::string id = textArg(args, "groupID"), user = textArg(args, "userID");
    Json g;
    if (auto e = loadGroup(core, id, g, true)) return *e;
    auto app = core.store().get(kind::kGroupRequest, memberKey(id, user));
    // An application can be answered once; a second answer finds handleResult at 1 or -1 and gets
    // not found.
    if (!app || int(jsafe::integer(*app, "handleResult")) != 0)
        return Outcome::error(kErrNotFound, "no open application");
    (*app)["handleResult"] = accept ? 1 : -1;
    (*app)["handleUserID"] = core.selfID();
    (*app)["handledMsg"] = textArg(args, "handleMsg");
    (*app)["handledTime"] = nowMs();
    core.store().put(kind::kGroupRequest, memberKey(id, user), *app, id);
    core.emitJson(Listener::Group,
                  accept ? event::kGroupApplicationAccepted : event::kGroupApplicationRejected,
                  *app);
    // The applicant may have been invited in the meantime, in which case the existing row and role
    // are kept.
    if (accept && roleOf(core, id, user) == 0) addMember(core, g, user, kMember);
    return Outcome::ok();
}

// Runs during static initialisation, the constant being there only to trigger it. For the calls
// that change something, group_link.cpp registers a linked handler under the same name.
const bool groupOpsRegistered = [] {
    Core::addHandler("create_group", createGroup);
    Core::addHandler("join_group", joinGroup);
    Core::addHandler("quit_group", [](Core& c, const Json& a) { return leaveGroup(c, a, false); });
    Core::addHandler("dismiss_group",
                     [](Core& c, const Json& a) { return leaveGroup(c, a, true); });
    Core::addHandler("get_specified_groups_info", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        Json out = Json::array();
        // Membership is not required here, and unknown IDs are left out of the answer.
        for (const auto& id : idsOf(a, "groupIDList"))
            if (id.is_string())
                if (auto g = c.store().get(kind::kGroup, id.get<std::string>())) out.push_back(*g);
        return Outcome::okJson(out);
    });
    Core::addHandler("set_group_info", setGroupInfo);
    Core::addHandler("get_joined_group_list", [](Core& c, const Json&) {
        if (auto e = needLogin(c)) return *e;
        return Outcome::okJson(joinedGroups(c));
    });
    Core::addHandler("get_joined_group_list_page", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        return Outcome::okJson(slice(joinedGroups(c), intArg(a, "offset"), intArg(a, "count")));
    });
    Core::addHandler("is_join_group", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        // The answer is the text true or false, for unknown groups too, which give false.
        return Outcome::ok(roleOf(c, textArg(a, "groupID"), c.selfID()) != 0 ? "true" : "false");
    });
    Core::addHandler("search_groups", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        const Json p = jsonArg(a, "searchParam");
        // A searchParam that is not an object counts as an empty keyword list and not as an error.
        const Json keywords = p.is_object() ? jsafe::list(p, "keywordList") : Json::array();
        Json out = Json::array();
        for (const auto& g : joinedGroups(c))
            if (matchesKeywords(g, keywords, {"groupID", "groupName"})) out.push_back(g);
        return Outcome::okJson(out);
    });
    Core::addHandler("get_group_member_list", memberList);
    Core::addHandler("get_group_member_list_by_join_time_filter", membersByJoinTime);
    Core::addHandler("get_specified_group_members_info", membersInfo);
    Core::addHandler("get_group_member_owner_and_admin", [](Core& c, const Json& a) {
        // Works on a copy, as the arguments are const. Filter 5 selects owner and admins, and the
        // largest 32-bit count takes them all at once.
        Json args = a;
        args["filter"] = 5;
        args["offset"] = 0;
        args["count"] = INT32_MAX;
        return memberList(c, args);
    });
    Core::addHandler("search_group_members", [](Core& c, const Json& a) {
        const Json p = jsonArg(a, "searchParam");
        if (!p.is_object()) return Outcome::error(kErrArgs, "searchParam is not a JSON object");
        Json g;
        const std::string id = jsafe::text(p, "groupID");
        if (auto e = loadGroup(c, id, g, false)) return *e;
        Json all = Json::array();
        // Matches are collected first and sliced afterwards, so offset and count apply to the
        // hits. Without a count all of them are returned.
        for (const auto& m : c.store().list(kind::kMember, id))
            if (matchesKeywords(m, jsafe::list(p, "keywordList"), {"userID", "nickname"}))
                all.push_back(m);
        return Outcome::okJson(slice(all, int(jsafe::integer(p, "offset")), int(jsafe::integer(p, "count", INT32_MAX))));
    });
    Core::addHandler("set_group_member_info", [](Core& c, const Json& a) {
        const Json info = jsonArg(a, "info");
        if (!info.is_object()) return Outcome::error(kErrArgs, "info is not a JSON object");
        Json g;
        const std::string id = jsafe::text(info, "groupID"),
                          user = jsafe::text(info, "userID");
        if (auto e = loadGroup(c, id, g, user != c.selfID())) return *e;
        return setMember(c, id, user, info);
    });
    Core::addHandler("kick_group_member",
                     [](Core& c, const Json& a) { return changeMembers(c, a, false); });
    Core::addHandler("invite_user_to_group",
                     [](Core& c, const Json& a) { return changeMembers(c, a, true); });
    Core::addHandler("transfer_group_owner", transferOwner);
    Core::addHandler("change_group_mute", [](Core& c, const Json& a) {
        Json g;
        if (auto e = loadGroup(c, textArg(a, "groupID"), g, true)) return *e;
        // Mute and unmute overwrite the same status field. A dismissed group can't be revived this
        // way, as loadGroup finds no member row in it.
        g["status"] = intArg(a, "mute") ? kGroupMuted : kGroupOk;
        c.store().put(kind::kGroup, jsafe::text(g, "groupID"), g);
        c.emitJson(Listener::Group, event::kGroupInfoChanged, g);
        return Outcome::ok();
    });
    Core::addHandler("change_group_member_mute", [](Core& c, const Json& a) {
        Json g;
        if (auto e = loadGroup(c, textArg(a, "groupID"), g, true)) return *e;
        const int64_t seconds = intArg(a, "seconds");
        // Turns a duration into an end time in milliseconds: 60 seconds become the current time
        // plus 60000. Zero or less stores 0, the value a new member starts with.
        return setMember(c, textArg(a, "groupID"), textArg(a, "userID"),
                         Json{{"muteEndTime", seconds > 0 ? nowMs() + seconds * 1000 : 0}});
    });
    Core::addHandler("get_group_application_list_as_recipient",
                     [](Core& c, const Json&) { return groupApplications(c, false); });
    Core::addHandler("get_group_application_list_as_applicant",
                     [](Core& c, const Json&) { return groupApplications(c, true); });
    Core::addHandler("accept_group_application",
                     [](Core& c, const Json& a) { return answerGroupApplication(c, a, true); });
    Core::addHandler("refuse_group_application",
                     [](Core& c, const Json& a) { return answerGroupApplication(c, a, false); });
    Core::addHandler("get_group_application_unhandled_count", [](Core& c, const Json& a) {
        // Covers only groups the user manages, and passes a login error on unchanged.
        const Outcome list = groupApplications(c, false);
        if (list.errCode) return list;
        int64_t n = 0;
        // The list comes back as JSON text, so it is parsed again; each open application adds 1
        // and each answered one 0.
        for (const auto& app : Json::parse(list.data)) n += int(jsafe::integer(app, "handleResult")) == 0;
        (void)a;
        return Outcome::ok(std::to_string(n));
    });
    return true;
}();

}  // namespace
}  // namespace fenk::imcore
