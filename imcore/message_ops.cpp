// Sending, history pages, lookup, search, deletion and revocation of messages.
#include "imcore/link_ops.h"
#include "imcore/messages.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

// These are the types whose element names local files. A new type with a file has to be listed
// here, or a linked sendMessage delivers it without uploading anything.
bool hasFile(int contentType) {
    return contentType == kPicture || contentType == kSound || contentType == kVideo ||
           contentType == kFile;
}

// Once delivery has been tried, the message is stored whether it succeeded or not, so failed and
// waiting messages also appear in history. Bad arguments, a missing membership, a blacklisted user
// or an ended session return before anything is stored.
Outcome sendMessage(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    Json msg = jsonArg(args, "message");
    if (!msg.is_object() || jsafe::text(msg, "clientMsgID").empty())
        return Outcome::error(kErrArgs, "message is not a message record");
    const std::string userID = textArg(args, "userID"), groupID = textArg(args, "groupID");
    // One comparison catches both mistakes: with both IDs empty it is true == true, with both set
    // false == false. Only when exactly one is given do the sides differ.
    if (userID.empty() == groupID.empty())
        return Outcome::error(kErrArgs, "exactly one of userID and groupID");
    // A linked core leaves group membership to the server, which knows it.
    if (!groupID.empty() && !core.transport().remote()) {
        // Member records are keyed by group ID, a newline and user ID, so user "u1" in group "g1"
        // is looked up as "g1\nu1".
        const auto member = core.store().get(kind::kMember, groupID + "\n" + core.selfID());
        if (!member) return Outcome::error(kErrNoPermission, "not a member of the group");
    } else if (groupID.empty() && core.store().get(kind::kBlack, userID)) {
        // This check uses the local blacklist and applies to single chats whether the core is
        // linked or not. A group message on a linked core takes neither branch.
        return Outcome::error(kErrNoPermission, "the user is on the blacklist");
    }
    // These fields are set again whatever the record holds. A message created earlier and sent now
    // therefore carries the current user and the time of this send.
    msg["sendID"] = core.selfID();
    msg["recvID"] = userID;
    msg["groupID"] = groupID;
    msg["sessionType"] = groupID.empty() ? kSingleChat : kGroupChat;
    msg["sendTime"] = nowMs();
    // Has to follow the assignments above, since the message is passed in with its sender and
    // target.
    const std::string convID = conversationOf(msg, core.selfID());
    msg["seq"] = 0;
    // Files go up first; the message then carries their URLs.
    const bool linked = core.transport().remote();
    // An upload error lands in delivered, which skips the delivery below but still lets the
    // message be stored with the matching status.
    Outcome delivered = linked && hasFile(int(jsafe::integer(msg, "contentType")))
                            ? uploadAttachments(core, msg)
                            : Outcome::ok();
    // The server may take a while (or wait for the link): not with the store locked.
    auto link = core.link();
    if (delivered.errCode == 0) delivered = core.unlocked([&] { return link->deliver(msg); });
    // The session may have ended while the lock was released, and writing now could miss this
    // user's store. If the delivery failed as well, its error is the one returned.
    if (auto e = needLogin(core)) return delivered.errCode != 0 ? delivered : *e;
    // Refused only because the link is down: the app's outbox keeps the message
    // and sends it again, so it is still on its way, not failed. Whatever is
    // still sending at the next sign-in is marked failed then.
    msg["status"] = delivered.errCode == 0                  ? kSendSuccess
                    : delivered.errCode == kErrNoConnection ? kSending
                                                            : kSendFailed;
    if (delivered.errCode == 0) {
        const Json ack = parseLenient(delivered.data);
        // The random ID is a fallback that the acknowledgement may replace. With {"seq": 7} as the
        // answer, seq becomes 7 while this ID and the local sendTime stay.
        msg["serverMsgID"] = randomHex(32);
        if (ack.is_object())
            for (const char* k : {"seq", "serverMsgID", "sendTime"})
                if (ack.contains(k)) msg[k] = ack[k];
    }
    storeMessage(core, msg, convID);
    // The last argument is false because a message the user sent must not count as unread.
    fileIntoConversation(core, msg, convID, false);
    if (delivered.errCode != 0) return delivered;
    Outcome o = Outcome::okJson(msg);
    // Offline there is no upload to follow: the steps a scripted run expects.
    if (!linked && hasFile(int(jsafe::integer(msg, "contentType")))) o.progress = {10, 50, 90};
    return o;
}

