/*
 * Declares the message side of the IM client: calls that return tasks, and listeners for what the
 * core reports by itself. The usual path is to create a record with one of the create methods,
 * pass it to a send method together with a userID or groupID, and go on with the record that comes
 * back. Progress and incoming messages reach the listener structs held by the manager, so these
 * should be set before the events matter. History comes in pages, while the searches give raw
 * JSON.
 */
#pragma once
// Messages: creating every kind of message record, sending with progress,
// history pages, search, local storage and the message listeners.
#include "imsdk/im_listeners.h"
#include "imsdk/manager_base.h"

#include <optional>

namespace fenk::imsdk {

// Travels with each send call, where a default-made value stands for no special push text.
struct OfflinePushInfo {
    std::string title;
    std::string desc;
    std::string ex;
    std::string iOSPushSound;
    // Needs its initializer: unlike the strings, a plain integer would otherwise start out
    // indeterminate and be sent that way.
    int64_t iOSBadgeCount = 0;
};

// One page of a conversation's history.
struct ImHistoryPage {
    // Holds only the entries that were JSON objects, in the order of the page, so it may be
    // shorter than the list in raw.
    std::vector<ImMessage> messageList;
    // Callers that page in a loop should stop on this flag rather than on a short messageList,
    // since skipped entries also make the list shorter.
    bool isEnd = false;
    // Copied from the page for the caller's use; the history methods below take no such value, as
    // they continue from a client message id.
    int64_t lastMinSeq = 0;
    // Filled from the page without throwing, so a page can arrive normally and still report an
    // error. Check it before taking an empty messageList as an empty history.
    int64_t errCode = 0;
    std::string errMsg;
    Json raw;  // the page as the core gave it
};

// Holds one listener of each kind; setting another replaces the first. The client is kept by
// reference and its routers point back to this object, so both must outlive the calls and events
// between them, and the manager must not be moved.
class MessageManager : public ManagerBase {
public:
    // Registers the event routers at once, so events may come in before a listener is set; those
    // are dropped, not queued.
    explicit MessageManager(ImChannelClient& client);

    // Creation: the core builds the record at once.
    QCoro::Task<ImMessage> createTextMessage(const std::string& text);
    // By default atUserInfoList is an empty JSON array and not null, so a caller without such
    // details still passes a list. quoteMessage is optional and goes out as an empty value when
    // absent.
    QCoro::Task<ImMessage> createTextAtMessage(const std::string& text,
                                               const std::vector<std::string>& atUserIDList,
                                               const Json& atUserInfoList = Json::array(),
                                               const std::optional<ImMessage>& quoteMessage = {});
    QCoro::Task<ImMessage> createAdvancedTextMessage(const std::string& text,
                                                     const Json& richMessageInfoList);
    QCoro::Task<ImMessage> createQuoteMessage(const std::string& quoteText,
                                              const ImMessage& quoteMessage);
    QCoro::Task<ImMessage> createAdvancedQuoteMessage(const std::string& quoteText,
                                                      const ImMessage& quoteMessage,
                                                      const Json& richMessageInfoList);
    QCoro::Task<ImMessage> createImageMessage(const std::string& imagePath);
    // Has the same signature as createImageMessage, so only the name shows which kind of path is
    // expected. The sound, video and file variants are paired in the same way.
    QCoro::Task<ImMessage> createImageMessageFromFullPath(const std::string& imagePath);
    QCoro::Task<ImMessage> createImageMessageByURL(const std::string& sourcePath,
                                                   const Json& sourcePicture,
                                                   const Json& bigPicture,
                                                   const Json& snapshotPicture);
    // duration is passed on as given; the unit is not converted or checked here.
    QCoro::Task<ImMessage> createSoundMessage(const std::string& soundPath, int64_t duration);
    QCoro::Task<ImMessage> createSoundMessageFromFullPath(const std::string& soundPath,
                                                          int64_t duration);
    QCoro::Task<ImMessage> createSoundMessageByURL(const Json& soundElem);
    QCoro::Task<ImMessage> createVideoMessage(const std::string& videoPath,
                                              const std::string& videoType, int64_t duration,
                                              const std::string& snapshotPath);
    QCoro::Task<ImMessage> createVideoMessageFromFullPath(const std::string& videoPath,
                                                          const std::string& videoType,
                                                          int64_t duration,
                                                          const std::string& snapshotPath);
    QCoro::Task<ImMessage> createVideoMessageByURL(const Json& videoElem);
    QCoro::Task<ImMessage> createFileMessage(const std::string& filePath,
                                             const std::string& fileName);
    QCoro::Task<ImMessage> createFileMessageFromFullPath(const std::string& filePath,
                                                         const std::string& fileName);
    QCoro::Task<ImMessage> createFileMessageByURL(const Json& fileElem);
    // The messages are sent as full records, so a long messageList makes a large call.
    QCoro::Task<ImMessage> createMergerMessage(const std::vector<ImMessage>& messageList,
                                               const std::string& title,
                                               const std::vector<std::string>& summaryList);
    QCoro::Task<ImMessage> createForwardMessage(const ImMessage& message);
    // Mind the order, longitude first: a swapped pair of doubles compiles.
    QCoro::Task<ImMessage> createLocationMessage(const std::string& description, double longitude,
                                                 double latitude);
    // data: JSON text made by the caller, passed to the core unchanged.
    QCoro::Task<ImMessage> createCustomMessage(const std::string& data,
                                               const std::string& extension = {},
                                               const std::string& description = {});
    QCoro::Task<ImMessage> createCardMessage(const std::string& userID, const std::string& nickname,
                                             const std::string& faceURL);
    QCoro::Task<ImMessage> createFaceMessage(int index, const std::string& data);

