/*
 * Declares the group side of the IM client as coroutine calls plus one event entry point. A caller
 * gets each result by co_await on the returned QCoro task. Groups and members come back as ImGroup
 * and ImGroupMember records, while application lists stay plain Json. Events take the other way:
 * onEvent receives a type name and an argument map, the same shape as
 * ImChannelClient::EventRouter, and listener_ holds the callbacks meant for them.
 */
#pragma once
// Groups, members and join applications. Applications are the core's JSON.
#include "imsdk/im_listeners.h"
#include "imsdk/manager_base.h"

namespace fenk::imsdk {

class GroupManager : public ManagerBase {
public:
    // The client is borrowed. IMManager owns it and declares it ahead of its managers, so it is
    // destroyed after them.
    explicit GroupManager(ImChannelClient& client);

    // groupInfo: the new group's record (groupName, faceURL, groupType, ex, ...).
    QCoro::Task<ImGroup> createGroup(const Json& groupInfo,
                                     const std::vector<std::string>& memberUserIDs,
                                     const std::vector<std::string>& adminUserIDs = {},
                                     const std::string& ownerUserID = {});
    QCoro::Task<> joinGroup(const std::string& groupID, const std::string& reason = {},
                            int joinSource = 3, const std::string& ex = {});
    QCoro::Task<> quitGroup(const std::string& groupID);
    QCoro::Task<> dismissGroup(const std::string& groupID);
    QCoro::Task<std::vector<ImGroup>> getGroupsInfo(const std::vector<std::string>& groupIDList);
    QCoro::Task<> setGroupInfo(const Json& groupInfo);
    QCoro::Task<std::vector<ImGroup>> getJoinedGroupList();
    QCoro::Task<std::vector<ImGroup>> getJoinedGroupListPage(int offset, int count);
    // The answer is text, not a bool, so a caller has to interpret it before branching on it.
    QCoro::Task<std::string> isJoinGroup(const std::string& groupID);
    QCoro::Task<std::vector<ImGroup>> searchGroups(const Json& searchParam);
    // filter: the core's member filter (0 all).
    QCoro::Task<std::vector<ImGroupMember>> getGroupMemberList(const std::string& groupID,
                                                               int filter, int offset, int count);
    QCoro::Task<std::vector<ImGroupMember>> getGroupMemberListByJoinTimeFilter(
        const std::string& groupID, int offset, int count, int64_t joinTimeBegin,
        int64_t joinTimeEnd, const std::vector<std::string>& excludeUserIDList = {});
    QCoro::Task<std::vector<ImGroupMember>> getGroupMembersInfo(
        const std::string& groupID, const std::vector<std::string>& userIDList);
    // Tell the entries apart with ImGroupMember::isOwner and isAdmin, which compare roleLevel with
    // 100 and 60.
    QCoro::Task<std::vector<ImGroupMember>> getGroupMemberOwnerAndAdmin(const std::string& groupID);
    QCoro::Task<std::vector<ImGroupMember>> searchGroupMembers(const Json& searchParam);
    QCoro::Task<> setGroupMemberInfo(const Json& info);
    QCoro::Task<> kickGroupMember(const std::string& groupID,
                                  const std::vector<std::string>& userIDList,
                                  const std::string& reason = {});
    QCoro::Task<> inviteUserToGroup(const std::string& groupID,
                                    const std::vector<std::string>& userIDList,
                                    const std::string& reason = {});
    QCoro::Task<> transferGroupOwner(const std::string& groupID, const std::string& userID);
    QCoro::Task<> changeGroupMute(const std::string& groupID, bool mute);
    // Takes a length in seconds, where changeGroupMute takes a plain on/off flag.
    QCoro::Task<> changeGroupMemberMute(const std::string& groupID, const std::string& userID,
                                        int seconds);
    // The default request is an empty JSON object, not null, so a call without conditions still
    // passes an object.
    QCoro::Task<Json> getGroupApplicationListAsRecipient(const Json& req = Json::object());
    QCoro::Task<Json> getGroupApplicationListAsApplicant(const Json& req = Json::object());
    QCoro::Task<> acceptGroupApplication(const std::string& groupID, const std::string& userID,
                                         const std::string& handleMsg = {});
    QCoro::Task<> refuseGroupApplication(const std::string& groupID, const std::string& userID,
                                         const std::string& handleMsg = {});
    // The count is text, as with isJoinGroup; convert it before doing arithmetic.
    QCoro::Task<std::string> getGroupApplicationUnhandledCount(const Json& req = Json::object());

    // Taken by value, so callers can move their callbacks in. Whatever those callbacks capture
    // must live as long as the listener stays set.
    QCoro::Task<> setGroupListener(OnGroupListener listener);

private:
    void onEvent(const std::string& type, const Value& args);
    // One slot, so there is a single group listener per manager. It starts with empty callbacks,
    // and calling an empty std::function throws, so test each one before use.
    OnGroupListener listener_;
};

}  // namespace fenk::imsdk
