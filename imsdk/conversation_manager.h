#pragma once
// Conversations: the list, single conversations, settings and drafts, read
// marks, the total unread count, and the conversation listener.
#include "imsdk/im_listeners.h"
#include "imsdk/manager_base.h"

#include <optional>

namespace fenk::imsdk {

class ConversationManager : public ManagerBase {
public:
    explicit ConversationManager(ImChannelClient& client);

    QCoro::Task<std::vector<ImConversation>> getAllConversationList();
    QCoro::Task<std::vector<ImConversation>> getConversationListSplit(int offset, int count);
    // sessionType: kSessionSingle with a user id, kSessionGroup with a group id.
    QCoro::Task<ImConversation> getOneConversation(const std::string& sourceID, int sessionType);
    QCoro::Task<std::vector<ImConversation>> getMultipleConversation(
        const std::vector<std::string>& conversationIDList);
    // req: only the fields to change ("recvMsgOpt", "isPinned", "groupAtType", ...).
    QCoro::Task<> setConversation(const std::string& conversationID, const Json& req);
    QCoro::Task<> setConversationDraft(const std::string& conversationID,
                                       const std::string& draftText);
    QCoro::Task<> hideConversation(const std::string& conversationID);
    QCoro::Task<> hideAllConversations();
    QCoro::Task<> markConversationMessageAsRead(const std::string& conversationID);
    // The core's answer read as an integer; none when it is not one.
    QCoro::Task<std::optional<int64_t>> getTotalUnreadMsgCount();
    QCoro::Task<std::string> getConversationIDBySessionType(const std::string& sourceID,
                                                            int sessionType);
    QCoro::Task<> deleteConversationAndDeleteAllMsg(const std::string& conversationID);
    QCoro::Task<> clearConversationAndDeleteAllMsg(const std::string& conversationID);
    QCoro::Task<std::string> getAtAllTag();
    QCoro::Task<Json> getInputStates(const std::string& conversationID, const std::string& userID);
    QCoro::Task<> changeInputStates(const std::string& conversationID, bool focus);

    QCoro::Task<> setConversationListener(OnConversationListener listener);

private:
    void onEvent(const std::string& type, const Value& args);
    OnConversationListener listener_;
};

}  // namespace fenk::imsdk
