#pragma once
// Record shapes and the rules shared by several behaviours: conversation ids,
// new message records, conversation upkeep and the events that follow.
// Every function here runs with the core's data lock held.
#include <optional>
#include <string>

#include "imcore/core.h"

namespace fenk::imcore {

// Session types and content types as the records carry them.
enum SessionType : int { kSingleChat = 1, kGroupChat = 3, kNotification = 4 };
enum ContentType : int {
    kText = 101,
    kPicture = 102,
    kSound = 103,
    kVideo = 104,
    kFile = 105,
    kAtText = 106,
    kMerger = 107,
    kCard = 108,
    kLocation = 109,
    kCustom = 110,
    kQuote = 114,
    kFace = 115,
    kAdvancedText = 117,
    kRevokeTip = 2101,
};
enum MsgStatus : int { kSending = 1, kSendSuccess = 2, kSendFailed = 3 };

// Event codes of the listeners, the core's numbering.
namespace event {
enum : int {
    kConnecting = 0,
    kConnectSuccess = 1,
    kConnectFailed = 2,
    kKickedOffline = 3,
    kJoinedGroupAdded = 5,
    kJoinedGroupDeleted = 6,
    kGroupMemberAdded = 7,
    kGroupMemberDeleted = 8,
    kGroupApplicationAdded = 9,
    kGroupApplicationDeleted = 10,
    kGroupInfoChanged = 11,
    kGroupDismissed = 12,
    kGroupMemberInfoChanged = 13,
    kGroupApplicationAccepted = 14,
    kGroupApplicationRejected = 15,
    kFriendApplicationAdded = 16,
    kFriendApplicationDeleted = 17,
    kFriendApplicationAccepted = 18,
    kFriendApplicationRejected = 19,
    kFriendAdded = 20,
    kFriendDeleted = 21,
    kFriendInfoChanged = 22,
    kBlackAdded = 23,
    kBlackDeleted = 24,
    kSyncServerStart = 25,
    kSyncServerFinish = 26,
    kSyncServerProgress = 27,
    kSyncServerFailed = 28,
    kNewConversation = 29,
    kConversationChanged = 30,
    kTotalUnreadChanged = 31,
    kRecvNewMessage = 32,
    kRecvC2CReadReceipt = 33,
    kNewRecvMessageRevoked = 35,
    kRecvOfflineNewMessage = 39,
    kMsgDeleted = 40,
    kSelfInfoUpdated = 43,
    kUserStatusChanged = 44,
    kRecvCustomBusinessMessage = 45,
    kInputStatusChanged = 55,
    kRecvOnlineOnlyMessage = 56,
    kUserTokenInvalid = 57,
};
}  // namespace event

// Fails when the core is not initialised or nobody is logged in.
std::optional<Outcome> needLogin(Core& core);

std::string conversationIDFor(int sessionType, const std::string& self, const std::string& source);
// The conversation a stored message belongs to, seen by self.
std::string conversationOf(const Json& message, const std::string& self);

// A user's record: stored, or a minimal one made from the id.
Json userRecord(Core& core, const std::string& userID);

// A new outgoing message record of the signed-in user (status "sending").
Json newMessage(Core& core, int contentType);

// Stores a message under its conversation, giving it the next seq when it has none.
void storeMessage(Core& core, Json& message, const std::string& conversationID);

// Marks the messages still "sending" from an earlier session as failed (and
// the conversations showing one as their latest): nothing is sending them now.
void failLeftoverSends(Core& core);

// Files a stored message into its conversation (latest message, time, unread)
// and raises the conversation events; incoming messages from others count as unread.
void fileIntoConversation(Core& core, const Json& message, const std::string& conversationID,
                          bool countUnread);

// The conversation record, made fresh (not stored) when absent.
Json conversationRecord(Core& core, const std::string& conversationID, int sessionType,
                        const std::string& source);
void saveConversation(Core& core, const Json& conversation);
// A group's conversation follows the group: made when the user joins (so the
// group shows with its name before its first message) and renamed with it.
void fileGroupConversation(Core& core, const Json& group);
int64_t totalUnread(Core& core);
void emitTotalUnread(Core& core);
void emitConversationChanged(Core& core, const Json& conversation);
// A message changed in place (revoked): the conversation's own copy of its
// latest message follows when it is that message, so the list shows the change.
void refreshLatestCopy(Core& core, const std::string& conversationID, const Json& message);

// Records of a kind whose text field contains one of the keywords.
bool matchesKeywords(const Json& record, const Json& keywords,
                     const std::vector<const char*>& fields);

}  // namespace fenk::imcore