    // Sending: userID for a one-to-one message, groupID for a group message.
    // Progress reaches the send-progress listener; the result is the sent message.
    QCoro::Task<ImMessage> sendMessage(const ImMessage& message, const std::string& userID,
                                       const std::string& groupID,
                                       const OfflinePushInfo& offlinePushInfo = {},
                                       bool isOnlineOnly = false);
    // Same parameters and result as sendMessage; only the method named to the core differs.
    QCoro::Task<ImMessage> sendMessageNotOss(const ImMessage& message, const std::string& userID,
                                             const std::string& groupID,
                                             const OfflinePushInfo& offlinePushInfo = {},
                                             bool isOnlineOnly = false);

    // Needs both ids, as do the two single-message deletions below. The result is dropped, so
    // failure shows only as an exception when the task is awaited.
    QCoro::Task<> revokeMessage(const std::string& conversationID, const std::string& clientMsgID);
    QCoro::Task<> deleteMessageFromLocalStorage(const std::string& conversationID,
                                                const std::string& clientMsgID);
    QCoro::Task<> deleteMessageFromLocalAndSvr(const std::string& conversationID,
                                               const std::string& clientMsgID);
    QCoro::Task<> deleteAllMsgFromLocal();
    QCoro::Task<> deleteAllMsgFromLocalAndSvr();
    // Returns the core's text undecoded, not an ImMessage; a caller that wants the stored record
    // must decode it.
    QCoro::Task<std::string> insertSingleMessageToLocalStorage(const ImMessage& message,
                                                               const std::string& receiverID,
                                                               const std::string& senderID);
    QCoro::Task<std::string> insertGroupMessageToLocalStorage(const ImMessage& message,
                                                              const std::string& groupID,
                                                              const std::string& senderID);
    QCoro::Task<> typingStatusUpdate(const std::string& userID, const std::string& msgTip);
    QCoro::Task<Json> searchLocalMessages(const Json& filter);
    QCoro::Task<> clearConversationAndDeleteAllMsg(const std::string& conversationID);
    // startClientMsgID empty: the newest page.
    QCoro::Task<ImHistoryPage> getAdvancedHistoryMessageList(const std::string& conversationID,
                                                             const std::string& startClientMsgID,
                                                             int count, int viewType = 0);
    // Takes the same arguments and gives the same page type as the call above, so the two
    // directions can share the caller's code.
    QCoro::Task<ImHistoryPage> getAdvancedHistoryMessageListReverse(
        const std::string& conversationID, const std::string& startClientMsgID, int count,
        int viewType = 0);
    // searchParams: [{"conversationID", "clientMsgIDList"}]; the core's search result.
    QCoro::Task<Json> findMessageList(const Json& searchParams);
    QCoro::Task<> setMessageLocalEx(const std::string& conversationID,
                                    const std::string& clientMsgID, const std::string& localEx);
    QCoro::Task<> setAppBadge(int count);

    // Listeners. The advanced listener's id travels with every message event.
    QCoro::Task<> setAdvancedMsgListener(OnAdvancedMsgListener listener);
    QCoro::Task<> setCustomBusinessListener(OnCustomBusinessListener listener);
    // Returns nothing to await because it only stores the listener. One listener serves all sends
    // and tells them apart by client message id.
    void setMsgSendProgressListener(OnMsgSendProgressListener listener);

private:
    QCoro::Task<ImMessage> send(std::string method, Value args);
    // Common body of the two history calls: method picks the direction, and the answer is split
    // into the fields of ImHistoryPage.
    QCoro::Task<ImHistoryPage> history(std::string method, Value args);
    void onAdvancedMsg(const std::string& type, const Value& args);

    // The three listeners are read by the routers at event time, so a setter takes effect from the
    // next event on.
    OnAdvancedMsgListener advanced_;
    OnCustomBusinessListener business_;
    OnMsgSendProgressListener progress_;
    // Numbers the ids sent by setAdvancedMsgListener. It only counts up, so ids stay distinct
    // within one manager; two managers would both begin with 1.
    int listenerSeq_ = 0;
};

}  // namespace fenk::imsdk
