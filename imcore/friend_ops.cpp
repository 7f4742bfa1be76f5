// Friends, friend applications and the blacklist of the signed-in user.
#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

// Direction matters: the applicant's ID comes first. A second request to the same user overwrites
// the first, while one the other way round is a separate record.
std::string requestKey(const std::string& from, const std::string& to) {
    return from + "\n" + to;
}

// Copies nickname and face from the user record as they are now, with the user ID in place of a
// missing nickname. The remark starts empty and the friend unpinned.
Json friendRecord(Core& core, const std::string& userID) {
    const Json u = userRecord(core, userID);
    return Json{{"ownerUserID", core.selfID()},
                {"friendUserID", userID},
                {"remark", ""},
                {"createTime", nowMs()},
                {"addSource", 1},
                {"operatorUserID", core.selfID()},
                {"nickname", jsafe::text(u, "nickname", userID)},
                {"faceURL", jsafe::text(u, "faceURL")},
                {"ex", ""},
                {"isPinned", false}};
}

// Blocking does not remove a friend record, so blocked friends are left out here by looking each
// one up in the blacklist, and only when asked.
Json friendsFiltered(Core& core, bool filterBlack) {
    Json out = Json::array();
    for (const auto& f : core.store().list(kind::kFriend))
        if (!filterBlack || !core.store().get(kind::kBlack, jsafe::text(f, "friendUserID")))
            out.push_back(f);
    return out;
}

// Works without the server's answer: the application is built from the local user records, stored,
// announced and then posted. An existing friend or the user's own ID is refused before anything is
// written.
Outcome addFriend(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    const std::string to = req.is_object() ? jsafe::text(req, "toUserID") : std::string();
    if (to.empty() || to == core.selfID())
        return Outcome::error(kErrArgs, "toUserID is missing or yourself");
    if (core.store().get(kind::kFriend, to)) return Outcome::error(kErrArgs, "already friends");
    const Json self = userRecord(core, core.selfID()), other = userRecord(core, to);
    const Json application = {{"fromUserID", core.selfID()},
                              {"fromNickname", jsafe::text(self, "nickname")},
                              {"fromFaceURL", jsafe::text(self, "faceURL")},
                              {"toUserID", to},
                              {"toNickname", jsafe::text(other, "nickname", to)},
                              {"toFaceURL", jsafe::text(other, "faceURL")},
                              {"handleResult", 0},
                              {"reqMsg", jsafe::text(req, "reqMsg")},
                              {"createTime", nowMs()},
                              {"handlerUserID", ""},
                              {"handleMsg", ""},
                              {"handleTime", 0},
                              {"ex", jsafe::text(req, "ex")}};
    // An earlier application to the same user is replaced, even an answered one, so its
    // handleResult goes back to 0.
    core.store().put(kind::kFriendRequest, requestKey(core.selfID(), to), application);
    core.emitJson(Listener::Friend, event::kFriendApplicationAdded, application);
    // Posted last, and the outcome does not depend on it: the call answers ok once the record is
    // stored.
    core.transport().post(
        Json{{"type", "friendRequest"}, {"toUserID", to}, {"reqMsg", application["reqMsg"]}});
    return Outcome::ok();
}

// Answers an application addressed to the signed-in user. As in the linked form, the argument's
// toUserID holds the applicant, so the key is built with that ID first and the own ID second.
Outcome answerApplication(Core& core, const Json& args, bool accept) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    const std::string from = req.is_object() ? jsafe::text(req, "toUserID") : std::string();
    auto app = core.store().get(kind::kFriendRequest, requestKey(from, core.selfID()));
    // Only an open application, with handleResult 0, can be answered. Accepting sets 1 and
    // refusing sets -1, so a second answer finds nothing open and gets kErrNotFound.
    if (!app || int(jsafe::integer(*app, "handleResult")) != 0)
        return Outcome::error(kErrNotFound, "no open application from that user");
    (*app)["handleResult"] = accept ? 1 : -1;
    (*app)["handlerUserID"] = core.selfID();
    (*app)["handleMsg"] = jsafe::text(req, "handleMsg");
    (*app)["handleTime"] = nowMs();
    core.store().put(kind::kFriendRequest, requestKey(from, core.selfID()), *app);
    core.emitJson(Listener::Friend,
                  accept ? event::kFriendApplicationAccepted : event::kFriendApplicationRejected,
                  *app);
    // The friend record follows the updated application, so listeners get the accepted event first
    // and the added event after it. A refusal stops at the application.
    if (accept) {
        const Json f = friendRecord(core, from);
        core.store().put(kind::kFriend, from, f);
        core.emitJson(Listener::Friend, event::kFriendAdded, f);
    }
    return Outcome::ok();
}

