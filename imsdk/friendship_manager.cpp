/*
 * Forwards friend, application and blacklist calls to the "friendshipManager" side of the channel
 * and hands its events to the stored listener. Requests go out as maps keyed by parameter name;
 * answers come back as Json, as plain text, or as bare completion. Events take the opposite path:
 * the router made in the constructor parses the payload, looks the event name up in a table and
 * calls the matching slot of listener_, which setFriendListener fills.
 */
#include "imsdk/friendship_manager.h"

namespace fenk::imsdk {
namespace {

// Turns an empty string into a default Value, so the key is still sent but without a text. Used
// for the messages that go with friend requests and their answers.
Value optionalText(const std::string& text) {
    return text.empty() ? Value() : Value(text);
}

}  // namespace

FriendshipManager::FriendshipManager(ImChannelClient& client)
    : ManagerBase(client, "friendshipManager") {
    // The lambda reads listener_ through this at each event, so a listener set later is picked up
    // without routing again. The manager must outlive the client's use of the router and must not
    // move.
    client.setRouter("friendListener", [this](const std::string& type, const Value& args) {
        // The payload is parsed once for whichever slot matches. Bad JSON does not throw here: it
        // comes back discarded and is passed on as null, so callbacks must accept null.
        Json data = Json::parse(args["data"].toString(), nullptr, false);
        if (data.is_discarded()) data = Json();
        // Rows hold pointers to the slots, not copies of the callbacks, which is why every slot
        // listed must have exactly the type std::function<void(const Json&)>. A further event of
        // that type needs just one more row.
        const std::pair<const char*, std::function<void(const Json&)>*> handlers[] = {
            {"onFriendApplicationAdded", &listener_.onFriendApplicationAdded},
            {"onFriendApplicationDeleted", &listener_.onFriendApplicationDeleted},
            {"onFriendApplicationAccepted", &listener_.onFriendApplicationAccepted},
            {"onFriendApplicationRejected", &listener_.onFriendApplicationRejected},
            {"onFriendAdded", &listener_.onFriendAdded},
            {"onFriendDeleted", &listener_.onFriendDeleted},
            {"onFriendInfoChanged", &listener_.onFriendInfoChanged},
            {"onBlackAdded", &listener_.onBlackAdded},
            {"onBlackDeleted", &listener_.onBlackDeleted},
        };
        for (const auto& [name, slot] : handlers)
            if (type == name && *slot) (*slot)(data);
    });
}

QCoro::Task<> FriendshipManager::addFriend(const std::string& toUserID, const std::string& reqMsg) {
    return run("addFriend", Value::map({{"toUserID", toUserID}, {"reqMsg", optionalText(reqMsg)}}));
}

QCoro::Task<> FriendshipManager::deleteFriend(const std::string& userID) {
    return run("deleteFriend", Value::map({{"userID", userID}}));
}

QCoro::Task<Json> FriendshipManager::checkFriend(const std::vector<std::string>& userIDList) {
    return json("checkFriend", Value::map({{"userIDList", stringList(userIDList)}}));
}

QCoro::Task<Json> FriendshipManager::searchFriends(const Json& searchParam) {
    return json("searchFriends", Value::map({{"searchParam", jsonArg(searchParam)}}));
}

// No friend is named by a parameter, so req itself has to say whom the change concerns.
QCoro::Task<> FriendshipManager::updateFriends(const Json& req) {
    return run("updateFriends", Value::map({{"req", jsonArg(req)}}));
}

QCoro::Task<Json> FriendshipManager::getFriendList(bool filterBlack) {
    return json("getFriendList", Value::map({{"filterBlack", filterBlack}}));
}

QCoro::Task<Json> FriendshipManager::getFriendListPage(int offset, int count, bool filterBlack) {
    return json("getFriendListPage",
                Value::map({{"offset", offset}, {"count", count}, {"filterBlack", filterBlack}}));
}

QCoro::Task<Json> FriendshipManager::getFriendsInfo(const std::vector<std::string>& userIDList,
                                                    bool filterBlack) {
    return json("getFriendsInfo",
                Value::map({{"userIDList", stringList(userIDList)}, {"filterBlack", filterBlack}}));
}

QCoro::Task<Json> FriendshipManager::getFriendApplicationListAsApplicant(const Json& req) {
    return json("getFriendApplicationListAsApplicant", Value::map({{"req", jsonArg(req)}}));
}

QCoro::Task<Json> FriendshipManager::getFriendApplicationListAsRecipient(const Json& req) {
    return json("getFriendApplicationListAsRecipient", Value::map({{"req", jsonArg(req)}}));
}

// An empty handleMsg goes out as a default Value rather than as "", the same as in
// refuseFriendApplication.
QCoro::Task<> FriendshipManager::acceptFriendApplication(const std::string& toUserID,
                                                         const std::string& handleMsg) {
    return run("acceptFriendApplication",
               Value::map({{"toUserID", toUserID}, {"handleMsg", optionalText(handleMsg)}}));
}

QCoro::Task<> FriendshipManager::refuseFriendApplication(const std::string& toUserID,
                                                         const std::string& handleMsg) {
    return run("refuseFriendApplication",
               Value::map({{"toUserID", toUserID}, {"handleMsg", optionalText(handleMsg)}}));
}

// The count stays the core's text; turning it into a number is left to the caller.
QCoro::Task<std::string> FriendshipManager::getFriendApplicationUnhandledCount(const Json& req) {
    return text("getFriendApplicationUnhandledCount", Value::map({{"req", jsonArg(req)}}));
}

// ex is sent as it is, so an empty one arrives as "" and not as the default Value that
// optionalText would give.
QCoro::Task<> FriendshipManager::addBlacklist(const std::string& userID, const std::string& ex) {
    return run("addBlacklist", Value::map({{"userID", userID}, {"ex", ex}}));
}

QCoro::Task<> FriendshipManager::removeBlacklist(const std::string& userID) {
    return run("removeBlacklist", Value::map({{"userID", userID}}));
}

QCoro::Task<Json> FriendshipManager::getBlacklist() {
    return json("getBlacklist");
}

// Stores the callbacks first and registers with the core second, so the first event after
// registration is not lost. Each call replaces the whole set.
QCoro::Task<> FriendshipManager::setFriendListener(OnFriendshipListener listener) {
    listener_ = std::move(listener);
    return run("setFriendListener");
}

}  // namespace fenk::imsdk
