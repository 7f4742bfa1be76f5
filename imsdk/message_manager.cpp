/*
 * Turns typed C++ calls about messages into named calls on the channel, and the answers back into
 * records. Outgoing calls pack their parameters into one Value map and hand it with a method name
 * to the base class: one() decodes a record, json() gives parsed JSON, text() gives plain text and
 * run() drops the result. Events come the other way: the constructor registers three routers on
 * the client, and these forward to the listener structs last stored by the setters. Method names
 * and map keys are plain strings, so the compiler catches no slip in them.
 */
#include "imsdk/message_manager.h"
#include "api/reply_reader.h"

namespace fenk::imsdk {
namespace {

// Goes into sendArgs as a nested map. Fields the caller left at their defaults are sent too, as
// empty strings and a badge count of 0; no key is left out.
Value pushInfo(const OfflinePushInfo& info) {
    // The keys belong to the channel call, not to the struct: if a field of OfflinePushInfo is
    // renamed, its key here must stay as it is.
    return Value::map({{"title", info.title},
                       {"desc", info.desc},
                       {"ex", info.ex},
                       {"iOSPushSound", info.iOSPushSound},
                       {"iOSBadgeCount", info.iOSBadgeCount}});
}

// Shared by sendMessage and sendMessageNotOss, so the two calls differ only in the method name.
// Both userID and groupID are always sent; which one is filled in tells a one-to-one message from
// a group message, and nothing here checks that choice.
Value sendArgs(const ImMessage& message, const std::string& userID, const std::string& groupID,
               const OfflinePushInfo& info, bool isOnlineOnly) {
    // The whole record travels, not just its id, so the core gets the message as the caller holds
    // it, along with changes made since its creation.
    return Value::map({{"message", recordArg(message)},
                       {"userID", userID},
                       {"groupID", groupID},
                       {"offlinePushInfo", pushInfo(info)},
                       {"isOnlineOnly", isOnlineOnly}});
}

// Shared by both history directions; the map says nothing about direction, which rests on the
// method name alone.
Value historyArgs(const std::string& conversationID, const std::string& start, int count,
                  int viewType) {
    // The parameter start goes out under the key startClientMsgID: paging begins from a message's
    // client id, not from an offset or a page number. count and viewType are passed on without a
    // range check.
    return Value::map({{"conversationID", conversationID},
                       {"startClientMsgID", start},
                       {"count", count},
                       {"viewType", viewType}});
}

// A message carried as JSON text in an event's data map.
ImMessage messageIn(const Value& args, const char* key) {
    // The last argument turns parse exceptions off, so malformed text does not make the parse
    // throw inside a router callback.
    return ImMessage(Json::parse(args["data"][key].toString(), nullptr, false));
}

// For event data that has no record type here, such as receipts and revocations. The listener gets
// plain JSON and must allow for null.
Json jsonIn(const Value& args, const char* key) {
    // With exceptions off, a failed parse gives a discarded value. It is swapped for null, which a
    // listener can test in the usual way: the text "[]" stays an empty array, while the cut-off
    // text "[1" becomes null.
    Json j = Json::parse(args["data"][key].toString(), nullptr, false);
    return j.is_discarded() ? Json() : j;
}

}  // namespace

// Routers are registered once, here, and look up the listener members when an event comes in. A
// setter can therefore replace a listener later without touching the client's routing.
MessageManager::MessageManager(ImChannelClient& client) : ManagerBase(client, "messageManager") {
    // The lambdas capture this, so the manager must stay alive and at the same address for as long
    // as the client may route events to it. A copy of the manager would get no events, as the
    // routers still point to the original.
    client.setRouter("advancedMsgListener", [this](const std::string& type, const Value& args) {
        onAdvancedMsg(type, args);
    });
    client.setRouter("customBusinessListener", [this](const std::string& type, const Value& args) {
        // The callback is tested as well as the type, because a listener may never have been set
        // or may leave this callback empty; the event is then dropped.
        if (type == "onRecvCustomBusinessMessage" && business_.onRecvCustomBusinessMessage)
            business_.onRecvCustomBusinessMessage(args["data"].toString());
    });
    client.setRouter("msgSendProgressListener", [this](const std::string& type, const Value& args) {
        // The client message id is passed along with the progress, since several sends may be
        // under way at once and share this one listener.
        if (type == "onProgress" && progress_.onProgress)
            progress_.onProgress(args["data"]["clientMsgID"].toString(),
                                 args["data"]["progress"].toInt64());
    });
}

// Called by the advancedMsgListener router. It picks the callback by event type and decodes the
// payload into the form that callback takes.
void MessageManager::onAdvancedMsg(const std::string& type, const Value& args) {
    // A reference to the member, not a copy, so the callbacks tested and called are those of the
    // listener stored at that moment.
    const auto& l = advanced_;
    // Each branch needs both a matching type and a callback that is set, and the payload is parsed
    // only inside the branch. For "onMsgDeleted" with no such callback all six conditions fail, so
    // the event is dropped without any parsing; an unknown type ends the same way.
    if (type == "onRecvNewMessage" && l.onRecvNewMessage)
        l.onRecvNewMessage(messageIn(args, "message"));
    else if (type == "onRecvC2CReadReceipt" && l.onRecvC2CReadReceipt)
        l.onRecvC2CReadReceipt(jsonIn(args, "msgReceiptList"));
    else if (type == "onNewRecvMessageRevoked" && l.onNewRecvMessageRevoked)
        l.onNewRecvMessageRevoked(jsonIn(args, "messageRevoked"));
    else if (type == "onRecvOfflineNewMessage" && l.onRecvOfflineNewMessage)
        l.onRecvOfflineNewMessage(messageIn(args, "message"));
    else if (type == "onMsgDeleted" && l.onMsgDeleted)
        l.onMsgDeleted(messageIn(args, "message"));
    else if (type == "onRecvOnlineOnlyMessage" && l.onRecvOnlineOnlyMessage)
        l.onRecvOnlineOnlyMessage(messageIn(args, "message"));
}

// Like the other create methods, this is a plain function that returns the task of one(). The
// argument map is built before the function returns, so the reference parameters are not read
// later from a suspended coroutine, which holds its own args. Adding a co_await here would change
// that.
QCoro::Task<ImMessage> MessageManager::createTextMessage(const std::string& text) {
    return one<ImMessage>("createTextMessage", Value::map({{"text", text}}));
}

QCoro::Task<ImMessage> MessageManager::createTextAtMessage(
    const std::string& text, const std::vector<std::string>& atUserIDList,
    const Json& atUserInfoList, const std::optional<ImMessage>& quoteMessage) {
    // A missing quote still sends the quoteMessage key, with an empty Value in place of the
    // record, so the map has the same four keys either way.
    return one<ImMessage>(
        "createTextAtMessage",
        Value::map({{"text", text},
                    {"atUserIDList", stringList(atUserIDList)},
                    {"atUserInfoList", jsonArg(atUserInfoList)},
                    {"quoteMessage", quoteMessage ? recordArg(*quoteMessage) : Value()}}));
}

// The rich message info is handed over as JSON and not checked here; its layout is a matter
// between the caller and the core.
QCoro::Task<ImMessage> MessageManager::createAdvancedTextMessage(const std::string& text,
                                                                 const Json& richMessageInfoList) {
    return one<ImMessage>(
        "createAdvancedTextMessage",
        Value::map({{"text", text}, {"richMessageInfoList", jsonArg(richMessageInfoList)}}));
}

QCoro::Task<ImMessage> MessageManager::createQuoteMessage(const std::string& quoteText,
                                                          const ImMessage& quoteMessage) {
    // The quoted message goes as a full record rather than an id, so the caller must have the
    // message at hand and not only know its clientMsgID.
    return one<ImMessage>(
        "createQuoteMessage",
        Value::map({{"quoteText", quoteText}, {"quoteMessage", recordArg(quoteMessage)}}));
}

QCoro::Task<ImMessage> MessageManager::createAdvancedQuoteMessage(const std::string& quoteText,
                                                                  const ImMessage& quoteMessage,
                                                                  const Json& richMessageInfoList) {
    // Joins the arguments of createQuoteMessage and createAdvancedTextMessage, except that the
    // text goes under quoteText and not under text.
    return one<ImMessage>("createAdvancedQuoteMessage",
                          Value::map({{"quoteText", quoteText},
                                      {"quoteMessage", recordArg(quoteMessage)},
                                      {"richMessageInfoList", jsonArg(richMessageInfoList)}}));
}

QCoro::Task<ImMessage> MessageManager::createImageMessage(const std::string& imagePath) {
    return one<ImMessage>("createImageMessage", Value::map({{"imagePath", imagePath}}));
}

// Sends the same imagePath key as createImageMessage. Only the method name tells the core how to
// take the path, so mixing up the two names would still compile and send a well-formed call.
QCoro::Task<ImMessage> MessageManager::createImageMessageFromFullPath(
    const std::string& imagePath) {
    return one<ImMessage>("createImageMessageFromFullPath", Value::map({{"imagePath", imagePath}}));
}

QCoro::Task<ImMessage> MessageManager::createImageMessageByURL(const std::string& sourcePath,
                                                               const Json& sourcePicture,
                                                               const Json& bigPicture,
                                                               const Json& snapshotPicture) {
    // The three pictures are separate JSON values under their own keys. They share one C++ type,
    // so swapped arguments would go unnoticed by the compiler.
    return one<ImMessage>("createImageMessageByURL",
                          Value::map({{"sourcePath", sourcePath},
                                      {"sourcePicture", jsonArg(sourcePicture)},
                                      {"bigPicture", jsonArg(bigPicture)},
                                      {"snapshotPicture", jsonArg(snapshotPicture)}}));
}

QCoro::Task<ImMessage> MessageManager::createSoundMessage(const std::string& soundPath,
                                                          int64_t duration) {
    // duration is forwarded as given, with no conversion of units and no check against the sound
    // itself.
    return one<ImMessage>("createSoundMessage",
                          Value::map({{"soundPath", soundPath}, {"duration", duration}}));
}

QCoro::Task<ImMessage> MessageManager::createSoundMessageFromFullPath(const std::string& soundPath,
                                                                      int64_t duration) {
    return one<ImMessage>("createSoundMessageFromFullPath",
                          Value::map({{"soundPath", soundPath}, {"duration", duration}}));
}

// Takes the whole element as one JSON value, where the path variants take separate parameters; the
// caller fills in its fields, the duration included if it is wanted.
QCoro::Task<ImMessage> MessageManager::createSoundMessageByURL(const Json& soundElem) {
    return one<ImMessage>("createSoundMessageByURL",
                          Value::map({{"soundElem", jsonArg(soundElem)}}));
}

QCoro::Task<ImMessage> MessageManager::createVideoMessage(const std::string& videoPath,
                                                          const std::string& videoType,
                                                          int64_t duration,
                                                          const std::string& snapshotPath) {
    // Three of the four parameters are strings, so their order matters at the call: video path,
    // type, then the snapshot path after the duration.
    return one<ImMessage>("createVideoMessage", Value::map({{"videoPath", videoPath},
                                                            {"videoType", videoType},
                                                            {"duration", duration},
                                                            {"snapshotPath", snapshotPath}}));
}

QCoro::Task<ImMessage> MessageManager::createVideoMessageFromFullPath(
    const std::string& videoPath, const std::string& videoType, int64_t duration,
    const std::string& snapshotPath) {
    return one<ImMessage>("createVideoMessageFromFullPath",
                          Value::map({{"videoPath", videoPath},
                                      {"videoType", videoType},
                                      {"duration", duration},
                                      {"snapshotPath", snapshotPath}}));
}

// As with sound, the URL variant nests one caller-made JSON element under a single key instead of
// sending flat parameters.
QCoro::Task<ImMessage> MessageManager::createVideoMessageByURL(const Json& videoElem) {
    return one<ImMessage>("createVideoMessageByURL",
                          Value::map({{"videoElem", jsonArg(videoElem)}}));
}

QCoro::Task<ImMessage> MessageManager::createFileMessage(const std::string& filePath,
                                                         const std::string& fileName) {
    // The name is a separate argument and is not derived from filePath; the caller must supply it
    // even when it equals the last part of the path.
    return one<ImMessage>("createFileMessage",
                          Value::map({{"filePath", filePath}, {"fileName", fileName}}));
}

QCoro::Task<ImMessage> MessageManager::createFileMessageFromFullPath(const std::string& filePath,
                                                                     const std::string& fileName) {
    return one<ImMessage>("createFileMessageFromFullPath",
                          Value::map({{"filePath", filePath}, {"fileName", fileName}}));
}

QCoro::Task<ImMessage> MessageManager::createFileMessageByURL(const Json& fileElem) {
    return one<ImMessage>("createFileMessageByURL", Value::map({{"fileElem", jsonArg(fileElem)}}));
}

QCoro::Task<ImMessage> MessageManager::createMergerMessage(
    const std::vector<ImMessage>& messageList, const std::string& title,
    const std::vector<std::string>& summaryList) {
    // recordList and stringList keep the order of their input and turn an empty vector into an
    // empty list. The lengths of messageList and summaryList are not compared, so two messages
    // with one summary line go out as they are.
    return one<ImMessage>("createMergerMessage",
                          Value::map({{"messageList", recordList(messageList)},
                                      {"title", title},
                                      {"summaryList", stringList(summaryList)}}));
}

QCoro::Task<ImMessage> MessageManager::createForwardMessage(const ImMessage& message) {
    return one<ImMessage>("createForwardMessage", Value::map({{"message", recordArg(message)}}));
}

// Longitude comes before latitude. Both are doubles, so a swapped pair compiles and sends the
// wrong place.
QCoro::Task<ImMessage> MessageManager::createLocationMessage(const std::string& description,
                                                             double longitude, double latitude) {
    return one<ImMessage>("createLocationMessage", Value::map({{"description", description},
                                                               {"longitude", longitude},
                                                               {"latitude", latitude}}));
}

QCoro::Task<ImMessage> MessageManager::createCustomMessage(const std::string& data,
                                                           const std::string& extension,
                                                           const std::string& description) {
    return one<ImMessage>(
        "createCustomMessage",
        Value::map({{"data", data}, {"extension", extension}, {"description", description}}));
}

QCoro::Task<ImMessage> MessageManager::createCardMessage(const std::string& userID,
                                                         const std::string& nickname,
                                                         const std::string& faceURL) {
    // The card is a map nested under the single key cardMessage, unlike the flat arguments of most
    // create calls. ex is sent as well, though callers have no parameter to set it.
    return one<ImMessage>("createCardMessage",
                          Value::map({{"cardMessage", Value::map({{"userID", userID},
                                                                  {"nickname", nickname},
                                                                  {"faceURL", faceURL},
                                                                  {"ex", ""}})}}));
}

QCoro::Task<ImMessage> MessageManager::createFaceMessage(int index, const std::string& data) {
    return one<ImMessage>("createFaceMessage", Value::map({{"index", index}, {"data", data}}));
}

// The common end of both send calls. It awaits the core's answer and decodes it as a message; text
// that cannot be decoded surfaces as ImError "decode". Upload progress is not part of this task
// but comes through the msgSendProgressListener router.
QCoro::Task<ImMessage> MessageManager::send(std::string method, Value args) {
    return one<ImMessage>(std::move(method), std::move(args));
}

QCoro::Task<ImMessage> MessageManager::sendMessage(const ImMessage& message,
                                                   const std::string& userID,
                                                   const std::string& groupID,
                                                   const OfflinePushInfo& offlinePushInfo,
                                                   bool isOnlineOnly) {
    // The caller's message is const and stays unchanged, so state given by the core after sending
    // is found only in the returned record.
    return send("sendMessage", sendArgs(message, userID, groupID, offlinePushInfo, isOnlineOnly));
}

QCoro::Task<ImMessage> MessageManager::sendMessageNotOss(const ImMessage& message,
                                                         const std::string& userID,
                                                         const std::string& groupID,
                                                         const OfflinePushInfo& offlinePushInfo,
                                                         bool isOnlineOnly) {
    return send("sendMessageNotOss",
                sendArgs(message, userID, groupID, offlinePushInfo, isOnlineOnly));
}

// run() drops the result but still awaits the call, so an exception from the call reaches whoever
// awaits this task. A task nobody awaits would hide that failure.
QCoro::Task<> MessageManager::revokeMessage(const std::string& conversationID,
                                            const std::string& clientMsgID) {
    return run("revokeMessage",
               Value::map({{"conversationID", conversationID}, {"clientMsgID", clientMsgID}}));
}

QCoro::Task<> MessageManager::deleteMessageFromLocalStorage(const std::string& conversationID,
                                                            const std::string& clientMsgID) {
    return run("deleteMessageFromLocalStorage",
               Value::map({{"conversationID", conversationID}, {"clientMsgID", clientMsgID}}));
}

// Takes the same two ids as deleteMessageFromLocalStorage; the method name alone sets how far the
// deletion reaches.
QCoro::Task<> MessageManager::deleteMessageFromLocalAndSvr(const std::string& conversationID,
                                                           const std::string& clientMsgID) {
    return run("deleteMessageFromLocalAndSvr",
               Value::map({{"conversationID", conversationID}, {"clientMsgID", clientMsgID}}));
}

// No argument limits this to one conversation: run() sends its default empty map. To clear a
// single conversation, use clearConversationAndDeleteAllMsg.
QCoro::Task<> MessageManager::deleteAllMsgFromLocal() {
    return run("deleteAllMsgFromLocal");
}

QCoro::Task<> MessageManager::deleteAllMsgFromLocalAndSvr() {
    return run("deleteAllMsgFromLocalAndSvr");
}

// Uses text(), so the caller gets the core's answer undecoded, where the create and send calls
// give an ImMessage. The receiver comes before the sender, and both are strings.
QCoro::Task<std::string> MessageManager::insertSingleMessageToLocalStorage(
    const ImMessage& message, const std::string& receiverID, const std::string& senderID) {
    return text("insertSingleMessageToLocalStorage", Value::map({{"message", recordArg(message)},
                                                                 {"receiverID", receiverID},
                                                                 {"senderID", senderID}}));
}

QCoro::Task<std::string> MessageManager::insertGroupMessageToLocalStorage(
    const ImMessage& message, const std::string& groupID, const std::string& senderID) {
    return text("insertGroupMessageToLocalStorage", Value::map({{"message", recordArg(message)},
                                                                {"groupID", groupID},
                                                                {"senderID", senderID}}));
}

QCoro::Task<> MessageManager::typingStatusUpdate(const std::string& userID,
                                                 const std::string& msgTip) {
    return run("typingStatusUpdate", Value::map({{"userID", userID}, {"msgTip", msgTip}}));
}

// The answer may have any JSON shape and is not checked beyond being JSON. Empty text comes back
// as null, so callers must test for that before reading fields.
QCoro::Task<Json> MessageManager::searchLocalMessages(const Json& filter) {
    return json("searchLocalMessages", Value::map({{"filter", jsonArg(filter)}}));
}

QCoro::Task<> MessageManager::clearConversationAndDeleteAllMsg(const std::string& conversationID) {
    return run("clearConversationAndDeleteAllMsg",
               Value::map({{"conversationID", conversationID}}));
}

// Shared by both history directions. It reads the page with json() rather than array(), since the
// answer is an object that holds the list next to its paging fields.
QCoro::Task<ImHistoryPage> MessageManager::history(std::string method, Value args) {
    auto pending = json(std::move(method), std::move(args));
    const Json page = co_await std::move(pending);
    const ImRecord record(page);
    ImHistoryPage out;
    // Entries that are not objects cannot become messages and are skipped. With 20 entries of
    // which one is null, messageList holds 19, so its size is no proof of how many the core
    // returned.
    for (const auto& item : api::list(record.json(), "messageList"))
        if (item.is_object()) out.messageList.emplace_back(item);
    out.isEnd = record.flag("isEnd");
    out.lastMinSeq = record.integer("lastMinSeq");
    // An error reported inside the page is passed on as data and does not throw. Only failures of
    // the call or of the JSON decoding throw, so a caller has to look at errCode too.
    out.errCode = record.integer("errCode");
    out.errMsg = record.text("errMsg");
    // The page is kept whole, with the skipped entries and any fields not copied above.
    out.raw = record.json();
    co_return out;
}

QCoro::Task<ImHistoryPage> MessageManager::getAdvancedHistoryMessageList(
    const std::string& conversationID, const std::string& startClientMsgID, int count,
    int viewType) {
    return history("getAdvancedHistoryMessageList",
                   historyArgs(conversationID, startClientMsgID, count, viewType));
}

QCoro::Task<ImHistoryPage> MessageManager::getAdvancedHistoryMessageListReverse(
    const std::string& conversationID, const std::string& startClientMsgID, int count,
    int viewType) {
    return history("getAdvancedHistoryMessageListReverse",
                   historyArgs(conversationID, startClientMsgID, count, viewType));
}

// Gives the search result as JSON and builds no ImMessage from it, unlike the history calls.
QCoro::Task<Json> MessageManager::findMessageList(const Json& searchParams) {
    return json("findMessageList", Value::map({{"searchParams", jsonArg(searchParams)}}));
}

QCoro::Task<> MessageManager::setMessageLocalEx(const std::string& conversationID,
                                                const std::string& clientMsgID,
                                                const std::string& localEx) {
    return run("setMessageLocalEx", Value::map({{"conversationID", conversationID},
                                                {"clientMsgID", clientMsgID},
                                                {"localEx", localEx}}));
}

QCoro::Task<> MessageManager::setAppBadge(int count) {
    return run("setAppBadge", Value::map({{"count", count}}));
}

QCoro::Task<> MessageManager::setAdvancedMsgListener(OnAdvancedMsgListener listener) {
    // Stored before the call goes out, so an event that arrives while the call is pending already
    // finds the new callbacks. The whole struct is replaced: callbacks left empty in the new
    // listener stop firing. If the call fails, the new listener stays in place.
    advanced_ = std::move(listener);
    // The counter is raised before use, so the first id is "advancedMsg-1" and the next
    // "advancedMsg-2"; setting a listener again never reuses an id of this manager.
    return run("setAdvancedMsgListener",
               Value::map({{"id", "advancedMsg-" + std::to_string(++listenerSeq_)}}));
}

QCoro::Task<> MessageManager::setCustomBusinessListener(OnCustomBusinessListener listener) {
    // Same order as for the advanced listener: store first, then tell the core. No id is sent
    // here.
    business_ = std::move(listener);
    return run("setCustomBusinessListener");
}

// Makes no channel call, so there is nothing to await: the router registered in the constructor
// sees the new listener at the next progress event.
void MessageManager::setMsgSendProgressListener(OnMsgSendProgressListener listener) {
    progress_ = std::move(listener);
}

}  // namespace fenk::imsdk
