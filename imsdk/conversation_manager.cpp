/*
 * Puts a typed C++ face on the "conversationManager" side of the channel. Going out, a method
 * packs its parameters into a map keyed by name and hands it, with the method's name as a string,
 * to a ManagerBase helper: run where no value comes back, text or json for raw answers, one or
 * list for ImConversation records. Coming in, events reach onEvent through the router set in the
 * constructor and go on to the callbacks in listener_. Those stay silent until
 * setConversationListener has filled them.
 */
#include "imsdk/conversation_manager.h"

#include <QDebug>

#include <charconv>

namespace fenk::imsdk {

// The router is in place from construction, before a listener is set. It captures this, so the
// manager must stay alive at the same address for as long as the client can still route events to
// it.
ConversationManager::ConversationManager(ImChannelClient& client)
    : ManagerBase(client, "conversationManager") {
    client.setRouter("conversationListener",
                     [this](const std::string& type, const Value& args) { onEvent(type, args); });
}

// Picks the callback by event name. The tests are separate, but the names differ, so one event
// reaches at most one callback; an unknown name, or one whose callback is empty, is dropped
// without a trace.
void ConversationManager::onEvent(const std::string& type, const Value& args) {
    const auto& l = listener_;
    const Value& data = args["data"];
    // A lambda, so the record list is parsed only for the two events that need it, and only once a
    // callback is known to be set. Text that raises std::invalid_argument is logged and becomes an
    // empty list, so the listener is still called and must accept zero conversations. Other
    // exception types pass through.
    const auto conversations = [&] {
        try {
            return recordsFromText<ImConversation>(data.toString());
        } catch (const std::invalid_argument& e) {
            qWarning() << "IM conversation event" << QString::fromStdString(type) << e.what();
            return std::vector<ImConversation>{};
        }
    };
    if (type == "onSyncServerStart" && l.onSyncServerStart) l.onSyncServerStart(data.toBool());
    if (type == "onSyncServerFinish" && l.onSyncServerFinish) l.onSyncServerFinish(data.toBool());
    if (type == "onSyncServerFailed" && l.onSyncServerFailed) l.onSyncServerFailed(data.toBool());
    if (type == "onSyncServerProgress" && l.onSyncServerProgress)
        l.onSyncServerProgress(data.toInt64());
    if (type == "onNewConversation" && l.onNewConversation) l.onNewConversation(conversations());
    if (type == "onConversationChanged" && l.onConversationChanged)
        l.onConversationChanged(conversations());
    if (type == "onTotalUnreadMessageCountChanged" && l.onTotalUnreadMessageCountChanged)
        l.onTotalUnreadMessageCountChanged(data.toInt64());
    if (type == "onConversationUserInputStatusChanged" && l.onConversationUserInputStatusChanged) {
        // With exceptions turned off, a failed parse yields a discarded value; it is swapped for a
        // null Json, so the listener sees either parsed data or null.
        Json state = Json::parse(data.toString(), nullptr, false);
        l.onConversationUserInputStatusChanged(state.is_discarded() ? Json() : state);
    }
}

QCoro::Task<std::vector<ImConversation>> ConversationManager::getAllConversationList() {
    return list<ImConversation>("getAllConversationList");
}

// Both numbers go out as given; no range check is made on this side.
QCoro::Task<std::vector<ImConversation>> ConversationManager::getConversationListSplit(int offset,
                                                                                       int count) {
    return list<ImConversation>("getConversationListSplit",
                                Value::map({{"offset", offset}, {"count", count}}));
}

QCoro::Task<ImConversation> ConversationManager::getOneConversation(const std::string& sourceID,
                                                                    int sessionType) {
    return one<ImConversation>("getOneConversation",
                               Value::map({{"sourceID", sourceID}, {"sessionType", sessionType}}));
}

QCoro::Task<std::vector<ImConversation>> ConversationManager::getMultipleConversation(
    const std::vector<std::string>& conversationIDList) {
    return list<ImConversation>(
        "getMultipleConversation",
        Value::map({{"conversationIDList", stringList(conversationIDList)}}));
}

// The conversation is named beside req rather than inside it, so req needs to hold only the
// settings.
QCoro::Task<> ConversationManager::setConversation(const std::string& conversationID,
                                                   const Json& req) {
    return run("setConversation",
               Value::map({{"conversationID", conversationID}, {"req", jsonArg(req)}}));
}

QCoro::Task<> ConversationManager::setConversationDraft(const std::string& conversationID,
                                                        const std::string& draftText) {
    return run("setConversationDraft",
               Value::map({{"conversationID", conversationID}, {"draftText", draftText}}));
}

QCoro::Task<> ConversationManager::hideConversation(const std::string& conversationID) {
    return run("hideConversation", Value::map({{"conversationID", conversationID}}));
}

QCoro::Task<> ConversationManager::hideAllConversations() {
    return run("hideAllConversations");
}

QCoro::Task<> ConversationManager::markConversationMessageAsRead(
    const std::string& conversationID) {
    return run("markConversationMessageAsRead", Value::map({{"conversationID", conversationID}}));
}

// Unlike its neighbours this is a coroutine, since it has to wait for the text before converting
// it. The whole text must be one int64_t: "42" gives 42 and "-1" gives -1, while "", "42 ", "+5"
// and a number too large for the type give none.
QCoro::Task<std::optional<int64_t>> ConversationManager::getTotalUnreadMsgCount() {
    auto pending = text("getTotalUnreadMsgCount");
    // Kept in a named local because ptr and end below point into its buffer.
    const std::string result = co_await std::move(pending);
    int64_t total = 0;
    const char* end = result.data() + result.size();
    const auto [ptr, ec] = std::from_chars(result.data(), end, total);
    // Checking ec alone would let "12abc" through as 12; ptr has to have reached the end as well.
    if (ec != std::errc() || ptr != end) co_return std::nullopt;
    co_return total;
}

QCoro::Task<std::string> ConversationManager::getConversationIDBySessionType(
    const std::string& sourceID, int sessionType) {
    return text("getConversationIDBySessionType",
                Value::map({{"sourceID", sourceID}, {"sessionType", sessionType}}));
}

QCoro::Task<> ConversationManager::deleteConversationAndDeleteAllMsg(
    const std::string& conversationID) {
    return run("deleteConversationAndDeleteAllMsg",
               Value::map({{"conversationID", conversationID}}));
}

QCoro::Task<> ConversationManager::clearConversationAndDeleteAllMsg(
    const std::string& conversationID) {
    return run("clearConversationAndDeleteAllMsg",
               Value::map({{"conversationID", conversationID}}));
}

QCoro::Task<std::string> ConversationManager::getAtAllTag() {
    return text("getAtAllTag");
}

QCoro::Task<Json> ConversationManager::getInputStates(const std::string& conversationID,
                                                      const std::string& userID) {
    return json("getInputStates",
                Value::map({{"conversationID", conversationID}, {"userID", userID}}));
}

QCoro::Task<> ConversationManager::changeInputStates(const std::string& conversationID,
                                                     bool focus) {
    return run("changeInputStates",
               Value::map({{"conversationID", conversationID}, {"focus", focus}}));
}

// The callbacks are stored before the core is told, so an event set off by the registration
// already finds them. The whole set is replaced, not merged: a callback left empty in the new
// listener stops being called. The new set stays whatever the outcome of the call.
QCoro::Task<> ConversationManager::setConversationListener(OnConversationListener listener) {
    listener_ = std::move(listener);
    return run("setConversationListener");
}

}  // namespace fenk::imsdk
