// Friends while linked: requests, answers, deletes, remarks and the blacklist
// go to the server first, which tells the other user; then the local store.
#include "imcore/link_ops.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

#include <map>
#include <set>

namespace fenk::imcore {
namespace {

// The applicant comes first, so a request from u1 to u2 is kept under "u1\nu2" and one from u2 to
// u1 under "u2\nu1". The local handlers build the same key for the same record kind; both must
// change together or a request stored while linked is not found by them.
std::string friendLinkKey(const std::string& from, const std::string& to) {
    return from + "\n" + to;
}

// A request record as the core keeps it, with the fields a server may leave out.
Json completeRequest(Json r) {
    // A value of the wrong type is replaced just like an absent one. The two user IDs are not
    // filled in here, so callers that need them have to check them.
    for (const char* k : {"fromNickname", "fromFaceURL", "toNickname", "toFaceURL",
                          "handlerUserID", "handleMsg", "reqMsg", "ex"})
        if (!r.contains(k) || !r[k].is_string()) r[k] = "";
    // A handleResult of 0 stands for a request nobody has answered yet, so a record without one
    // counts as open.
    for (const char* k : {"handleTime", "createTime", "handleResult"})
        if (!r.contains(k) || !r[k].is_number_integer()) r[k] = 0;
    return r;
}

// Builds a new friend entry from the known user record. Nickname and face are copied in, which is
// why applyUserInfo has to refresh them later; without a nickname the user ID is shown instead.
Json linkedFriendRecord(Core& core, const std::string& userID, const std::string& remark) {
    const Json u = userRecord(core, userID);
    return Json{{"ownerUserID", core.selfID()},
                {"friendUserID", userID},
                {"remark", remark},
                {"createTime", nowMs()},
                {"addSource", 1},
                {"operatorUserID", core.selfID()},
                {"nickname", jsafe::text(u, "nickname", userID)},
                {"faceURL", jsafe::text(u, "faceURL")},
                {"ex", ""},
                {"isPinned", false}};
}

// Does nothing for someone who is already a friend, so an acceptance that is applied twice neither
// overwrites the remark with an empty one nor raises a second added event.
void addFriendLocally(Core& core, const std::string& userID) {
    if (core.store().get(kind::kFriend, userID)) return;
    const Json f = linkedFriendRecord(core, userID, "");
    core.store().put(kind::kFriend, userID, f);
    core.emitJson(Listener::Friend, event::kFriendAdded, f);
}

// Sends the request through the server and keeps the record the server answers with, rather than
// one built here. The ID checks come first so that a request without a target, or to oneself,
// never leaves this side.
Outcome linkedAddFriend(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    const std::string to = req.is_object() ? jsafe::text(req, "toUserID") : std::string();
    if (to.empty() || to == core.selfID())
        return Outcome::error(kErrArgs, "toUserID is missing or yourself");
    const Outcome o = askServer(core, Json{{"type", "friendRequest"},
                                           {"toUserID", to},
                                           {"reqMsg", jsafe::text(req, "reqMsg")},
                                           {"ex", jsafe::text(req, "ex")}});
    // On an error nothing has been stored or announced yet, so the local state stays as it was.
    if (o.errCode != 0) return o;
    const Json r = completeRequest(jsafe::object(parseLenient(o.data), "request"));
    core.store().put(kind::kFriendRequest, friendLinkKey(core.selfID(), to), r);
    core.emitJson(Listener::Friend, event::kFriendApplicationAdded, r);
    return Outcome::ok();
}

// Shared by accept and refuse. The argument's toUserID names the applicant, the user being
// answered, so it becomes fromUserID in the frame and the first half of the store key.
Outcome friendLinkedAnswer(Core& core, const Json& args, bool accept) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    const std::string from = req.is_object() ? jsafe::text(req, "toUserID") : std::string();
    const Outcome o = askServer(core, Json{{"type", "friendAnswer"},
                                           {"fromUserID", from},
                                           {"accept", accept},
                                           {"handleMsg", jsafe::text(req, "handleMsg")}});
    if (o.errCode != 0) return o;
    const Json r = completeRequest(jsafe::object(parseLenient(o.data), "request"));
    core.store().put(kind::kFriendRequest, friendLinkKey(from, core.selfID()), r);
    core.emitJson(Listener::Friend,
                  accept ? event::kFriendApplicationAccepted : event::kFriendApplicationRejected, r);
    // The friend is added after the application event, so listeners hear of the acceptance before
    // the new friend.
    if (accept) addFriendLocally(core, from);
    return Outcome::ok();
}

// Asks the server, then does the local behaviour of fn.
Outcome serverThenLocal(Core& core, const char* fn, const Json& args, const Json& frame) {
    // A refusal by the server ends the call before the store is touched. After its consent the
    // local handler's outcome is the result, including that handler's own checks.
    if (auto e = needLogin(core)) return *e;
    const Outcome o = askServer(core, frame);
    if (o.errCode != 0) return o;
    return core.runLocal(fn, args);
}

// Only the remark goes to the server, one frame for each friend; isPinned and ex are applied by
// the local handler alone. A request without a remark therefore sends nothing and goes straight to
// the local update.
Outcome linkedUpdateFriends(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "req");
    if (!req.is_object()) return Outcome::error(kErrArgs, "req is not a JSON object");
    if (req.contains("remark") && req["remark"].is_string())
        for (const Json& id : jsafe::list(req, "friendUserIDs")) {
            if (!id.is_string()) continue;
            const Outcome o = askServer(
                core, Json{{"type", "friendRemark"}, {"userID", id}, {"remark", req["remark"]}});
            // The first refused remark ends the call, and none of the local records are changed.
            if (o.errCode != 0) return o;
        }
    return core.runLocal("update_friends", args);
}

