/*
 * Runs chat groups for the relay: creation, membership, roles, mutes, join requests and the check
 * before a message is sent. Each group is one JSON object in the "groups" array of the shared
 * context, found by ID and then changed in place. handle() routes a request frame to one method,
 * which checks the caller's role and rights before it writes. Most changes end in publish(), which
 * raises the revision, pushes the new state to those concerned and builds the reply. Membership is
 * mirrored into the message service's conversation, so the member lists must be changed through
 * addMembers() and removeMembers().
 */
#include "backend/groups/relay_groups.h"

#include "util/json_safe.h"

#include "backend/groups/group_rights.h"
#include "backend/accounts/privacy_prefs.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <set>
#include <string_view>
#include <utility>

namespace fenk::backend {

namespace {

using relay_json::reply;
using relay_json::text;
namespace code = relay_code;

// A record without a status reads as 0, an open group. Muting switches between 0 and 3; once a
// group is 2, handle() refuses every group frame for it, so none of the methods it calls can
// reopen it.
enum GroupStatus : int { kGroupOk = 0, kGroupDismissed = 2, kGroupMuted = 3 };
// Both limits count UTF-16 units, as QString::size() does, so a character outside the basic plane
// takes two. A name of 64 units passes and one of 65 is refused.
constexpr qsizetype kMaxGroupName = 64, kMaxGroupNotice = 2000;

qint64 groupNow() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::string s(const QString& t) {
    return t.toStdString();
}

QStringList groupIDList(const Json& g, const char* key) {
    return relayIDs(g, key);
}

Json groupIDJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(s(id));
    return out;
}

// Drops repeated IDs before storing, keeping the first of each, so the stored order stays that of
// joining or promotion.
void setGroupList(Json& g, const char* key, QStringList ids) {
    ids.removeDuplicates();
    g[key] = groupIDJson(ids);
}

// Gives 0 for a missing key and for a value that is not an integer, such as 5.0 or "5". Callers
// rely on 0 meaning no time, no mute or no revision yet.
qint64 groupNumber(const Json& o, const std::string& key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Returns a reference into g, creating the object if the key is missing and replacing a value of
// another type with an empty object. Writes through the reference change the group itself.
Json& groupMap(Json& g, const char* key) {
    if (!g[key].is_object()) g[key] = Json::object();
    return g[key];
}

}  // namespace

// Looks a group up through an index from ID to array position and checks each hit against the
// array, so a stale index costs time but gives no wrong group. Dismissed groups are found too;
// callers test the status. The pointer refers into the array, so appending a group may invalidate
// it.
Json* RelayGroups::find(const QString& groupID) {
    if (groupID.isEmpty()) return nullptr;
    Json& all = ctx_.array("groups");
    // Groups are only ever appended; a place that no longer holds its group
    // (the data was loaded again) makes the index again.
    const auto at = [&](qsizetype i) -> Json* {
        // A stored position counts only if it lies inside the array and the entry there still
        // carries this ID.
        return i < qsizetype(all.size()) && text(all[size_t(i)], "groupID") == groupID ? &all[size_t(i)] : nullptr;
    };
    if (const auto hint = where_.constFind(groupID); hint != where_.constEnd())
        if (Json* g = at(*hint)) return g;
    // With the same array at the same size and no entry for the ID, the group is absent, so
    // unknown IDs are answered without a scan.
    if (indexedArray_ == &all && indexedSize_ == all.size() && !where_.contains(groupID)) return nullptr;
    // Another array, or one that has shrunk, makes the stored positions meaningless, so indexing
    // restarts from 0.
    if (indexedArray_ != &all || indexedSize_ > all.size()) {
        where_.clear();
        indexedSize_ = 0;
    }
    // Indexes just the new tail: with 5 groups indexed and 7 in the array, positions 5 and 6 are
    // added.
    for (size_t i = indexedSize_; i < all.size(); ++i) where_.insert(text(all[i], "groupID"), qsizetype(i));
    indexedArray_ = &all;
    indexedSize_ = all.size();
    if (const auto hint = where_.constFind(groupID); hint != where_.constEnd())
        if (Json* g = at(*hint)) return g;
    // A place taken by another group: the array changed under the index.
    where_.clear();
    // A full rebuild covers an array of unchanged size whose entries have moved, which the size
    // test above cannot notice.
    for (size_t i = 0; i < all.size(); ++i) where_.insert(text(all[i], "groupID"), qsizetype(i));
    const auto again = where_.constFind(groupID);
    return again != where_.constEnd() ? at(*again) : nullptr;
}

// Membership is tested first, so an ID left in "owner" or "admins" without being a member has no
// role. The result is 0 for a stranger, and the callers' comparisons need 0 < kMember < kAdmin <
// kOwner.
int RelayGroups::roleOf(const Json& g, const QString& userID) {
    if (!groupIDList(g, "members").contains(userID)) return 0;
    if (text(g, "owner") == userID) return kOwner;
    return groupIDList(g, "admins").contains(userID) ? kAdmin : kMember;
}

// Returns null when there is no usable record, which holds() treats differently from a record that
// grants nothing. The pointer refers into g, so read it before the admin records are changed.
const Json* RelayGroups::adminRecord(const Json& g, const QString& userID) {
    const auto records = g.find("adminRecords");
    if (records == g.end() || !records->is_object()) return nullptr;
    const auto it = records->find(s(userID));
    return it != records->end() && it->is_object() ? &*it : nullptr;
}

// The owner holds every right and a plain member none. An admin without a record holds all but
// "addAdmins"; one with a record holds just the rights stored there as boolean true, so a missing
// flag or a 1 denies.
bool RelayGroups::holds(const Json& g, const QString& userID, const char* right) {
    const int role = roleOf(g, userID);
    if (role == kOwner) return true;
    if (role != kAdmin) return false;
    const Json* record = adminRecord(g, userID);
    if (!record) return std::string_view(right) != "addAdmins";
    const Json rights = record->value("rights", Json::object());
    return rights.is_object() && rights.value(right, Json()) == true;
}

// Builds the full snapshot that clients receive, with every member listed. For a channel the
// caller must trim the list before it reaches a subscriber, as publish() and stateFor() do.
Json RelayGroups::state(const Json& g) {
    // A dismissed group shows no members and a count of 0, although its record keeps the list so
    // that publish() can still reach them.
    const QStringList members = g.value("status", 0) == kGroupDismissed
                                    ? QStringList()
                                    : groupIDList(g, "members");
    const std::string id = g.value("groupID", std::string());
    const Json info = {{"groupID", id},
                       {"groupName", g.value("name", std::string())},
                       {"notification", g.value("notification", std::string())},
                       {"introduction", g.value("introduction", std::string())},
                       {"faceURL", g.value("faceURL", std::string())},
                       {"ownerUserID", g.value("owner", std::string())},
                       {"createTime", groupNumber(g, "createTime")},
                       {"memberCount", members.size()},
                       {"status", g.value("status", 0)},
                       {"creatorUserID", g.value("creator", g.value("owner", std::string()))},
                       {"groupType", 2},
                       {"ex", g.value("ex", std::string())},
                       {"needVerification", g.value("needVerification", 0)},
                       {"lookMemberInfo", 0},
                       {"applyMemberFriend", 0}};
    const Json joined = g.value("joined", Json::object()), mutes = g.value("muteEnd", Json::object()),
               names = g.value("memberNames", Json::object());
    Json list = Json::array();
    const QStringList adminList = groupIDList(g, "admins");
    // A set keeps the role test below quick for each member; calling roleOf() here would read both
    // lists again for every one of them.
    const QSet<QString> admins(adminList.begin(), adminList.end());
    const QString owner = text(g, "owner");
    for (const QString& u : members) {
        const Json p = ctx_.profile(u);
        const std::string uid = s(u);
        const auto named = names.find(uid);
        // The nickname is the one set in this group if there is one, then the profile's, then the
        // user ID. The role is worked out from the same owner and admin lists that roleOf() uses.
        list.push_back({{"groupID", id},
                        {"userID", uid},
                        {"nickname", named != names.end() && named->is_string()
                                         ? named->get<std::string>()
                                         : p.is_object() ? p.value("nickname", uid) : uid},
                        {"faceURL", p.is_object() ? p.value("faceURL", std::string()) : ""},
                        {"roleLevel", u == owner ? kOwner : admins.contains(u) ? kAdmin : kMember},
                        {"joinTime", groupNumber(joined, uid)},
                        {"joinSource", 2},
                        {"inviterUserID", ""},
                        {"muteEndTime", groupNumber(mutes, uid)},
                        {"operatorUserID", ""},
                        {"ex", ""}});
    }
    return {{"group", info}, {"members", list}, {"rev", groupNumber(g, "rev")}};
}

// Call this last, after the group has its final form, since the snapshot is taken here. former
// holds users who should still hear of the change though they may no longer be members, such as
// those just removed. The returned reply carries the same state for the requester.
Json RelayGroups::publish(Json& g, const QSet<QString>& former, const char* change,
                          const QString& by) {
    // Raised before the snapshot, so that pushes and reply carry the new number: a group at
    // revision 7 goes out as 8.
    g["rev"] = groupNumber(g, "rev") + 1;
    // Owner and admins may revoke and pin for everyone; keep that in step with roles.
    QSet<QString> managers;
    if (g.value("status", 0) != kGroupDismissed) {
        for (const QString& u : groupIDList(g, "admins")) managers.insert(u);
        if (const QString owner = text(g, "owner"); !owner.isEmpty()) managers.insert(owner);
    }
    // Replaces the whole set, so a demoted admin or former owner loses the manager's powers at
    // once. For a dismissed group the set is empty.
    ctx_.im.conversations[ImService::groupID(text(g, "groupID"))].managers = managers;
    Json st = state(g);
    st["change"] = change;
    st["operatorUserID"] = s(by);
    Json push = st;
    push["type"] = "groupState";
    QSet<QString> to = former;
    // Takes the users that addMembers() collected and empties the set in one step. This happens
    // for ordinary groups too, or their joiners would be carried into the next channel's push.
    const QSet<QString> joiners = std::exchange(joiners_, {});
    if (group_rights::isChannel(g)) {
        // Subscribers neither see one another nor hear of each coming and
        // going: a join tells the managers and those it concerns.
        const std::string_view what = change;
        const bool membership = what == "joined" || what == "invited" || what == "kicked" || what == "quit";
        to += joiners;
        if (!by.isEmpty()) to.insert(by);
        // For a change of membership only managers are added from the list; for other changes,
        // such as "info", every member is. With 2 managers and 500 subscribers, one user joining
        // by itself reaches 3 people.
        for (const QString& u : groupIDList(g, "members"))
            if (!membership || managers.contains(u)) to.insert(u);
        Json trimmed = push;
        for (const QString& u : to) {
            if (managers.contains(u)) {
                ctx_.push(u, push);
                continue;
            }
            // A subscriber gets at most its own record, and somebody already removed gets an empty
            // list. The count in the group info is left whole, so subscribers still learn the
            // size.
            trimmed["members"] = ownRecord(push["members"], u);
            ctx_.push(u, trimmed);
        }
        // The reply follows the same rule as the push: only a manager gets the full list back.
        if (managers.contains(by)) return reply(0, "", st);
        st["members"] = ownRecord(st["members"], by);
        return reply(0, "", st);
    }
    for (const QString& u : groupIDList(g, "members")) to.insert(u);
    for (const QString& u : to) ctx_.push(u, push);
    if (!former.isEmpty() && ctx_.membersGone) ctx_.membersGone(text(g, "groupID"), former);
    return reply(0, "", st);
}

// Gives an array of the user's own record, or an empty one if the user is not listed, so clients
// read the same shape as the full list.
Json RelayGroups::ownRecord(const Json& members, const QString& userID) {
    Json out = Json::array();
    const std::string uid = s(userID);
    for (const Json& m : members)
        if (m.is_object() && m.value("userID", std::string()) == uid) out.push_back(m);
    return out;
}

// The snapshot for one viewer outside a change: in a channel, anyone below admin sees only their
// own record.
Json RelayGroups::stateFor(const Json& g, const QString& viewer) {
    Json st = state(g);
    if (group_rights::isChannel(g) && roleOf(g, viewer) < kAdmin) st["members"] = ownRecord(st["members"], viewer);
    return st;
}

// Adds users without checking rights, consent or bots; callers do that first. Someone already in
// the group is skipped and keeps the old join time, and since the list grows during the loop, an
// ID given twice is added once.
void RelayGroups::addMembers(Json& g, const QStringList& users) {
    QStringList members = groupIDList(g, "members");
    Json& joined = groupMap(g, "joined");
    for (const QString& u : users) {
        if (members.contains(u)) continue;
        members << u;
        // Remembered until the next publish(), which needs to tell new subscribers of a channel
        // that they are in.
        joiners_.insert(u);
        joined[s(u)] = groupNow();
    }
    setGroupList(g, "members", members);
    // The conversation must hold the same members as the record, so it is replaced whole instead
    // of being patched.
    ctx_.im.conversations[ImService::groupID(text(g, "groupID"))].members =
        QSet<QString>(members.begin(), members.end());
}

// Also clears what hangs on membership. An admin record left behind would bring back the old
// rights and promoter if the user returned and became an admin again.
void RelayGroups::removeMembers(Json& g, const QStringList& users) {
    QStringList members = groupIDList(g, "members"), admins = groupIDList(g, "admins");
    for (const QString& u : users) {
        members.removeAll(u);
        admins.removeAll(u);
        groupMap(g, "muteEnd").erase(s(u));
        groupMap(g, "adminRecords").erase(s(u));
    }
    setGroupList(g, "members", members);
    setGroupList(g, "admins", admins);
    ctx_.im.conversations[ImService::groupID(text(g, "groupID"))].members =
        QSet<QString>(members.begin(), members.end());
}

// Returns nothing for a frame type that is not about groups, so the caller can tell that from a
// refusal, which is a reply with an error code.
std::optional<Json> RelayGroups::handle(const QString& me, const std::string& type,
                                        const Json& frame) {
    if (type == "groupCreate") return create(me, frame);
    static const std::set<std::string> known = {
        "groupInvite", "groupKick",  "groupQuit",       "groupDismiss",   "groupTransfer",
        "groupSetInfo", "groupMute", "groupMuteMember", "groupSetMember", "groupJoin",
        "groupAnswer"};
    if (!known.count(type)) return std::nullopt;
    Json* g = find(text(frame, "groupID"));
    if (!g || g->value("status", 0) == kGroupDismissed) return reply(code::kNotFound, "no such group");
    // Joining comes before the membership test because the sender is normally not a member yet.
    if (type == "groupJoin") return join(me, *g, frame);
    if (!roleOf(*g, me)) return reply(code::kNotMember, "not a member of the group");
    if (type == "groupInvite") return invite(me, *g, frame);
    if (type == "groupKick") return kick(me, *g, frame);
    if (type == "groupQuit") return quit(me, *g);
    if (type == "groupDismiss") return dismiss(me, *g);
    if (type == "groupTransfer") return transfer(me, *g, frame);
    if (type == "groupSetInfo") return setInfo(me, *g, frame);
    if (type == "groupMute") return mute(me, *g, frame);
    if (type == "groupMuteMember") return muteMember(me, *g, frame);
    if (type == "groupSetMember") return setMember(me, *g, frame);
    // Only "groupAnswer" can get this far: the other known types have returned above. A type added
    // to the set needs its own branch before this line.
    return answer(me, *g, frame);
}

// Checks every user before anything is stored, so one unknown, unwilling or barred user refuses
// the whole group. The creator becomes the owner.
Json RelayGroups::create(const QString& me, const Json& frame) {
    const Json info = frame.value("group", Json::object());
    if (!info.is_object()) return reply(code::kMalformed, "\"group\" must be an object");
    QString id = text(info, "groupID");
    // find() also returns dismissed groups, so the ID of a dismissed group cannot be taken again.
    if (!id.isEmpty() && find(id)) return reply(code::kMalformed, "the group already exists");
    if (id.isEmpty())
        id = QString::number(QRandomGenerator::system()->bounded(100'000'000, 999'999'999));
    const QStringList admins = relayIDs(frame, "adminIDs"), members = relayIDs(frame, "memberIDs");
    for (const QString& u : admins + members)
        if (!ctx_.known(u)) return reply(code::kNotFound, "no such user " + s(u));
    // Clients recognise this refusal by its phrase and invite such users instead.
    for (const QString& u : admins + members)
        if (u != me && asksConsent(u)) return reply(code::kNoRight, "用户设置了进群需要我同意: " + s(u));
    if (ctx_.data && !group_rights::firstGroupShyBot(*ctx_.data, admins + members).isEmpty())
        return reply(code::kNoRight, "this bot cannot be added to groups");
    Json g = {{"groupID", s(id)},
              {"name", info.value("groupName", std::string())},
              {"owner", s(me)},
              {"creator", s(me)},
              {"members", Json::array()},
              {"admins", Json::array()},
              {"createTime", groupNow()},
              {"status", kGroupOk}};
    for (const char* k : {"notification", "introduction", "faceURL", "ex"})
        g[k] = info.value(k, std::string());
    // A new group is never a channel, whatever its creator's "ex" says.
    g["ex"] = group_rights::exWithChannelMark(g["ex"].get<std::string>(), false);
    g["needVerification"] = info.value("needVerification", 0);
    // The creator goes first in the list; naming them again among the admins or members does no
    // harm, as repeats are skipped.
    addMembers(g, QStringList{me} + admins + members);
    QStringList a = admins;
    // The owner's role comes from "owner" alone, so the creator is kept out of the admin list.
    a.removeAll(me);
    setGroupList(g, "admins", a);
    ctx_.array("groups").push_back(std::move(g));
    // g has been moved from, so the stored copy at the end of the array is the one to publish.
    return publish(ctx_.array("groups").back(), {}, "created", me);
}

// All or nothing: every check runs over the full list before the first user is added.
Json RelayGroups::invite(const QString& me, Json& g, const Json& frame) {
    // A channel's admins invite through the channel's invitations, which the owner approves.
    if (group_rights::isChannel(g) && roleOf(g, me) < kOwner)
        return reply(code::kNoRight, "only the owner adds to a channel directly");
    if (g.value("needVerification", 0) == 1 && roleOf(g, me) < kAdmin)
        return reply(code::kNoRight, "only the owner or an admin invites to this group");
    const QStringList users = relayIDs(frame, "userIDs");
    if (users.isEmpty()) return reply(code::kMalformed, "\"userIDs\" lists nobody");
    for (const QString& u : users)
        if (!ctx_.known(u)) return reply(code::kNotFound, "no such user " + s(u));
    // Consent matters only for newcomers. Someone already in the group passes here and is skipped
    // by addMembers().
    for (const QString& u : users)
        if (!roleOf(g, u) && asksConsent(u)) return reply(code::kNoRight, "用户设置了进群需要我同意: " + s(u));
    if (ctx_.data && !group_rights::firstGroupShyBot(*ctx_.data, users).isEmpty())
        return reply(code::kNoRight, "this bot cannot be added to groups");
    addMembers(g, users);
    return publish(g, {}, "invited", me);
}

// Checks the whole list before removing anyone, so one stranger or equal in it leaves the group
// untouched.
Json RelayGroups::kick(const QString& me, Json& g, const Json& frame) {
    const int mine = roleOf(g, me);
    if (mine < kAdmin || !holds(g, me, "banUsers"))
        return reply(code::kNoRight, "only the owner or an admin allowed to ban removes members");
    const QStringList users = relayIDs(frame, "userIDs");
    if (users.isEmpty()) return reply(code::kMalformed, "\"userIDs\" lists nobody");
    for (const QString& u : users) {
        const int theirs = roleOf(g, u);
        if (!theirs) return reply(code::kNotMember, s(u) + " is not a member of the group");
        // Equal rank is refused too: an admin cannot remove another admin, and nobody can remove
        // themselves this way.
        if (theirs >= mine) return reply(code::kNoRight, "cannot remove " + s(u));
    }
    removeMembers(g, users);
    // The removed users are passed on because they are no longer in the member list and would
    // otherwise not hear of it.
    return publish(g, QSet<QString>(users.begin(), users.end()), "kicked", me);
}

Json RelayGroups::quit(const QString& me, Json& g) {
    if (roleOf(g, me) == kOwner)
        return reply(code::kNoRight, "the owner transfers the group or dismisses it instead");
    removeMembers(g, {me});
    return publish(g, {me}, "quit", me);
}

// The record stays in the array with a final status instead of being erased, which keeps the
// positions used by find() valid.
Json RelayGroups::dismiss(const QString& me, Json& g) {
    if (roleOf(g, me) != kOwner) return reply(code::kNoRight, "only the owner dismisses the group");
    const QStringList members = groupIDList(g, "members");
    g["status"] = kGroupDismissed;
    // Only the conversation is emptied; the record's own list stays.
    ctx_.im.conversations[ImService::groupID(text(g, "groupID"))].members.clear();
    return publish(g, QSet<QString>(members.begin(), members.end()), "dismissed", me);
}

// The new owner leaves the admin list and loses the admin record, since ownership already grants
// every right. The former owner stays a member and is not made an admin here.
Json RelayGroups::transfer(const QString& me, Json& g, const Json& frame) {
    if (roleOf(g, me) != kOwner) return reply(code::kNoRight, "only the owner hands the group on");
    const QString to = text(frame, "userID");
    if (to == me) return reply(code::kMalformed, "already the owner");
    if (!roleOf(g, to)) return reply(code::kNotMember, s(to) + " is not a member of the group");
    g["owner"] = s(to);
    QStringList admins = groupIDList(g, "admins");
    admins.removeAll(to);
    groupMap(g, "adminRecords").erase(s(to));
    setGroupList(g, "admins", admins);
    return publish(g, {}, "transferred", me);
}

// Checks all fields first and writes afterwards, so a refused request changes nothing. Text fields
// of another type are ignored, while a bad needVerification refuses the request.
Json RelayGroups::setInfo(const QString& me, Json& g, const Json& frame) {
    if (!holds(g, me, "changeInfo"))
        return reply(code::kNoRight, "only the owner or an admin allowed to change info edits the group");
    const Json info = frame.value("info", Json::object());
    if (!info.is_object()) return reply(code::kMalformed, "\"info\" must be an object");
    if (info.contains("groupName") && info["groupName"].is_string()) {
        const QString name = QString::fromStdString(info["groupName"].get<std::string>()).trimmed();
        if (name.isEmpty()) return reply(code::kMalformed, "a group keeps a name");
        if (name.size() > kMaxGroupName) return reply(code::kMalformed, "the group name is too long");
    }
    if (info.contains("notification") && info["notification"].is_string() &&
        QString::fromStdString(info["notification"].get<std::string>()).size() > kMaxGroupNotice)
        return reply(code::kMalformed, "the notice is too long");
    if (info.contains("needVerification") &&
        (!info["needVerification"].is_number_integer() || info["needVerification"].get<int>() < 0 ||
         info["needVerification"].get<int>() > 2))
        return reply(code::kMalformed, "needVerification is 0, 1 or 2");
    if (info.contains("groupName") && info["groupName"].is_string()) g["name"] = info["groupName"];
    // Read before the loop below, which may replace "ex" with the client's text; afterwards the
    // old mark could no longer be told.
    const bool channel = group_rights::isChannel(g);
    for (const char* k : {"notification", "introduction", "faceURL", "ex"})
        if (info.contains(k) && info[k].is_string()) g[k] = info[k];
    // The channel mark stays as the server keeps it.
    g["ex"] = group_rights::exWithChannelMark(g.value("ex", std::string()), channel);
    if (info.contains("needVerification") && info["needVerification"].is_number_integer())
        g["needVerification"] = info["needVerification"];
    return publish(g, {}, "info", me);
}

Json RelayGroups::mute(const QString& me, Json& g, const Json& frame) {
    if (!holds(g, me, "banUsers"))
        return reply(code::kNoRight, "only the owner or an admin allowed to ban mutes the group");
    // Unmuting sets the status to open. That cannot revive a dismissed group, since handle() has
    // already turned those away.
    g["status"] = jsafe::flag(frame, "mute") ? kGroupMuted : kGroupOk;
    return publish(g, {}, "muted", me);
}

Json RelayGroups::muteMember(const QString& me, Json& g, const Json& frame) {
    const QString u = text(frame, "userID");
    const int mine = roleOf(g, me), theirs = roleOf(g, u);
    if (mine < kAdmin || !holds(g, me, "banUsers"))
        return reply(code::kNoRight, "only the owner or an admin allowed to ban mutes members");
    if (!theirs) return reply(code::kNotMember, s(u) + " is not a member of the group");
    if (theirs >= mine) return reply(code::kNoRight, "cannot mute " + s(u));
    const qint64 seconds = groupNumber(frame, "seconds");
    // Stores the end of the mute in milliseconds: 60 seconds set at 1,000,000 ends at 1,060,000.
    // Zero, a negative number or a missing value stores 0, which lifts the mute.
    groupMap(g, "muteEnd")[s(u)] = seconds > 0 ? groupNow() + seconds * 1000 : 0;
    return publish(g, {}, "memberMuted", me);
}

// Handles a role change and a nickname in one frame. If the role change is refused, the nickname
// is not stored either.
Json RelayGroups::setMember(const QString& me, Json& g, const Json& frame) {
    const QString u = text(frame, "userID");
    const Json info = frame.value("info", Json::object());
    if (!info.is_object()) return reply(code::kMalformed, "\"info\" must be an object");
    const int mine = roleOf(g, me), theirs = roleOf(g, u);
    if (!theirs) return reply(code::kNotMember, s(u) + " is not a member of the group");
    // Sending the role the member already has is no change, so a client may return the whole
    // record just to alter the nickname.
    const bool roleChange = info.contains("roleLevel") && info["roleLevel"].is_number_integer() &&
                            info["roleLevel"].get<int>() != theirs;
    if (roleChange) {
        const int role = info["roleLevel"].get<int>();
        if (u == me || theirs == kOwner || (role != kAdmin && role != kMember))
            return reply(code::kNoRight, "only the owner or an admin allowed to add admins makes or unmakes admins");
        // An admin with the right promotes members and unmakes only the admins it promoted.
        const Json* record = adminRecord(g, u);
        // Without a record there is no known promoter, so only the owner can demote that admin.
        const bool promotedByMe = record && text(*record, "promotedBy") == me;
        const bool allowed = mine == kOwner ||
                             (mine == kAdmin && holds(g, me, "addAdmins") &&
                              (role == kAdmin ? theirs == kMember : promotedByMe));
        if (!allowed)
            return reply(code::kNoRight, "only the owner or an admin allowed to add admins makes or unmakes admins");
        QStringList admins = groupIDList(g, "admins");
        if (role == kAdmin) admins << u; else admins.removeAll(u);
        setGroupList(g, "admins", admins);
        // Erased so that a later promotion does not start with the old rights and promoter.
        if (role == kMember) groupMap(g, "adminRecords").erase(s(u));
    } else if (u != me && (mine < kAdmin || theirs >= mine)) {
        return reply(code::kNoRight, "cannot change " + s(u));
    }
    if (info.contains("nickname") && info["nickname"].is_string())
        groupMap(g, "memberNames")[s(u)] = info["nickname"];
    return publish(g, {}, "member", me);
}

// Goes to the applicant, who is not a member yet, and to the owner and admins. Plain members are
// not told.
void RelayGroups::pushApplication(const Json& g, const Json& application) {
    const Json push = {{"type", "groupApplication"}, {"application", application}};
    QSet<QString> to = {text(application, "userID")};
    for (const QString& u : groupIDList(g, "members"))
        if (roleOf(g, u) >= kAdmin) to.insert(u);
    for (const QString& u : to) ctx_.push(u, push);
}

// Gives one of three results: a member is told so with no push, a group with needVerification 2
// lets the user in at once, and with other values a request is filed for the managers.
Json RelayGroups::join(const QString& me, Json& g, const Json& frame) {
    if (roleOf(g, me)) return reply(0, "", {{"joined", true}});
    if (g.value("needVerification", 0) == 2) {
        addMembers(g, {me});
        Json answer = publish(g, {}, "joined", me);
        answer["data"]["joined"] = true;
        return answer;
    }
    const Json p = ctx_.profile(me);
    Json application = {{"groupID", g["groupID"]},
                        {"groupName", g.value("name", std::string())},
                        {"userID", s(me)},
                        {"nickname", p.value("nickname", s(me))},
                        {"userFaceURL", p.value("faceURL", std::string())},
                        {"reqMsg", jsafe::text(frame, "reqMsg")},
                        {"joinSource", jsafe::integer(frame, "joinSource", 3)},
                        {"handleResult", 0},
                        {"reqTime", groupNow()},
                        {"handleUserID", ""},
                        {"handledMsg", ""},
                        {"handledTime", 0},
                        {"ex", jsafe::text(frame, "ex")}};
    Json& apps = groupMap(g, "applications");
    // Keyed by user, so each applicant has one request per group, and applying again replaces the
    // earlier one, whether open or handled.
    apps[s(me)] = application;
    pushApplication(g, application);
    return reply(0, "", {{"joined", false}, {"application", application}});
}

// Closes an open request: handleResult goes from 0 to 1 for accepted or -1 for refused. A second
// answer then finds nothing open and gets kNotFound, so two managers cannot both decide.
Json RelayGroups::answer(const QString& me, Json& g, const Json& frame) {
    if (!holds(g, me, "inviteUsers"))
        return reply(code::kNoRight, "only the owner or an admin allowed to invite answers applications");
    const QString u = text(frame, "userID");
    Json& apps = groupMap(g, "applications");
    const auto it = apps.find(s(u));
    if (it == apps.end() || !it->is_object() || it->value("handleResult", 0) != 0)
        return reply(code::kNotFound, "no open application from " + s(u));
    const bool accept = jsafe::flag(frame, "accept");
    (*it)["handleResult"] = accept ? 1 : -1;
    (*it)["handleUserID"] = s(me);
    (*it)["handledMsg"] = jsafe::text(frame, "handleMsg");
    (*it)["handledTime"] = groupNow();
    const Json application = *it;
    // The outcome is pushed before the membership change, so the applicant and managers hear the
    // decision first and the new group state after it.
    pushApplication(g, application);
    if (!accept) return reply(0, "", {{"application", application}});
    if (!ctx_.known(u)) return reply(code::kNotFound, "no such user " + s(u));
    addMembers(g, {u});
    Json out = publish(g, {}, "joined", me);
    out["data"]["application"] = application;
    return out;
}

// Returns nothing when the user may send, otherwise the refusal to pass on.
std::optional<Json> RelayGroups::sendRefusal(const QString& me, const QString& groupID) {
    Json* g = find(groupID);
    if (!g || g->value("status", 0) == kGroupDismissed) return reply(code::kNotFound, "no such group");
    const int role = roleOf(*g, me);
    if (!role) return reply(code::kNotMember, "not a member of the group");
    if (group_rights::isChannel(*g) && !group_rights::mayPostInChannel(role))
        return reply(code::kNoRight, "only the owner and admins post in a channel");
    // A mute of the whole group spares the owner and admins, while the personal mute below applies
    // to every role.
    if (g->value("status", 0) == kGroupMuted && role < kAdmin)
        return reply(code::kMuted, "the group is muted");
    // Compared with the clock on each send, so a mute runs out by itself and needs no clean-up. No
    // entry reads as 0, which is always past.
    if (groupNumber(g->value("muteEnd", Json::object()), s(me)) > groupNow())
        return reply(code::kMuted, "you are muted in this group");
    return std::nullopt;
}

Json RelayGroups::joinedOf(const QString& me) {
    Json out = Json::array();
    for (Json& g : ctx_.array("groups"))
        if (g.value("status", 0) != kGroupDismissed && roleOf(g, me)) out.push_back(stateFor(g, me));
    return out;
}

// The owner and admins see all requests to their group, handled ones included; others see only
// their own.
Json RelayGroups::applicationsOf(const QString& me) {
    Json out = Json::array();
    for (Json& g : ctx_.array("groups")) {
        const bool manager = roleOf(g, me) >= kAdmin;
        for (const Json& a : g.value("applications", Json::object()))
            if (a.is_object() && (manager || text(a, "userID") == me)) out.push_back(a);
    }
    return out;
}

// Checks only that the group is open and the users are known. Rights, consent and bot limits must
// be settled by the caller beforehand.
Json RelayGroups::admit(const QString& groupID, const QStringList& users, const QString& by) {
    Json* g = find(groupID);
    if (!g || g->value("status", 0) == kGroupDismissed) return reply(code::kNotFound, "no such group");
    for (const QString& u : users)
        if (!ctx_.known(u)) return reply(code::kNotFound, "no such user " + s(u));
    addMembers(*g, users);
    return publish(*g, {}, "joined", by);
}

// Takes a user out of each open group it belongs to, except those it owns, and publishes every
// removal separately. The user is passed as former member so that it is told as well.
void RelayGroups::dropUser(const QString& userID) {
    for (Json& g : ctx_.array("groups")) {
        if (g.value("status", 0) == kGroupDismissed || !roleOf(g, userID)) continue;
        if (roleOf(g, userID) == kOwner) continue;  // an owner is not a bot; its group stays its own
        removeMembers(g, {userID});
        publish(g, {userID}, "kicked", userID);
    }
}

// Also sets needVerification to 1, so newcomers must apply instead of walking in. The mark is set
// before publish(), so this very push already follows the channel rules; as "info" it reaches all
// subscribers.
Json RelayGroups::markChannel(const QString& groupID, const QString& by) {
    Json* g = find(groupID);
    if (!g || g->value("status", 0) == kGroupDismissed) return reply(code::kNotFound, "no such group");
    (*g)["ex"] = group_rights::exWithChannelMark(g->value("ex", std::string()), true);
    (*g)["needVerification"] = 1;
    return publish(*g, {}, "info", by);
}

// Without loaded data no preference can be read, and the user then counts as not asking for
// consent.
bool RelayGroups::asksConsent(const QString& userID) const {
    return ctx_.data && ctx_.data->is_object() && privacy_prefs::flagOn(*ctx_.data, userID, "groupInviteApproval");
}

// Merges the members of all open groups the user is in, each once. The user is in every one of
// those lists and is taken out at the end.
QSet<QString> RelayGroups::coMembers(const QString& me) {
    QSet<QString> out;
    for (Json& g : ctx_.array("groups"))
        if (g.value("status", 0) != kGroupDismissed && roleOf(g, me))
            for (const QString& u : groupIDList(g, "members")) out.insert(u);
    out.remove(me);
    return out;
}

}  // namespace fenk::backend
