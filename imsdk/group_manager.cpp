/*
 * Carries group, member and group application calls to the "groupManager" side of the channel and
 * spreads its events over the listener's callbacks. A method names its arguments in a map and
 * picks the ManagerBase helper that fits the answer: ImGroup or ImGroupMember records, raw Json,
 * text, or nothing. Events come in through the router set at construction, and onEvent converts
 * the payload to the type the callback takes. The listener_ member is the only state declared for
 * this in use here, and setGroupListener replaces it.
 */
#include "imsdk/group_manager.h"

namespace fenk::imsdk {

// Routing starts here, ahead of any listener; until one is set, events are parsed and then
// dropped. The lambda keeps this, so the manager must remain in place while the client can call
// it.
GroupManager::GroupManager(ImChannelClient& client) : ManagerBase(client, "groupManager") {
    client.setRouter("groupListener",
                     [this](const std::string& type, const Value& args) { onEvent(type, args); });
}

// Parses the payload once, then matches the event name. The names are distinct, so at most one
// line below acts, and an unknown name does nothing. Text that is not JSON becomes a null Json
// instead of an exception, and the matching callback is still called with what is built from that
// null.
void GroupManager::onEvent(const std::string& type, const Value& args) {
    Json data = Json::parse(args["data"].toString(), nullptr, false);
    if (data.is_discarded()) data = Json();
    const auto& l = listener_;
    // The three helpers differ only in what they hand over: an ImGroup, an ImGroupMember or the
    // Json itself. Each tests the callback first, so no record is built when nobody listens and an
    // empty std::function is never called. The parameter is auto so that one helper serves any
    // callback taking that type.
    const auto group = [&](const auto& fn) {
        if (fn) fn(ImGroup(data));
    };
    const auto member = [&](const auto& fn) {
        if (fn) fn(ImGroupMember(data));
    };
    const auto raw = [&](const auto& fn) {
        if (fn) fn(data);
    };
    if (type == "onJoinedGroupAdded") group(l.onJoinedGroupAdded);
    if (type == "onJoinedGroupDeleted") group(l.onJoinedGroupDeleted);
    if (type == "onGroupMemberAdded") member(l.onGroupMemberAdded);
    if (type == "onGroupMemberDeleted") member(l.onGroupMemberDeleted);
    // Application events go out as raw Json, in line with the two application list calls below,
    // which also return Json. A new event has to use the helper that matches its callback's
    // parameter.
    if (type == "onGroupApplicationAdded") raw(l.onGroupApplicationAdded);
    if (type == "onGroupApplicationDeleted") raw(l.onGroupApplicationDeleted);
    if (type == "onGroupInfoChanged") group(l.onGroupInfoChanged);
    if (type == "onGroupDismissed") group(l.onGroupDismissed);
    if (type == "onGroupMemberInfoChanged") member(l.onGroupMemberInfoChanged);
    if (type == "onGroupApplicationAccepted") raw(l.onGroupApplicationAccepted);
    if (type == "onGroupApplicationRejected") raw(l.onGroupApplicationRejected);
}

// The new group comes back as a record. The map holds all four keys even when little is given: an
// empty ownerUserID is sent as a default Value instead of "", and empty member or admin lists are
// still sent as lists.
QCoro::Task<ImGroup> GroupManager::createGroup(const Json& groupInfo,
                                               const std::vector<std::string>& memberUserIDs,
                                               const std::vector<std::string>& adminUserIDs,
                                               const std::string& ownerUserID) {
    return one<ImGroup>("createGroup",
                        Value::map({{"groupInfo", jsonArg(groupInfo)},
                                    {"memberUserIDs", stringList(memberUserIDs)},
                                    {"adminUserIDs", stringList(adminUserIDs)},
                                    {"ownerUserID", ownerUserID.empty() ? Value() : ownerUserID}}));
}

// An empty reason or ex is sent as "", without the replacement that createGroup makes for an empty
// owner.
QCoro::Task<> GroupManager::joinGroup(const std::string& groupID, const std::string& reason,
                                      int joinSource, const std::string& ex) {
    return run(
        "joinGroup",
        Value::map(
            {{"groupID", groupID}, {"reason", reason}, {"joinSource", joinSource}, {"ex", ex}}));
}

QCoro::Task<> GroupManager::quitGroup(const std::string& groupID) {
    return run("quitGroup", Value::map({{"groupID", groupID}}));
}

QCoro::Task<> GroupManager::dismissGroup(const std::string& groupID) {
    return run("dismissGroup", Value::map({{"groupID", groupID}}));
}

QCoro::Task<std::vector<ImGroup>> GroupManager::getGroupsInfo(
    const std::vector<std::string>& groupIDList) {
    return list<ImGroup>("getGroupsInfo", Value::map({{"groupIDList", stringList(groupIDList)}}));
}

// There is no separate group parameter, so groupInfo must itself carry whatever identifies the
// group.
QCoro::Task<> GroupManager::setGroupInfo(const Json& groupInfo) {
    return run("setGroupInfo", Value::map({{"groupInfo", jsonArg(groupInfo)}}));
}

QCoro::Task<std::vector<ImGroup>> GroupManager::getJoinedGroupList() {
    return list<ImGroup>("getJoinedGroupList");
}

// offset and count are passed on unchecked; any limits on them are applied beyond this call.
QCoro::Task<std::vector<ImGroup>> GroupManager::getJoinedGroupListPage(int offset, int count) {
    return list<ImGroup>("getJoinedGroupListPage",
                         Value::map({{"offset", offset}, {"count", count}}));
}

// Despite the yes-or-no name, the answer is text. Callers must compare its content, since a
// non-empty string alone does not mean yes.
QCoro::Task<std::string> GroupManager::isJoinGroup(const std::string& groupID) {
    return text("isJoinGroup", Value::map({{"groupID", groupID}}));
}

QCoro::Task<std::vector<ImGroup>> GroupManager::searchGroups(const Json& searchParam) {
    return list<ImGroup>("searchGroups", Value::map({{"searchParam", jsonArg(searchParam)}}));
}

// filter is handed over as a plain number, with no check or translation here.
QCoro::Task<std::vector<ImGroupMember>> GroupManager::getGroupMemberList(const std::string& groupID,
                                                                         int filter, int offset,
                                                                         int count) {
    return list<ImGroupMember>(
        "getGroupMemberList",
        Value::map(
            {{"groupID", groupID}, {"filter", filter}, {"offset", offset}, {"count", count}}));
}

// The two times are 64-bit and pass through without any change of unit or check of their order. An
// empty excludeUserIDList still sends its key, with an empty list.
QCoro::Task<std::vector<ImGroupMember>> GroupManager::getGroupMemberListByJoinTimeFilter(
    const std::string& groupID, int offset, int count, int64_t joinTimeBegin, int64_t joinTimeEnd,
    const std::vector<std::string>& excludeUserIDList) {
    return list<ImGroupMember>("getGroupMemberListByJoinTimeFilter",
                               Value::map({{"groupID", groupID},
                                           {"offset", offset},
                                           {"count", count},
                                           {"joinTimeBegin", joinTimeBegin},
                                           {"joinTimeEnd", joinTimeEnd},
                                           {"excludeUserIDList", stringList(excludeUserIDList)}}));
}

QCoro::Task<std::vector<ImGroupMember>> GroupManager::getGroupMembersInfo(
    const std::string& groupID, const std::vector<std::string>& userIDList) {
    return list<ImGroupMember>(
        "getGroupMembersInfo",
        Value::map({{"groupID", groupID}, {"userIDList", stringList(userIDList)}}));
}

QCoro::Task<std::vector<ImGroupMember>> GroupManager::getGroupMemberOwnerAndAdmin(
    const std::string& groupID) {
    return list<ImGroupMember>("getGroupMemberOwnerAndAdmin", Value::map({{"groupID", groupID}}));
}

QCoro::Task<std::vector<ImGroupMember>> GroupManager::searchGroupMembers(const Json& searchParam) {
    return list<ImGroupMember>("searchGroupMembers",
                               Value::map({{"searchParam", jsonArg(searchParam)}}));
}

// As with setGroupInfo, both the group and the member have to be named inside info.
QCoro::Task<> GroupManager::setGroupMemberInfo(const Json& info) {
    return run("setGroupMemberInfo", Value::map({{"info", jsonArg(info)}}));
}

// One call covers several users, but the task carries no result per user. The map lists reason
// before userIDList, the reverse of the parameters; the key names tie each value to its meaning,
// so keep them exact when editing.
QCoro::Task<> GroupManager::kickGroupMember(const std::string& groupID,
                                            const std::vector<std::string>& userIDList,
                                            const std::string& reason) {
    return run("kickGroupMember", Value::map({{"groupID", groupID},
                                              {"reason", reason},
                                              {"userIDList", stringList(userIDList)}}));
}

QCoro::Task<> GroupManager::inviteUserToGroup(const std::string& groupID,
                                              const std::vector<std::string>& userIDList,
                                              const std::string& reason) {
    return run("inviteUserToGroup", Value::map({{"groupID", groupID},
                                                {"reason", reason},
                                                {"userIDList", stringList(userIDList)}}));
}

QCoro::Task<> GroupManager::transferGroupOwner(const std::string& groupID,
                                               const std::string& userID) {
    return run("transferGroupOwner", Value::map({{"groupID", groupID}, {"userID", userID}}));
}

QCoro::Task<> GroupManager::changeGroupMute(const std::string& groupID, bool mute) {
    return run("changeGroupMute", Value::map({{"groupID", groupID}, {"mute", mute}}));
}

// seconds is sent as given, zero and negative values included; changeGroupMute, by contrast, takes
// only on or off for the group.
QCoro::Task<> GroupManager::changeGroupMemberMute(const std::string& groupID,
                                                  const std::string& userID, int seconds) {
    return run("changeGroupMemberMute",
               Value::map({{"groupID", groupID}, {"userID", userID}, {"seconds", seconds}}));
}

QCoro::Task<Json> GroupManager::getGroupApplicationListAsRecipient(const Json& req) {
    return json("getGroupApplicationListAsRecipient", Value::map({{"req", jsonArg(req)}}));
}

QCoro::Task<Json> GroupManager::getGroupApplicationListAsApplicant(const Json& req) {
    return json("getGroupApplicationListAsApplicant", Value::map({{"req", jsonArg(req)}}));
}

// An application is picked out by group and applicant together, as userID alone would not say
// which group is meant. An empty handleMsg goes out as "", unlike in the friend calls, where it
// becomes a default Value.
QCoro::Task<> GroupManager::acceptGroupApplication(const std::string& groupID,
                                                   const std::string& userID,
                                                   const std::string& handleMsg) {
    return run("acceptGroupApplication",
               Value::map({{"groupID", groupID}, {"userID", userID}, {"handleMsg", handleMsg}}));
}

QCoro::Task<> GroupManager::refuseGroupApplication(const std::string& groupID,
                                                   const std::string& userID,
                                                   const std::string& handleMsg) {
    return run("refuseGroupApplication",
               Value::map({{"groupID", groupID}, {"userID", userID}, {"handleMsg", handleMsg}}));
}

// Returned as the core's text; a caller that needs a number must parse it and deal with text that
// is not one.
QCoro::Task<std::string> GroupManager::getGroupApplicationUnhandledCount(const Json& req) {
    return text("getGroupApplicationUnhandledCount", Value::map({{"req", jsonArg(req)}}));
}

// The order matters: the callbacks are in place before the core hears of the listener, so an event
// that follows at once is delivered. Passing a default listener empties every slot and so silences
// the events here, though the core is still called.
QCoro::Task<> GroupManager::setGroupListener(OnGroupListener listener) {
    listener_ = std::move(listener);
    return run("setGroupListener");
}

}  // namespace fenk::imsdk