// The initialiser exists for its side effect: it registers the handlers during static
// initialisation, so whatever addLinkedHandler writes to must be usable that early. The names
// match those of the local handlers, and serverThenLocal passes the same name on to runLocal.
const bool friendLinkRegistered = [] {
    Core::addLinkedHandler("add_friend", linkedAddFriend);
    Core::addLinkedHandler("accept_friend_application",
                           [](Core& c, const Json& a) { return friendLinkedAnswer(c, a, true); });
    Core::addLinkedHandler("refuse_friend_application",
                           [](Core& c, const Json& a) { return friendLinkedAnswer(c, a, false); });
    Core::addLinkedHandler("delete_friend", [](Core& c, const Json& a) {
        return serverThenLocal(c, "delete_friend", a,
                               Json{{"type", "friendDelete"}, {"userID", textArg(a, "userID")}});
    });
    Core::addLinkedHandler("update_friends", linkedUpdateFriends);
    Core::addLinkedHandler("add_black", [](Core& c, const Json& a) {
        return serverThenLocal(
            c, "add_black", a, Json{{"type", "black"}, {"userID", textArg(a, "userID")}, {"add", true}});
    });
    Core::addLinkedHandler("remove_black", [](Core& c, const Json& a) {
        return serverThenLocal(c, "remove_black", a,
                               Json{{"type", "black"}, {"userID", textArg(a, "userID")}, {"add", false}});
    });
    return true;
}();

}  // namespace

// The applicant's side of an answer: records in which the signed-in user is not the applicant are
// ignored, as is one without a recipient.
void applyFriendAnswer(Core& core, const Json& request) {
    const Json r = completeRequest(request);
    const std::string to = jsafe::text(r, "toUserID");
    if (to.empty() || jsafe::text(r, "fromUserID") != core.selfID()) return;
    core.store().put(kind::kFriendRequest, friendLinkKey(core.selfID(), to), r);
    // Only 1 means accepted; any other value is announced as a rejection.
    const bool accepted = int(jsafe::integer(r, "handleResult")) == 1;
    core.emitJson(Listener::Friend,
                  accepted ? event::kFriendApplicationAccepted : event::kFriendApplicationRejected, r);
    if (accepted) addFriendLocally(core, to);
}

// An unknown user is ignored, so a repeated notice raises no second event. The record is read
// before it is removed because the event carries it.
void applyFriendDeleted(Core& core, const std::string& userID) {
    auto f = core.store().get(kind::kFriend, userID);
    if (!f) return;
    core.store().remove(kind::kFriend, userID);
    core.emitJson(Listener::Friend, event::kFriendDeleted, *f);
}

// Merges the string fields that are present and differ into the kept user record. If nothing
// differs it returns before any write or event, so repeated profiles stay quiet.
void applyUserInfo(Core& core, const Json& user) {
    const std::string id = jsafe::text(user, "userID");
    if (id.empty()) return;
    Json u = userRecord(core, id);
    bool changed = false;
    for (const char* k : {"nickname", "faceURL", "ex"})
        if (user.contains(k) && user[k].is_string() && jsafe::member(u, k) != user[k]) {
            u[k] = user[k];
            changed = true;
        }
    if (!changed) return;
    core.store().put(kind::kUser, id, u);
    if (id == core.selfID()) core.emitJson(Listener::User, event::kSelfInfoUpdated, u);
    // Friend records hold their own copies of nickname and face, so they must follow the user
    // record or friend lists would show the old name.
    if (auto f = core.store().get(kind::kFriend, id)) {
        (*f)["nickname"] = jsafe::text(u, "nickname", id);
        (*f)["faceURL"] = jsafe::text(u, "faceURL");
        core.store().put(kind::kFriend, id, *f);
        core.emitJson(Listener::Friend, event::kFriendInfoChanged, *f);
    }
}