// {"conversationID", "startClientMsgID", "count", ...}: a page of history,
// oldest first; reverse pages go forward from the start message instead.
Outcome history(Core& core, const Json& args, bool reverse) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    if (!req.is_object()) return Outcome::error(kErrArgs, "request is not a JSON object");
    const std::string convID = jsafe::text(req, "conversationID");
    const std::string start = jsafe::text(req, "startClientMsgID");
    // A request without a count gets 20, and a negative count is treated as 0.
    const int64_t count = std::max<int64_t>(0, jsafe::integer(req, "count", 20));
    // The bound is a seq. With no start message it is set to the far end of the range, so it
    // excludes nothing: the largest value when paging back, 0 when paging forward.
    int64_t bound = reverse ? 0 : INT64_MAX;
    if (!start.empty()) {
        const auto anchor = core.store().get(kind::kMessage, start);
        if (!anchor) return Outcome::error(kErrNotFound, "start message not found");
        bound = jsafe::integer(*anchor, "seq");
    }
    // Fetches one row more than asked for, to learn whether the history goes on. For a count of
    // 20, getting 21 rows means there is more, and the extra one is dropped; 20 or fewer sets
    // isEnd.
    auto page = core.store().listSorted(kind::kMessage, convID, bound, !reverse, count + 1);
    const bool isEnd = static_cast<int64_t>(page.size()) <= count;
    // The surplus row is the last one in fetch order, so it has to go before the page is reversed;
    // afterwards the same call would drop a wanted message.
    if (!isEnd) page.pop_back();
    if (!reverse) std::reverse(page.begin(), page.end());
    // 0 stands for "nothing seen yet", so an empty page reports 0. A page with seqs 5, 6 and 7
    // reports 5.
    int64_t minSeq = 0;
    for (const auto& m : page) {
        const int64_t s = jsafe::integer(m, "seq");
        if (minSeq == 0 || s < minSeq) minSeq = s;
    }
    return Outcome::okJson(Json{{"messageList", page},
                                {"isEnd", isEnd},
                                {"errCode", 0},
                                {"errMsg", ""},
                                {"lastMinSeq", minSeq}});
}

// Looks messages up by ID and puts them in findResultItems, leaving searchResultItems empty. IDs
// that are not stored are skipped, and an entry without hits gets no item. The conversationID is
// echoed from the request and not compared with the messages found.
Outcome findMessages(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json params = jsonArg(args, "searchParams");
    Json items = Json::array();
    int64_t total = 0;
    if (params.is_array()) {
        for (const auto& p : params) {
            if (!p.is_object()) continue;
            Json list = Json::array();
            for (const auto& id : jsafe::list(p, "clientMsgIDList"))
                if (id.is_string())
                    if (auto m = core.store().get(kind::kMessage, id.get<std::string>()))
                        list.push_back(*m);
            total += static_cast<int64_t>(list.size());
            if (!list.empty())
                items.push_back(Json{{"conversationID", jsafe::text(p, "conversationID")},
                                     {"messageList", list}});
        }
    }
    return Outcome::okJson(Json{
        {"totalCount", total}, {"searchResultItems", Json::array()}, {"findResultItems", items}});
}

Outcome searchMessages(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json filter = jsonArg(args, "filter");
    if (!filter.is_object()) return Outcome::error(kErrArgs, "filter is not a JSON object");
    const std::string convID = jsafe::text(filter, "conversationID");
    const Json keywords = jsafe::list(filter, "keywordList");
    // Left unset, the parent does not narrow the list, so messages of all conversations are
    // searched.
    std::optional<std::string> parent;
    if (!convID.empty()) parent = convID;
    Json byConv = Json::object();
    int64_t total = 0;
    for (const auto& m : core.store().list(kind::kMessage, parent)) {
        // Text is searched only at these paths. A new message type with searchable text needs its
        // path added here.
        if (!matchesKeywords(
                m, keywords,
                {"textElem.content", "atTextElem.text", "quoteElem.text", "fileElem.fileName"}))
            continue;
        // Grouped by the conversation worked out from each message, so a search across everything
        // still yields one item per conversation. Two hits in one and one in another give two
        // items and a total of 3.
        const std::string c = conversationOf(m, core.selfID());
        if (!byConv.contains(c)) byConv[c] = Json::array();
        byConv[c].push_back(m);
        ++total;
    }
    Json items = Json::array();
    for (auto it = byConv.begin(); it != byConv.end(); ++it)
        items.push_back(Json{{"conversationID", it.key()},
                             {"messageCount", it.value().size()},
                             {"messageList", it.value()}});
    return Outcome::okJson(Json{{"totalCount", total}, {"searchResultItems", items}});
}

// Clears a conversation's latest message when it was the removed one.
void afterRemoval(Core& core, const std::string& convID) {
    auto c = core.store().get(kind::kConversation, convID);
    if (!c) return;
    // Reads what is still stored, so the caller has to remove the message first. latestMsg holds a
    // message as JSON text, and becomes an empty string when nothing is left.
    auto latest = core.store().list(kind::kMessage, convID, true, 1);
    (*c)["latestMsg"] = latest.empty() ? std::string() : latest.front().dump();
    saveConversation(core, *c);
    emitConversationChanged(core, *c);
}

