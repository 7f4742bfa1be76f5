#pragma once
// Users: the signed-in user's record, other users' records, online status.
#include "imsdk/im_listeners.h"
#include "imsdk/manager_base.h"

namespace fenk::imsdk {

class UserManager : public ManagerBase {
public:
    explicit UserManager(ImChannelClient& client);

    QCoro::Task<ImUser> getSelfUserInfo();
    // Changes only the fields given ("nickname", "faceURL", ...).
    QCoro::Task<> setSelfInfo(const Json& fields);
    QCoro::Task<std::vector<ImUser>> getUsersInfo(const std::vector<std::string>& userIDList);
    QCoro::Task<Json> getUserStatus(const std::vector<std::string>& userIDs);
    QCoro::Task<Json> subscribeUsersStatus(const std::vector<std::string>& userIDs);
    QCoro::Task<> unsubscribeUsersStatus(const std::vector<std::string>& userIDs);
    QCoro::Task<Json> getSubscribeUsersStatus();

    QCoro::Task<> setUserListener(OnUserListener listener);

private:
    OnUserListener listener_;
};

}  // namespace fenk::imsdk