// One list serves both directions: the flag chooses whether the signed-in user must be the sender
// or the recipient. Answered applications are included, not just the open ones.
Outcome applications(Core& core, bool asApplicant) {
    if (auto e = needLogin(core)) return *e;
    Json out = Json::array();
    for (const auto& a : core.store().list(kind::kFriendRequest))
        if (jsafe::text(a, asApplicant ? "fromUserID" : "toUserID") == core.selfID())
            out.push_back(a);
    return Outcome::okJson(out);
}

Outcome deleteFriend(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "userID");
    auto f = core.store().get(kind::kFriend, id);
    // The record fetched here is needed again after the removal, as the body of the deleted event.
    if (!f) return Outcome::error(kErrNotFound, "not a friend");
    core.store().remove(kind::kFriend, id);
    core.emitJson(Listener::Friend, event::kFriendDeleted, *f);
    return Outcome::ok();
}

// Answers 1 for a friend and 0 for anyone else, in the order asked. Entries that are not strings
// are dropped, so callers should match results by userID and not by position.
Outcome checkFriend(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    Json out = Json::array();
    for (const auto& id : idsOf(args, "userIDList"))
        if (id.is_string())
            out.push_back(
                Json{{"userID", id},
                     {"result", core.store().get(kind::kFriend, id.get<std::string>()) ? 1 : 0}});
    return Outcome::okJson(out);
}

Outcome searchFriends(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json p = jsonArg(args, "searchParam");
    // Without a usable parameter object the keyword list is empty, and matchesKeywords decides
    // what that matches.
    const Json keywords = p.is_object() ? jsafe::list(p, "keywordList") : Json::array();
    Json out = Json::array();
    for (const auto& f : core.store().list(kind::kFriend))
        if (matchesKeywords(f, keywords, {"friendUserID", "nickname", "remark"})) out.push_back(f);
    return Outcome::okJson(out);
}

// Applies the same values to every listed friend. IDs that are not friends are skipped without an
// error, so ok does not mean that each ID was found.
Outcome updateFriends(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "req");
    if (!req.is_object()) return Outcome::error(kErrArgs, "req is not a JSON object");
    for (const auto& id : jsafe::list(req, "friendUserIDs")) {
        if (!id.is_string()) continue;
        auto f = core.store().get(kind::kFriend, id.get<std::string>());
        if (!f) continue;
        // A missing or null field leaves the kept value alone; clearing a remark takes an empty
        // string.
        for (const char* field : {"remark", "isPinned", "ex"})
            if (req.contains(field) && !req[field].is_null()) (*f)[field] = req[field];
        core.store().put(kind::kFriend, id.get<std::string>(), *f);
        // Raised for each friend found, even if the new values equal the old ones.
        core.emitJson(Listener::Friend, event::kFriendInfoChanged, *f);
    }
    return Outcome::ok();
}

Outcome friendPage(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    // The blacklist filter runs before paging, so offset and count refer to the visible friends
    // and a page is not shortened by blocked ones.
    const Json all = friendsFiltered(core, intArg(args, "filterBlack") != 0);
    // Negative values become 0. With five friends, offset 3 and count 10 give the entries at index
    // 3 and 4; an offset of 5 or more gives an empty list.
    const int64_t offset = std::max<int64_t>(0, intArg(args, "offset")),
                  count = std::max<int64_t>(0, intArg(args, "count"));
    Json out = Json::array();
    for (int64_t i = offset; i < static_cast<int64_t>(all.size()) && i < offset + count; ++i)
        out.push_back(all[i]);
    return Outcome::okJson(out);
}