Outcome deleteMessage(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "clientMsgID");
    // Fetched before the removal because the deleted event carries the whole record, not just the
    // ID.
    const auto msg = core.store().get(kind::kMessage, id);
    if (!msg) return Outcome::error(kErrNotFound, "message not found");
    core.store().remove(kind::kMessage, id);
    core.emitJson(Listener::AdvancedMsg, event::kMsgDeleted, *msg);
    afterRemoval(core, textArg(args, "conversationID"));
    return Outcome::ok();
}

// Conversations themselves survive with their latest message and unread count reset. Each raises
// its own change event, and the total is announced once, after the last counter has been saved as
// 0.
Outcome deleteAll(Core& core, const Json&) {
    if (auto e = needLogin(core)) return *e;
    core.store().removeAll(kind::kMessage);
    for (auto c : core.store().list(kind::kConversation)) {
        c["latestMsg"] = "";
        c["unreadCount"] = 0;
        saveConversation(core, c);
        emitConversationChanged(core, c);
    }
    emitTotalUnread(core);
    return Outcome::ok();
}

// A revoked message is not removed: its record is rewritten as a kRevokeTip under the same ID,
// with the details in notificationElem.
Outcome revoke(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "clientMsgID");
    auto msg = core.store().get(kind::kMessage, id);
    if (!msg) return Outcome::error(kErrNotFound, "message not found");
    const std::string sender = jsafe::text(*msg, "sendID");
    const bool mine = sender == core.selfID();
    // Others' group messages are the server's call: it knows the revoker's rights.
    const bool group = jsafe::integer(*msg, "sessionType", kSingleChat) != kSingleChat;
    // Own messages pass. Someone else's passes only in a group on a linked core, so the other
    // side's single-chat message is refused without asking the server.
    if (!mine && !(group && core.transport().remote()))
        return Outcome::error(kErrNoPermission, "only the sender can revoke");
    if (core.transport().remote()) {
        // The server revokes it for everyone first; then this copy.
        auto link = core.link();
        const Json frame = {{"type", "revoke"},
                            {"conversationID", textArg(args, "conversationID")},
                            {"clientMsgID", id}};
        const Outcome server = core.unlocked([&] { return link->request(frame); });
        if (server.errCode != 0) return server;
        if (auto e = needLogin(core)) return *e;
        // Read again because the stored message may have changed or gone while the lock was
        // released. Writing back the old copy could bring a deleted message to life again.
        msg = core.store().get(kind::kMessage, id);
        if (!msg) return Outcome::error(kErrNotFound, "message not found");
    }
    // One object serves twice: as text in the tip's notificationElem and as the payload of the
    // revoked event.
    const Json revoked = {
        {"revokerID", core.selfID()},
        {"revokerRole", mine ? 0 : 60},
        {"clientMsgID", id},
        {"revokerNickname", jsafe::text(userRecord(core, core.selfID()), "nickname")},
        {"revokeTime", nowMs()},
        {"sourceMessageSendTime", jsafe::integer(*msg, "sendTime")},
        {"sourceMessageSendID", sender},
        {"sessionType", int(jsafe::integer(*msg, "sessionType", 1))},
        {"seq", jsafe::integer(*msg, "seq")},
        {"ex", ""}};
    (*msg)["contentType"] = kRevokeTip;
    (*msg)["notificationElem"] = {{"detail", revoked.dump()}};
    const std::string convID = textArg(args, "conversationID");
    // The unchanged seq is passed along so that the tip keeps the message's place in the history
    // order.
    core.store().put(kind::kMessage, id, *msg, convID, jsafe::integer(*msg, "seq"));
    core.emitJson(Listener::AdvancedMsg, event::kNewRecvMessageRevoked, revoked);
    // The conversation keeps its own text copy of its latest message, which the put above does not
    // reach.
    refreshLatestCopy(core, conversationOf(*msg, core.selfID()), *msg);
    return Outcome::ok();
}

// Writes a message into local history without delivering it, so the sender is whoever the caller
// names in senderID, not necessarily the signed-in user.
Outcome insertMessage(Core& core, const Json& args, bool group) {
    if (auto e = needLogin(core)) return *e;
    Json msg = jsonArg(args, "message");
    if (!msg.is_object()) return Outcome::error(kErrArgs, "message is not a JSON object");
    // An ID supplied by the caller is kept; one is generated only when it is missing or empty,
    // because messages are stored and looked up by it.
    if (jsafe::text(msg, "clientMsgID").empty()) msg["clientMsgID"] = randomHex(32);
    msg["sendID"] = textArg(args, "senderID");
    msg["sessionType"] = group ? kGroupChat : kSingleChat;
    if (group)
        msg["groupID"] = textArg(args, "groupID");
    else
        msg["recvID"] = textArg(args, "receiverID");
    if (!msg.contains("sendTime")) msg["sendTime"] = nowMs();
    // No delivery follows that could set the status later, so it is final from the start.
    msg["status"] = kSendSuccess;
    const std::string convID = conversationOf(msg, core.selfID());
    storeMessage(core, msg, convID);
    fileIntoConversation(core, msg, convID, false);
    return Outcome::okJson(msg);
}

