// Groups while linked: every change is the server's, which checks the
// caller's rights and tells every member; the answer's state is applied here.
#include "imcore/link_ops.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

#include <map>

namespace fenk::imcore {
namespace {

// Turns group calls made while linked into frames for the server and folds the answers into the
// local store, raising listener events for the differences. Most handlers build a frame and pass
// it to groupChange; linkedCreate asks by itself because it has to return the group record.
// applyGroupState replaces the stored group and members and derives its events by comparing old
// rows with new ones. applyGroupApplication does the same for a join application. A rev stored per
// group drops states that are not newer.
std::string linkMemberKey(const std::string& g, const std::string& u) {
    return g + "\n" + u;
}

// Anything but an array becomes an empty one, so the frame's userIDs field is an array whatever
// the caller passed.
Json linkIDs(const Json& args, const char* key) {
    const Json ids = jsonArg(args, key);
    return ids.is_array() ? ids : Json::array();
}

// Asks the server and applies the group state it answers with.
Outcome groupChange(Core& core, const Json& frame) {
    if (auto e = needLogin(core)) return *e;
    const Outcome o = askServer(core, frame);
    // A refusal goes back to the caller as it came and leaves the store untouched.
    if (o.errCode != 0) return o;
    const Json st = parseLenient(o.data);
    // Group state and application are independent: an answer may bring one, both or neither, and
    // with neither the call still succeeds.
    if (st.is_object() && st.contains("group")) applyGroupState(core, st);
    if (st.is_object() && st.contains("application") && st["application"].is_object())
        applyGroupApplication(core, st["application"]);
    return Outcome::ok();
}

Outcome linkedCreate(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    if (!req.is_object()) return Outcome::error(kErrArgs, "request is not a JSON object");
    const Json info = jsafe::object(req, "groupInfo");
    if (!info.is_object()) return Outcome::error(kErrArgs, "groupInfo is not an object");
    const Outcome o = askServer(core, Json{{"type", "groupCreate"},
                                           {"group", info},
                                           {"memberIDs", jsafe::list(req, "memberUserIDs")},
                                           {"adminIDs", jsafe::list(req, "adminUserIDs")}});
    if (o.errCode != 0) return o;
    const Json st = parseLenient(o.data);
    // Unlike groupChange, an answer without a group object is a failure here, since there would be
    // no record to return.
    if (!jsafe::member(st, "group").is_object())
        return Outcome::error(kErrNetwork, "the server answered no group");
    applyGroupState(core, st);
    // The stored record is preferred: applyGroupState ignores the answer if the store already has
    // the same or a higher rev. The answer's own group is the fallback when nothing is stored.
    const std::string id = jsafe::text(jsafe::object(st, "group"), "groupID");
    return Outcome::okJson(core.store().get(kind::kGroup, id).value_or(st["group"]));
}

Outcome linkedJoin(Core& core, const Json& args) {
    return groupChange(core, Json{{"type", "groupJoin"},
                                  {"groupID", textArg(args, "groupID")},
                                  {"reqMsg", textArg(args, "reason")},
                                  {"joinSource", intArg(args, "joinSource")},
                                  {"ex", textArg(args, "ex")}});
}

Outcome linkedMembers(Core& core, const Json& args, const char* type) {
    return groupChange(core, Json{{"type", type},
                                  {"groupID", textArg(args, "groupID")},
                                  {"userIDs", linkIDs(args, "userIDList")}});
}

Outcome linkedSetInfo(Core& core, const Json& args) {
    const Json info = jsonArg(args, "groupInfo");
    if (!info.is_object()) return Outcome::error(kErrArgs, "groupInfo is not a JSON object");
    // The groupID is copied to the top level of the frame, and info still goes out whole; no
    // fields are filtered on this side.
    return groupChange(core, Json{{"type", "groupSetInfo"},
                                  {"groupID", jsafe::text(info, "groupID")},
                                  {"info", info}});
}

Outcome linkedSetMember(Core& core, const Json& args) {
    const Json info = jsonArg(args, "info");
    if (!info.is_object()) return Outcome::error(kErrArgs, "info is not a JSON object");
    return groupChange(core, Json{{"type", "groupSetMember"},
                                  {"groupID", jsafe::text(info, "groupID")},
                                  {"userID", jsafe::text(info, "userID")},
                                  {"info", info}});
}

Outcome groupLinkedAnswer(Core& core, const Json& args, bool accept) {
    return groupChange(core, Json{{"type", "groupAnswer"},
                                  {"groupID", textArg(args, "groupID")},
                                  {"userID", textArg(args, "userID")},
                                  {"accept", accept},
                                  {"handleMsg", textArg(args, "handleMsg")}});
}

// The constant exists to run this lambda during static initialisation. The names must match those
// group_ops.cpp gives to addHandler, as they are the same calls in their linked form.
const bool groupLinkRegistered = [] {
    Core::addLinkedHandler("create_group", linkedCreate);
    Core::addLinkedHandler("join_group", linkedJoin);
    Core::addLinkedHandler("quit_group", [](Core& c, const Json& a) {
        return groupChange(c, Json{{"type", "groupQuit"}, {"groupID", textArg(a, "groupID")}});
    });
    Core::addLinkedHandler("dismiss_group", [](Core& c, const Json& a) {
        return groupChange(c, Json{{"type", "groupDismiss"}, {"groupID", textArg(a, "groupID")}});
    });
    Core::addLinkedHandler("invite_user_to_group",
                           [](Core& c, const Json& a) { return linkedMembers(c, a, "groupInvite"); });
    Core::addLinkedHandler("kick_group_member",
                           [](Core& c, const Json& a) { return linkedMembers(c, a, "groupKick"); });
    Core::addLinkedHandler("transfer_group_owner", [](Core& c, const Json& a) {
        return groupChange(c, Json{{"type", "groupTransfer"},
                                   {"groupID", textArg(a, "groupID")},
                                   {"userID", textArg(a, "userID")}});
    });
    Core::addLinkedHandler("set_group_info", linkedSetInfo);
    Core::addLinkedHandler("set_group_member_info", linkedSetMember);
    Core::addLinkedHandler("change_group_mute", [](Core& c, const Json& a) {
        return groupChange(c, Json{{"type", "groupMute"},
                                   {"groupID", textArg(a, "groupID")},
                                   {"mute", intArg(a, "mute") != 0}});
    });
    Core::addLinkedHandler("change_group_member_mute", [](Core& c, const Json& a) {
        // The duration is sent as plain seconds; the local handler in group_ops.cpp turns it into
        // an end time itself.
        return groupChange(c, Json{{"type", "groupMuteMember"},
                                   {"groupID", textArg(a, "groupID")},
                                   {"userID", textArg(a, "userID")},
                                   {"seconds", intArg(a, "seconds")}});
    });
    Core::addLinkedHandler("accept_group_application",
                           [](Core& c, const Json& a) { return groupLinkedAnswer(c, a, true); });
    Core::addLinkedHandler("refuse_group_application",
                           [](Core& c, const Json& a) { return groupLinkedAnswer(c, a, false); });
    return true;
}();

}  // namespace

// Expects rev, group and the full member list, not a partial update: a stored member absent from
// the list counts as gone. The old rows must be read before anything is overwritten, because every
// event below comes from that comparison.
void applyGroupState(Core& core, const Json& state) {
    const Json group = jsafe::object(state, "group");
    const std::string id = jsafe::text(group, "groupID");
    if (id.empty()) return;
    const int64_t rev = jsafe::integer(state, "rev");
    const auto seen = core.store().get("groupRev", id);
    // An equal rev is dropped too: with 5 stored, 4 and 5 stop here and 6 goes on. A group with no
    // stored rev passes.
    if (seen && jsafe::integer(*seen, "rev") >= rev) return;  // an older state
    core.store().put("groupRev", id, Json{{"rev", rev}});

    const auto old = core.store().get(kind::kGroup, id);
    std::map<std::string, Json> before;
    // Snapshot by user; entries are erased as the new list matches them, so what is left at the
    // end has departed.
    for (const Json& m : core.store().list(kind::kMember, id))
        before[jsafe::text(m, "userID")] = m;
    const bool wasIn = before.count(core.selfID()) > 0;
    bool nowIn = false;
    for (const Json& m : jsafe::list(state, "members"))
        nowIn = nowIn || jsafe::text(m, "userID") == core.selfID();
    // Written even when the user is no longer in, so the record of a left or dismissed group stays
    // in the store without member rows.
    core.store().put(kind::kGroup, id, group);

    if (!nowIn) {
        core.store().removeAll(kind::kMember, id);
        // A user who was not in before has nothing to be told, so the cleanup stays silent.
        if (!wasIn) return;
        // 2 is the value group_ops.cpp calls kGroupDismissed. Otherwise the user alone is out, and
        // the event carries their own row from the snapshot, as the stored one has just been
        // removed.
        if (int(jsafe::integer(group, "status")) == 2)
            core.emitJson(Listener::Group, event::kGroupDismissed, group);
        else
            core.emitJson(Listener::Group, event::kGroupMemberDeleted, before[core.selfID()]);
        core.emitJson(Listener::Group, event::kJoinedGroupDeleted, group);
        return;
    }
    for (const Json& m : jsafe::list(state, "members")) {
        const std::string u = jsafe::text(m, "userID");
        if (u.empty()) continue;
        core.store().put(kind::kMember, linkMemberKey(id, u), m, id);
        const auto was = before.find(u);
        if (was == before.end()) {
            // When the user has only just joined, the other members are not news;
            // kJoinedGroupAdded below stands for the whole list.
            if (wasIn) core.emitJson(Listener::Group, event::kGroupMemberAdded, m);
        } else {
            // Other fields are stored without an event, and the break keeps it to one event when
            // several of these differ.
            for (const char* k : {"roleLevel", "muteEndTime", "nickname"})
                if (jsafe::member(was->second, k) != jsafe::member(m, k)) {
                    core.emitJson(Listener::Group, event::kGroupMemberInfoChanged, m);
                    break;
                }
            before.erase(was);
        }
    }
    // For example, with A, B and C stored and A, C and D in the state, D was added above, A and C
    // were erased from the map, and B is removed here.
    for (const auto& [u, m] : before) {
        core.store().remove(kind::kMember, linkMemberKey(id, u));
        core.emitJson(Listener::Group, event::kGroupMemberDeleted, m);
    }
    // Joining and a changed record exclude each other, so a new member gets no extra info event.
    if (!wasIn)
        core.emitJson(Listener::Group, event::kJoinedGroupAdded, group);
    else if (!old || *old != group)
        core.emitJson(Listener::Group, event::kGroupInfoChanged, group);
    fileGroupConversation(core, group);
}

void applyGroupApplication(Core& core, const Json& application) {
    const std::string g = jsafe::text(application, "groupID"),
                      u = jsafe::text(application, "userID");
    if (g.empty() || u.empty()) return;
    // One row per group and user, so a later application by the same user replaces the earlier
    // one.
    const std::string key = linkMemberKey(g, u);
    const auto old = core.store().get(kind::kGroupRequest, key);
    if (old && *old == application) return;  // the answer and its push
    core.store().put(kind::kGroupRequest, key, application, g);
    // 0 is open and 1 accepted; every other value counts as rejected, including the -1 that
    // group_ops.cpp writes.
    const int result = int(jsafe::integer(application, "handleResult"));
    core.emitJson(Listener::Group,
                  result == 0   ? event::kGroupApplicationAdded
                  : result == 1 ? event::kGroupApplicationAccepted
                                : event::kGroupApplicationRejected,
                  application);
}

}  // namespace fenk::imcore