// The result follows the order of the requested IDs and leaves out users who are not friends, or
// who are blocked when the filter is on. An ID given twice appears twice.
Outcome friendsInfo(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const bool filterBlack = intArg(args, "filterBlack") != 0;
    Json out = Json::array();
    for (const auto& id : idsOf(args, "userIDList")) {
        if (!id.is_string()) continue;
        if (filterBlack && core.store().get(kind::kBlack, id.get<std::string>())) continue;
        if (auto f = core.store().get(kind::kFriend, id.get<std::string>())) out.push_back(*f);
    }
    return Outcome::okJson(out);
}

// The user need not be a friend, and an existing friend record stays. Blocking someone again
// overwrites the entry with a new createTime and raises the event once more.
Outcome addBlack(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "userID");
    if (id.empty() || id == core.selfID())
        return Outcome::error(kErrArgs, "userID is missing or yourself");
    const Json u = userRecord(core, id);
    const Json entry = {{"ownerUserID", core.selfID()},
                        {"blockUserID", id},
                        {"nickname", jsafe::text(u, "nickname", id)},
                        {"faceURL", jsafe::text(u, "faceURL")},
                        {"createTime", nowMs()},
                        {"addSource", 0},
                        {"operatorUserID", core.selfID()},
                        {"ex", textArg(args, "ex")}};
    core.store().put(kind::kBlack, id, entry);
    core.emitJson(Listener::Friend, event::kBlackAdded, entry);
    return Outcome::ok();
}

Outcome removeBlack(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "userID");
    auto entry = core.store().get(kind::kBlack, id);
    // Removing someone who is not blocked is an error here, and no event is raised.
    if (!entry) return Outcome::error(kErrNotFound, "not on the blacklist");
    core.store().remove(kind::kBlack, id);
    core.emitJson(Listener::Friend, event::kBlackDeleted, *entry);
    return Outcome::ok();
}

// Runs during static initialisation for its side effect; the bool only gives the lambda somewhere
// to return to. These names are also what the linked handlers pass to runLocal, so renaming one
// here means changing it there.
const bool friendOpsRegistered = [] {
    Core::addHandler("add_friend", addFriend);
    Core::addHandler("accept_friend_application",
                     [](Core& c, const Json& a) { return answerApplication(c, a, true); });
    Core::addHandler("refuse_friend_application",
                     [](Core& c, const Json& a) { return answerApplication(c, a, false); });
    Core::addHandler("get_friend_application_list_as_applicant",
                     [](Core& c, const Json&) { return applications(c, true); });
    Core::addHandler("get_friend_application_list_as_recipient",
                     [](Core& c, const Json&) { return applications(c, false); });
    // Counts applications to the signed-in user that are still open, by the same test
    // answerApplication uses. The answer is the bare number as text, such as "2", not an object.
    Core::addHandler("get_friend_application_unhandled_count", [](Core& c, const Json&) {
        if (auto e = needLogin(c)) return *e;
        int64_t n = 0;
        for (const auto& a : c.store().list(kind::kFriendRequest))
            if (jsafe::text(a, "toUserID") == c.selfID() && int(jsafe::integer(a, "handleResult")) == 0)
                ++n;
        return Outcome::ok(std::to_string(n));
    });
    Core::addHandler("delete_friend", deleteFriend);
    Core::addHandler("check_friend", checkFriend);
    Core::addHandler("search_friends", searchFriends);
    Core::addHandler("update_friends", updateFriends);
    // Any nonzero filterBlack leaves blocked friends out; 0 returns the whole list.
    Core::addHandler("get_friend_list", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        return Outcome::okJson(friendsFiltered(c, intArg(a, "filterBlack") != 0));
    });
    Core::addHandler("get_friend_list_page", friendPage);
    Core::addHandler("get_specified_friends_info", friendsInfo);
    Core::addHandler("add_black", addBlack);
    Core::addHandler("remove_black", removeBlack);
    Core::addHandler("get_black_list", [](Core& c, const Json&) {
        if (auto e = needLogin(c)) return *e;
        return Outcome::okJson(c.store().list(kind::kBlack));
    });
    return true;
}();

}  // namespace
}  // namespace fenk::imcore
