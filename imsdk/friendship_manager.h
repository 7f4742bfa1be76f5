/*
 * Declares the asynchronous friend calls and the one listener that receives friend events. Results
 * arrive through the returned QCoro tasks, while changes pushed by the core arrive through the
 * listener, independently of any call.
 */
#pragma once
// Friends, friend applications and the blacklist. Their records are the
// core's JSON as given (arrays of objects).
#include "imsdk/im_listeners.h"
#include "imsdk/manager_base.h"

namespace fenk::imsdk {

class FriendshipManager : public ManagerBase {
public:
    explicit FriendshipManager(ImChannelClient& client);

    // An empty reqMsg counts as no message.
    QCoro::Task<> addFriend(const std::string& toUserID, const std::string& reqMsg = {});
    QCoro::Task<> deleteFriend(const std::string& userID);
    QCoro::Task<Json> checkFriend(const std::vector<std::string>& userIDList);
    QCoro::Task<Json> searchFriends(const Json& searchParam);
    QCoro::Task<> updateFriends(const Json& req);
    QCoro::Task<Json> getFriendList(bool filterBlack = false);
    QCoro::Task<Json> getFriendListPage(int offset, int count, bool filterBlack = false);
    QCoro::Task<Json> getFriendsInfo(const std::vector<std::string>& userIDList,
                                     bool filterBlack = false);
    // The default is an empty object, {}, and not a null Json, so the core is still given an
    // object when the caller has nothing to narrow.
    QCoro::Task<Json> getFriendApplicationListAsApplicant(const Json& req = Json::object());
    QCoro::Task<Json> getFriendApplicationListAsRecipient(const Json& req = Json::object());
    QCoro::Task<> acceptFriendApplication(const std::string& toUserID,
                                          const std::string& handleMsg = {});
    QCoro::Task<> refuseFriendApplication(const std::string& toUserID,
                                          const std::string& handleMsg = {});
    // The number comes as text, unparsed.
    QCoro::Task<std::string> getFriendApplicationUnhandledCount(const Json& req = Json::object());
    QCoro::Task<> addBlacklist(const std::string& userID, const std::string& ex = {});
    QCoro::Task<> removeBlacklist(const std::string& userID);
    QCoro::Task<Json> getBlacklist();

    // Replaces all callbacks at once; fill every one still wanted.
    QCoro::Task<> setFriendListener(OnFriendshipListener listener);

private:
    // Read by the router lambda at each event, through pointers into this member.
    OnFriendshipListener listener_;
};

}  // namespace fenk::imsdk