// Brings the local store in line with a full set of server data. Friends and groups are compared
// with what is kept, so listeners hear about differences; the blacklist and the friend requests
// are written without events from here.
void applySync(Core& core, const Json& data) {
    for (const Json& u : jsafe::list(data, "users"))
        if (u.is_object()) applyUserInfo(core, u);
    // Friends: the server's list replaces what is kept here.
    std::map<std::string, Json> friends;
    // Keyed by user ID, so if the server lists a friend twice the later entry wins; entries
    // without a string ID are skipped.
    for (const Json& f : jsafe::list(data, "friends"))
        if (f.is_object() && f.contains("friendUserID") && f["friendUserID"].is_string())
            friends[jsafe::text(f, "friendUserID")] = f;
    // Friends missing from the server's list are dropped through applyFriendDeleted, which also
    // tells the listeners. An empty list therefore removes all kept friends.
    for (const Json& f : core.store().list(kind::kFriend)) {
        const std::string id = jsafe::text(f, "friendUserID");
        if (!friends.count(id)) applyFriendDeleted(core, id);
    }
    for (const auto& [id, f] : friends) {
        auto kept = core.store().get(kind::kFriend, id);
        // Starting from the kept record preserves what is not taken from the server, such as
        // createTime, ex and isPinned: a pinned friend stays pinned while nickname, face and
        // remark are replaced.
        Json rec = kept ? *kept : linkedFriendRecord(core, id, "");
        rec["nickname"] = jsafe::text(f, "nickname", id);
        rec["faceURL"] = jsafe::text(f, "faceURL");
        rec["remark"] = jsafe::text(f, "remark");
        // An unchanged friend is neither written nor announced, so a second sync with the same
        // data raises no friend events.
        if (kept && *kept == rec) continue;
        core.store().put(kind::kFriend, id, rec);
        core.emitJson(Listener::Friend, kept ? event::kFriendInfoChanged : event::kFriendAdded, rec);
    }
    // Cleared first and then refilled, so a user unblocked elsewhere does not linger here.
    core.store().removeAll(kind::kBlack);
    for (const Json& b : jsafe::list(data, "blacks")) {
        if (!b.is_object() || !b.contains("blockUserID") || !b["blockUserID"].is_string()) continue;
        const std::string id = jsafe::text(b, "blockUserID");
        core.store().put(kind::kBlack, id,
                         Json{{"ownerUserID", core.selfID()}, {"blockUserID", id},
                              {"nickname", jsafe::text(b, "nickname", id)},
                              {"faceURL", jsafe::text(b, "faceURL")},
                              {"createTime", 0}, {"addSource", 0},
                              {"operatorUserID", core.selfID()}, {"ex", ""}});
    }
    // Requests are added or overwritten by key; ones kept here that the server does not list stay.
    for (const Json& r : jsafe::list(data, "friendRequests")) {
        if (!r.is_object()) continue;
        const Json req = completeRequest(r);
        core.store().put(kind::kFriendRequest,
                         friendLinkKey(jsafe::text(req, "fromUserID"),
                                       jsafe::text(req, "toUserID")),
                         req);
    }
    // Groups: the server's states; a group kept here but gone there was left.
    std::set<std::string> joined;
    for (const Json& st : jsafe::list(data, "groups")) {
        if (!st.is_object()) continue;
        // Noted before the state is applied, so the loop below can tell which kept groups the
        // server still lists.
        joined.insert(jsafe::text(jsafe::object(st, "group"), "groupID"));
        applyGroupState(core, st);
    }
    for (const Json& g : core.store().list(kind::kGroup)) {
        const std::string id = jsafe::text(g, "groupID");
        // A kept group counts as left only if the signed-in user has a member record in it, under
        // group ID, newline, user ID. Other groups missing from the list are left alone.
        if (joined.count(id) || !core.store().get(kind::kMember, id + "\n" + core.selfID())) continue;
        core.store().remove("groupRev", id);
        // Leaving is expressed as an ordinary group state with an empty member list, so it takes
        // the same path as the states from the server.
        applyGroupState(core, Json{{"group", g}, {"members", Json::array()}, {"rev", 0}});
    }
    for (const Json& a : jsafe::list(data, "groupApplications"))
        if (a.is_object()) applyGroupApplication(core, a);
}

}  // namespace fenk::imcore
