// What the server pushes besides new messages: read receipts, revokes, friend
// requests and group member changes (the rest goes to the link behaviours);
// and the seqs a catch-up starts from.
#include "imcore/link_ops.h"
#include "imcore/messages.h"
#include "imcore/records.h"

#include <algorithm>

namespace fenk::imcore {
namespace {

// The conversation keeps its own copy of the latest message: a receipt for it
// turns the list's tick read too, as the real core reports it.
void markLatestRead(Core& core, const std::string& convID, const Json& ids) {
    auto c = core.store().get(kind::kConversation, convID);
    if (!c || !(*c)["latestMsg"].is_string()) return;
    Json latest = Json::parse((*c)["latestMsg"].get<std::string>(), nullptr, false);
    if (!latest.is_object() || latest.value("isRead", false)) return;
    const std::string latestID = latest.value("clientMsgID", std::string());
    if (std::find(ids.begin(), ids.end(), Json(latestID)) == ids.end()) return;
    latest["isRead"] = true;
    (*c)["latestMsg"] = latest.dump();
    saveConversation(core, *c);
    emitConversationChanged(core, *c);
}

void applyRead(Core& core, const Json& frame) {
    const std::string convID = frame.value("conversationID", std::string());
    Json ids = Json::array();
    for (const Json& id : frame.value("msgIDList", Json::array())) {
        if (!id.is_string()) continue;
        auto m = core.store().get(kind::kMessage, id.get<std::string>());
        if (!m || m->value("sendID", std::string()) != core.selfID()) continue;
        (*m)["isRead"] = true;
        core.store().put(kind::kMessage, id.get<std::string>(), *m, convID,
                         m->value("seq", int64_t(0)));
        ids.push_back(id);
    }
    if (ids.empty()) return;
    markLatestRead(core, convID, ids);
    core.emitJson(Listener::AdvancedMsg, event::kRecvC2CReadReceipt,
                  Json::array({{{"userID", frame.value("userID", std::string())},
                                {"conversationID", convID},
                                {"msgIDList", ids},
                                {"readTime", frame.value("readTime", nowMs())},
                                {"sessionType", frame.value("sessionType", 1)}}}));
}

void applyRevoke(Core& core, const Json& frame) {
    const Json revoked = frame.value("revoked", Json::object());
    const std::string id = revoked.value("clientMsgID", std::string());
    auto m = core.store().get(kind::kMessage, id);
    if (!m) return;
    (*m)["contentType"] = kRevokeTip;
    (*m)["notificationElem"] = {{"detail", revoked.dump()}};
    core.store().put(kind::kMessage, id, *m, frame.value("conversationID", std::string()),
                     m->value("seq", int64_t(0)));
    core.emitJson(Listener::AdvancedMsg, event::kNewRecvMessageRevoked, revoked);
}

void applyFriendRequest(Core& core, const Json& frame) {
    Json r = frame.value("request", Json::object());
    const std::string from = r.value("fromUserID", std::string());
    if (from.empty()) return;
    for (const char* k : {"fromFaceURL", "toNickname", "toFaceURL", "handlerUserID", "handleMsg",
                          "ex"})
        if (!r.contains(k)) r[k] = "";
    if (!r.contains("handleTime")) r["handleTime"] = 0;
    core.store().put(kind::kFriendRequest, from + "\n" + core.selfID(), r);
    core.emitJson(Listener::Friend, event::kFriendApplicationAdded, r);
}

void applyGroup(Core& core, const Json& frame) {
    const std::string groupID = frame.value("groupID", std::string());
    if (groupID.empty()) return;
    auto member = [&](const std::string& userID) {
        return Json{{"groupID", groupID}, {"userID", userID},
                    {"nickname", userRecord(core, userID).value("nickname", userID)},
                    {"faceURL", ""}, {"roleLevel", 20}, {"joinTime", nowMs()}, {"ex", ""}};
    };
    for (const Json& u : frame.value("added", Json::array())) {
        if (!u.is_string()) continue;
        const Json m = member(u.get<std::string>());
        core.store().put(kind::kMember, groupID + "\n" + u.get<std::string>(), m, groupID);
        core.emitJson(Listener::Group, event::kGroupMemberAdded, m);
    }
    for (const Json& u : frame.value("removed", Json::array())) {
        if (!u.is_string()) continue;
        const std::string key = groupID + "\n" + u.get<std::string>();
        const Json m = core.store().get(kind::kMember, key).value_or(member(u.get<std::string>()));
        core.store().remove(kind::kMember, key);
        core.emitJson(Listener::Group, event::kGroupMemberDeleted, m);
    }
}

}  // namespace

void applyPushed(Core& core, const Json& frame) {
    if (needLogin(core)) return;
    const std::string type = frame.value("type", std::string());
    if (type == "msg")
        receiveIncoming(core, frame.value("message", Json::object()));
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
        applyGroupApplication(core, frame.value("application", Json::object()));
    else if (type == "friendAnswer")
        applyFriendAnswer(core, frame.value("request", Json::object()));
    else if (type == "friendDeleted")
        applyFriendDeleted(core, frame.value("userID", std::string()));
    else if (type == "userInfo")
        applyUserInfo(core, frame.value("user", Json::object()));
    else if (type == "typing")
        applyTyping(core, frame);
    else if (type == "business" && frame.value("notice", Json()).is_string())
        core.emit(Listener::CustomBusiness, event::kRecvCustomBusinessMessage,
                  frame["notice"].get<std::string>());
    else if (type == "status")
        core.emitJson(Listener::User, event::kUserStatusChanged, frame.value("status", Json::object()));
}

Json knownSeqs(Core& core) {
    Json seqs = Json::object();
    for (const Json& c : core.store().list(kind::kConversation)) {
        const std::string id = c.value("conversationID", std::string());
        // Newest first; a failed send's local seq is not the server's.
        for (const Json& m : core.store().listSorted(kind::kMessage, id, INT64_MAX, true, -1)) {
            if (m.value("status", 0) != kSendSuccess ||
                m.value("serverMsgID", std::string()).empty())
                continue;
            seqs[id] = m.value("seq", int64_t(0));
            break;
        }
    }
    return seqs;
}

}  // namespace fenk::imcore
