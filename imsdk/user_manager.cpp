#include "imsdk/user_manager.h"

namespace fenk::imsdk {

UserManager::UserManager(ImChannelClient& client) : ManagerBase(client, "userManager") {
    client.setRouter("userListener", [this](const std::string& type, const Value& args) {
        Json data = Json::parse(args["data"].toString(), nullptr, false);
        if (data.is_discarded()) data = Json();
        if (type == "onSelfInfoUpdated" && listener_.onSelfInfoUpdated)
            listener_.onSelfInfoUpdated(ImUser(data));
        if (type == "onUserStatusChanged" && listener_.onUserStatusChanged)
            listener_.onUserStatusChanged(data);
    });
}

QCoro::Task<ImUser> UserManager::getSelfUserInfo() {
    return one<ImUser>("getSelfUserInfo");
}

QCoro::Task<> UserManager::setSelfInfo(const Json& fields) {
    // The whole call map reaches the core as the change record.
    Value args = Value::map({});
    for (const auto& [key, value] : fields.items()) args.set(key, jsonToValue(value));
    return run("setSelfInfo", std::move(args));
}

QCoro::Task<std::vector<ImUser>> UserManager::getUsersInfo(
    const std::vector<std::string>& userIDList) {
    return list<ImUser>("getUsersInfo", Value::map({{"userIDList", stringList(userIDList)}}));
}

QCoro::Task<Json> UserManager::getUserStatus(const std::vector<std::string>& userIDs) {
    return json("getUserStatus", Value::map({{"userIDs", stringList(userIDs)}}));
}

QCoro::Task<Json> UserManager::subscribeUsersStatus(const std::vector<std::string>& userIDs) {
    return json("subscribeUsersStatus", Value::map({{"userIDs", stringList(userIDs)}}));
}

QCoro::Task<> UserManager::unsubscribeUsersStatus(const std::vector<std::string>& userIDs) {
    return run("unsubscribeUsersStatus", Value::map({{"userIDs", stringList(userIDs)}}));
}

QCoro::Task<Json> UserManager::getSubscribeUsersStatus() {
    return json("getSubscribeUsersStatus");
}

QCoro::Task<> UserManager::setUserListener(OnUserListener listener) {
    listener_ = std::move(listener);
    return run("setUserListener");
}

}  // namespace fenk::imsdk
