// What the server pushes besides new messages: read receipts, revokes, friend
// requests and group member changes (the rest goes to the link behaviours);
// and the seqs a catch-up starts from.
#include "imcore/link_ops.h"
#include "imcore/messages.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

#include <algorithm>

namespace fenk::imcore {
namespace {

// The conversation keeps its own copy of the latest message: a receipt for it
// turns the list's tick read too, as the real core reports it.
void markLatestRead(Core& core, const std::string& convID, const Json& ids) {
    // Works on a copy of the stored record, so nothing changes until saveConversation below. A
    // conversation not stored yet is simply left alone.
    auto c = core.store().get(kind::kConversation, convID);
    if (!c || !(*c)["latestMsg"].is_string()) return;
    // With exceptions off, bad text parses to a discarded value rather than throwing. The "" of a
    // conversation without a message ends the same way, at the is_object test below.
    Json latest = Json::parse(jsafe::text(*c, "latestMsg"), nullptr, false);
    if (!latest.is_object() || jsafe::flag(latest, "isRead")) return;
    const std::string latestID = jsafe::text(latest, "clientMsgID");
    // The ids are JSON strings, so the id is wrapped in Json to compare like with like. When a
    // newer message has become the latest, its id is not in the receipt and the copy stays as it
    // is.
    if (std::find(ids.begin(), ids.end(), Json(latestID)) == ids.end()) return;
    latest["isRead"] = true;
    (*c)["latestMsg"] = latest.dump();
    // Saved before the event, so a listener that reads the store on hearing it finds the same
    // record it was handed.
    saveConversation(core, *c);
    emitConversationChanged(core, *c);
}

// Ids a receipt event names at most; its hasReadSeq covers the rest.
constexpr size_t kReceiptIDs = 200;

// Marks my messages as read by the other side, then tells listeners. A frame with a positive
// hasReadSeq and a conversation is settled by one store update; otherwise the listed ids are
// handled one by one. Both ways fill ids, which drives the conversation's copy and the event.
void applyRead(Core& core, const Json& frame) {
    const std::string convID = jsafe::text(frame, "conversationID");
    const int64_t upTo = jsafe::integer(frame, "hasReadSeq");
    Json ids = Json::array();
    if (upTo > 0 && !convID.empty()) {
        // Everything of mine up to the reader's seq at once, however much it is.
        for (std::string& id : core.store().markRead(convID, core.selfID(), true, upTo, kReceiptIDs))
            ids.push_back(std::move(id));
        // markRead gives the newest first, and the event lists the oldest first. With seqs 1 to
        // 250 newly read, the store marks all 250 but returns 250 down to 51, and the event names
        // 51 up to 250.
        std::reverse(ids.begin(), ids.end());
    } else {
        // A frame naming only ids (an older server's).
        for (const Json& id : jsafe::list(frame, "msgIDList")) {
            if (!id.is_string()) continue;
            auto m = core.store().get(kind::kMessage, id.get<std::string>());
            // Only my own messages can be read by someone else, so ids that are unknown here or
            // belong to another sender are skipped.
            if (!m || jsafe::text(*m, "sendID") != core.selfID()) continue;
            (*m)["isRead"] = true;
            // put replaces the whole row, so the conversation and the seq have to be passed again.
            // Without the seq the message would lose its place in the sorted history.
            core.store().put(kind::kMessage, id.get<std::string>(), *m, convID,
                             jsafe::integer(*m, "seq"));
            ids.push_back(id);
        }
    }
    // Nothing changed means no event: a repeated hasReadSeq finds no unread message left and ends
    // here.
    if (ids.empty()) return;
    markLatestRead(core, convID, ids);
    Json receipt = {{"userID", jsafe::text(frame, "userID")},
                    {"conversationID", convID},
                    {"msgIDList", ids},
                    {"readTime", jsafe::integer(frame, "readTime", nowMs())},
                    {"sessionType", int(jsafe::integer(frame, "sessionType", 1))}};
    // Added only when the server sent one, since the id list may be cut short and this seq then
    // tells listeners how far the reading really went.
    if (upTo > 0) receipt["hasReadSeq"] = upTo;
    core.emitJson(Listener::AdvancedMsg, event::kRecvC2CReadReceipt, Json::array({receipt}));
}

// Turns the stored message into a revoke tip in place, keeping its id and seq so that it stays
// where it was in the history. The details go in as JSON text under notificationElem. A message
// not stored here raises no event.
void applyRevoke(Core& core, const Json& frame) {
    const Json revoked = jsafe::object(frame, "revoked");
    const std::string id = jsafe::text(revoked, "clientMsgID");
    auto m = core.store().get(kind::kMessage, id);
    if (!m) return;
    (*m)["contentType"] = kRevokeTip;
    (*m)["notificationElem"] = {{"detail", revoked.dump()}};
    core.store().put(kind::kMessage, id, *m, jsafe::text(frame, "conversationID"),
                     jsafe::integer(*m, "seq"));
    core.emitJson(Listener::AdvancedMsg, event::kNewRecvMessageRevoked, revoked);
    // Comes after the change, because the record passed here, now a tip, is what replaces the
    // list's copy.
    refreshLatestCopy(core, conversationOf(*m, core.selfID()), *m);
}

// Stores the request under "from\nself", so a second request from the same user replaces the first
// instead of adding another. Absent fields get empty defaults, so that listeners see them present.
void applyFriendRequest(Core& core, const Json& frame) {
    Json r = jsafe::object(frame, "request");
    const std::string from = jsafe::text(r, "fromUserID");
    if (from.empty()) return;
    for (const char* k : {"fromFaceURL", "toNickname", "toFaceURL", "handlerUserID", "handleMsg",
                          "ex"})
        if (!r.contains(k)) r[k] = "";
    if (!r.contains("handleTime")) r["handleTime"] = 0;
    core.store().put(kind::kFriendRequest, from + "\n" + core.selfID(), r);
    core.emitJson(Listener::Friend, event::kFriendApplicationAdded, r);
}

// Applies joins first, then removals, with one event for each user. Member rows have the key
// "groupID\nuserID" and the group as parent, which lets them be listed by group.
void applyGroup(Core& core, const Json& frame) {
    const std::string groupID = jsafe::text(frame, "groupID");
    if (groupID.empty()) return;
    // Builds a basic member record for someone known only by id. The nickname comes from the
    // user's record, or is the id itself when there is none.
    auto member = [&](const std::string& userID) {
        return Json{{"groupID", groupID}, {"userID", userID},
                    {"nickname", jsafe::text(userRecord(core, userID), "nickname", userID)},
                    {"faceURL", ""}, {"roleLevel", 20}, {"joinTime", nowMs()}, {"ex", ""}};
    };
    for (const Json& u : jsafe::list(frame, "added")) {
        if (!u.is_string()) continue;
        const Json m = member(u.get<std::string>());
        core.store().put(kind::kMember, groupID + "\n" + u.get<std::string>(), m, groupID);
        core.emitJson(Listener::Group, event::kGroupMemberAdded, m);
    }
    for (const Json& u : jsafe::list(frame, "removed")) {
        if (!u.is_string()) continue;
        const std::string key = groupID + "\n" + u.get<std::string>();
        // Read before the removal, so the event can carry the stored member. If none was stored,
        // the basic record stands in and the event is still raised.
        const Json m = core.store().get(kind::kMember, key).value_or(member(u.get<std::string>()));
        core.store().remove(kind::kMember, key);
        core.emitJson(Listener::Group, event::kGroupMemberDeleted, m);
    }
}

}  // namespace

// Picks the handler by the frame's "type". needLogin returns an error when there is no session,
// and the frame is then dropped, as there is no open store to apply it to. An unknown type, or a
// "business" frame whose notice is not a string, matches no branch and does nothing.
void applyPushed(Core& core, const Json& frame) {
    if (needLogin(core)) return;
    const std::string type = jsafe::text(frame, "type");
    if (type == "msg")
        receiveIncoming(core, jsafe::object(frame, "message"));
    else if (type == "read")
        applyRead(core, frame);
    else if (type == "revoke")
        applyRevoke(core, frame);
    else if (type == "friendRequest")
        applyFriendRequest(core, frame);
    else if (type == "group")
        applyGroup(core, frame);
    else if (type == "groupState")
        applyGroupState(core, frame);
    else if (type == "groupApplication")
        applyGroupApplication(core, jsafe::object(frame, "application"));
    else if (type == "friendAnswer")
        applyFriendAnswer(core, jsafe::object(frame, "request"));
    else if (type == "friendDeleted")
        applyFriendDeleted(core, jsafe::text(frame, "userID"));
    else if (type == "userInfo")
        applyUserInfo(core, jsafe::object(frame, "user"));
    else if (type == "typing")
        applyTyping(core, frame);
    else if (type == "business" && jsafe::member(frame, "notice").is_string())
        core.emit(Listener::CustomBusiness, event::kRecvCustomBusinessMessage,
                  jsafe::text(frame, "notice"));
    else if (type == "status")
        core.emitJson(Listener::User, event::kUserStatusChanged, jsafe::object(frame, "status"));
}

// Conversations without a message confirmed by the server are left out rather than listed with 0.
Json knownSeqs(Core& core) {
    Json seqs = Json::object();
    for (const Json& c : core.store().list(kind::kConversation)) {
        const std::string id = jsafe::text(c, "conversationID");
        // A failed send's local seq is not the server's. Read from the newest
        // end in the store, so a long history is not loaded under the lock.
        if (const int64_t seq = core.store().newestDeliveredSeq(id); seq > 0) seqs[id] = seq;
    }
    return seqs;
}

}  // namespace fenk::imcore