// Reads the record, changes the one field and writes the whole record back with its seq. The
// change stays local and raises no event.
Outcome setLocalEx(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "clientMsgID");
    auto msg = core.store().get(kind::kMessage, id);
    if (!msg) return Outcome::error(kErrNotFound, "message not found");
    (*msg)["localEx"] = textArg(args, "localEx");
    core.store().put(kind::kMessage, id, *msg, textArg(args, "conversationID"),
                     jsafe::integer(*msg, "seq"));
    return Outcome::ok();
}

// sendMessage, deleteMessage and deleteAll are each registered under two names, so a change to one
// of them affects both calls.
const bool messageOpsRegistered = [] {
    Core::addHandler("send_message", sendMessage);
    Core::addHandler("send_message_not_oss", sendMessage);
    Core::addHandler("get_advanced_history_message_list",
                     [](Core& c, const Json& a) { return history(c, a, false); });
    Core::addHandler("get_advanced_history_message_list_reverse",
                     [](Core& c, const Json& a) { return history(c, a, true); });
    Core::addHandler("find_message_list", findMessages);
    Core::addHandler("search_local_messages", searchMessages);
    Core::addHandler("delete_message_from_local_storage", deleteMessage);
    Core::addHandler("delete_message", deleteMessage);
    Core::addHandler("delete_all_msg_from_local", deleteAll);
    Core::addHandler("delete_all_msg_from_local_and_svr", deleteAll);
    Core::addHandler("revoke_message", revoke);
    Core::addHandler("insert_single_message_to_local_storage",
                     [](Core& c, const Json& a) { return insertMessage(c, a, false); });
    Core::addHandler("insert_group_message_to_local_storage",
                     [](Core& c, const Json& a) { return insertMessage(c, a, true); });
    Core::addHandler("set_message_local_ex", setLocalEx);
    return true;
}();

}  // namespace

// Takes in a message from outside: completes it, refuses a repeat, stores it, raises the
// new-message event and files it into its conversation. The caller gets the completed record, or
// an object with an "error" text when it was not accepted.
Json receiveIncoming(Core& core, Json msg) {
    if (auto e = needLogin(core)) return Json{{"error", e->errMsg}};
    if (!msg.is_object()) return Json{{"error", "message is not a JSON object"}};
    // Read once, so that createTime and sendTime are equal when both have to be filled in.
    const int64_t now = nowMs();
    // Fills a key that is missing or null, while an empty string counts as present and stays. The
    // order of the calls matters: recvID depends on sessionType, and senderNickname on sendID.
    auto fill = [&](const char* key, Json value) {
        if (!msg.contains(key) || msg[key].is_null()) msg[key] = std::move(value);
    };
    fill("clientMsgID", randomHex(32));
    fill("serverMsgID", randomHex(32));
    fill("createTime", now);
    fill("sendTime", now);
    // A message with groupID "g1" and no sessionType becomes a group chat, and the next line then
    // leaves its recvID empty instead of using the signed-in user.
    fill("sessionType", jsafe::text(msg, "groupID").empty() ? kSingleChat : kGroupChat);
    fill("recvID", msg["sessionType"] == kSingleChat ? core.selfID() : "");
    fill("sendID", "");
    fill("groupID", "");
    fill("msgFrom", 100);
    fill("contentType", kText);
    fill("senderNickname",
         jsafe::text(userRecord(core, jsafe::text(msg, "sendID")), "nickname"));
    fill("senderFaceUrl", "");
    fill("isRead", false);
    fill("ex", "");
    fill("localEx", "");
    // Set without fill, so a status that came with the message is overwritten.
    msg["status"] = kSendSuccess;
    const std::string convID = conversationOf(msg, core.selfID());
    // Comes before storing and before any event, so a message delivered twice is neither announced
    // nor counted as unread a second time.
    if (core.store().get(kind::kMessage, jsafe::text(msg, "clientMsgID")))
        return Json{{"error", "message already stored"}};
    // Stored ahead of the event, so that a listener looking the message up by its ID can find it.
    storeMessage(core, msg, convID);
    core.emitJson(Listener::AdvancedMsg, event::kRecvNewMessage, msg);
    // What the server says this user already read (on another device) is not unread here.
    fileIntoConversation(core, msg, convID, msg["sendID"] != core.selfID() && !jsafe::flag(msg, "isRead"));
    return msg;
}

}  // namespace fenk::imcore
