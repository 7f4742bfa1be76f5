/*
 * Defines the callback sets through which IM events reach application code. A manager stores one
 * of these structs by value, matches an incoming event's type against a callback's name, and calls
 * that callback if it is set. Payloads the client has a type for arrive as records such as
 * ImMessage or ImGroup; others arrive as Json, text or numbers. IMManager::onConnect shows the
 * whole path for the connection events.
 */
#pragma once
// Listeners of the IM client. Each is a set of optional callbacks: set the
// ones you need; events for the others are ignored. They run on the UI thread.
// Every member has empty braces, so a designated initializer may name only the
// callbacks it sets without a missing-initializer warning.
#include "imsdk/im_types.h"

#include <functional>
#include <string>
#include <vector>

namespace fenk::imsdk {

// Passed to IMManager::initSDK and replaced as a whole by the next call. The callback names must
// equal the type strings compared in IMManager::onConnect.
struct OnConnectListener {
    std::function<void()> onConnecting{};
    std::function<void()> onConnectSuccess{};
    // Filled from the event's "errCode" and "errMsg" entries.
    std::function<void(int64_t errCode, const std::string& errMsg)> onConnectFailed{};
    std::function<void()> onKickedOffline{};
    std::function<void()> onUserTokenExpired{};
    // Unlike onUserTokenExpired, carries a text, read from the event's "data" entry.
    std::function<void(const std::string& data)> onUserTokenInvalid{};
};

// Messages are passed by const reference, so a callback that keeps one must copy it. The copy
// keeps the revision and therefore compares equal to its source without reading the JSON.
struct OnAdvancedMsgListener {
    std::function<void(const ImMessage&)> onRecvNewMessage{};
    std::function<void(const Json& receipts)> onRecvC2CReadReceipt{};  // a JSON array
    std::function<void(const Json& revoked)> onNewRecvMessageRevoked{};
    std::function<void(const ImMessage&)> onRecvOfflineNewMessage{};
    std::function<void(const ImMessage&)> onMsgDeleted{};
    std::function<void(const ImMessage&)> onRecvOnlineOnlyMessage{};
};

// Progress is tied to a message by clientMsgID, so one listener can follow several sends at once.
struct OnMsgSendProgressListener {
    std::function<void(const std::string& clientMsgID, int64_t progress)> onProgress{};
};

// Sync callbacks report the state of a sync, while the conversation callbacks carry lists, so one
// call may cover several conversations.
struct OnConversationListener {
    std::function<void(bool reinstalled)> onSyncServerStart{};
    std::function<void(bool reinstalled)> onSyncServerFinish{};
    std::function<void(int64_t progress)> onSyncServerProgress{};
    std::function<void(bool reinstalled)> onSyncServerFailed{};
    std::function<void(const std::vector<ImConversation>&)> onNewConversation{};
    std::function<void(const std::vector<ImConversation>&)> onConversationChanged{};
    // Carries only the total; the conversations themselves are not part of this call.
    std::function<void(int64_t total)> onTotalUnreadMessageCountChanged{};
    std::function<void(const Json& state)> onConversationUserInputStatusChanged{};
};

// Friend records, applications and blacklist entries as the core gives them.
struct OnFriendshipListener {
    // The payloads here are bare Json, without the fallbacks of ImRecord's readers, so a callback
    // must check that a member exists and has the expected kind.
    std::function<void(const Json&)> onFriendApplicationAdded{};
    std::function<void(const Json&)> onFriendApplicationDeleted{};
    std::function<void(const Json&)> onFriendApplicationAccepted{};
    std::function<void(const Json&)> onFriendApplicationRejected{};
    std::function<void(const Json&)> onFriendAdded{};
    std::function<void(const Json&)> onFriendDeleted{};
    std::function<void(const Json&)> onFriendInfoChanged{};
    std::function<void(const Json&)> onBlackAdded{};
    std::function<void(const Json&)> onBlackDeleted{};
};

// Groups and members come as typed records, applications as Json. Since both group and member
// callbacks exist for similar changes, check the parameter type when adding one.
struct OnGroupListener {
    std::function<void(const ImGroup&)> onJoinedGroupAdded{};
    std::function<void(const ImGroup&)> onJoinedGroupDeleted{};
    std::function<void(const ImGroupMember&)> onGroupMemberAdded{};
    std::function<void(const ImGroupMember&)> onGroupMemberDeleted{};
    std::function<void(const Json& application)> onGroupApplicationAdded{};
    std::function<void(const Json& application)> onGroupApplicationDeleted{};
    std::function<void(const ImGroup&)> onGroupInfoChanged{};
    std::function<void(const ImGroup&)> onGroupDismissed{};
    std::function<void(const ImGroupMember&)> onGroupMemberInfoChanged{};
    std::function<void(const Json& application)> onGroupApplicationAccepted{};
    std::function<void(const Json& application)> onGroupApplicationRejected{};
};

struct OnUserListener {
    // IMManager::loginUser() does not follow this event; it holds the record read at login.
    std::function<void(const ImUser&)> onSelfInfoUpdated{};
    std::function<void(const Json& status)> onUserStatusChanged{};
};

// The data is handed over as text, so any parsing is up to the callback.
struct OnCustomBusinessListener {
    std::function<void(const std::string& data)> onRecvCustomBusinessMessage{};
};

}  // namespace fenk::imsdk
