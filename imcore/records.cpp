/*
 * Builds and stores the JSON records for users, messages and conversations, and raises the
 * conversation events that follow from a change. A message is numbered and saved by storeMessage,
 * then fileIntoConversation copies it into its conversation as the latest one and updates the
 * unread count. That copy is separate from the message's own row, so code that changes a stored
 * message must also bring the copy up to date, as refreshLatestCopy and failLeftoverSends do.
 * Conversations are written through saveConversation, which sets their sort key.
 */
#include "imcore/records.h"
#include "src/util/json_safe.h"

#include <algorithm>
#include <set>

namespace fenk::imcore {

// An empty result means "go on"; a value is the error to return. Callers therefore write "if (auto
// e = needLogin(core)) return *e;". Initialisation is checked first, so that its error is the one
// reported when both conditions fail.
std::optional<Outcome> needLogin(Core& core) {
    if (!core.inited()) return Outcome::error(kErrNotInitialised, "sdk not initialised");
    if (!core.store().isOpen() || core.selfID().empty())
        return Outcome::error(kErrNotLoggedIn, "not logged in");
    return std::nullopt;
}

// One-to-one ids put the two users in sorted order, so both sides arrive at the same id: self
// "bob" with source "amy" gives "si_amy_bob", and so does self "amy" with source "bob". A type
// that is neither group nor notification is treated as one-to-one.
std::string conversationIDFor(int sessionType, const std::string& self, const std::string& source) {
    if (sessionType == kGroupChat) return "sg_" + source;
    if (sessionType == kNotification) return "sn_" + source;
    const auto& [a, b] = std::minmax(self, source);
    return "si_" + a + "_" + b;
}

std::string conversationOf(const Json& message, const std::string& self) {
    const int sessionType = int(jsafe::integer(message, "sessionType", kSingleChat));
    if (sessionType == kGroupChat || sessionType == kNotification)
        return conversationIDFor(sessionType, self, jsafe::text(message, "groupID"));
    // The other party names the chat: for self "amy", a message from amy to bob and one from bob
    // to amy both give source "bob".
    const std::string send = jsafe::text(message, "sendID");
    const std::string recv = jsafe::text(message, "recvID");
    return conversationIDFor(kSingleChat, self, send == self ? recv : send);
}

Json userRecord(Core& core, const std::string& userID) {
    if (auto u = core.store().get(kind::kUser, userID)) return *u;
    return Json{{"userID", userID}, {"nickname", userID}, {"faceURL", ""},
                {"ex", ""},         {"createTime", 0},    {"globalRecvMsgOpt", 0}};
}

// Only builds the record and stores nothing. The session type, receiver and group are blank, and
// must be filled in before conversationOf can find the right chat. The sender's name and face are
// copied from the user record as it is now. Seq 0 makes storeMessage assign a local one.
Json newMessage(Core& core, int contentType) {
    const Json self = userRecord(core, core.selfID());
    const int64_t now = nowMs();
    return Json{{"clientMsgID", randomHex(32)},
                {"serverMsgID", ""},
                {"createTime", now},
                {"sendTime", now},
                {"sessionType", 0},
                {"sendID", core.selfID()},
                {"recvID", ""},
                {"msgFrom", 100},
                {"contentType", contentType},
                {"senderPlatformID", int(jsafe::integer(core.config(), "platformID"))},
                {"senderNickname", jsafe::text(self, "nickname")},
                {"senderFaceUrl", jsafe::text(self, "faceURL")},
                {"groupID", ""},
                {"seq", 0},
                {"isRead", false},
                {"status", kSending},
                {"ex", ""},
                {"localEx", ""}};
}

// Writes the chosen seq back into the caller's message, so a copy filed into the conversation
// afterwards carries the same number as the stored row.
void storeMessage(Core& core, Json& message, const std::string& conversationID) {
    if (jsafe::integer(message, "seq") <= 0) {
        // A message the server has not numbered (sent offline, or failed) sorts
        // after everything stored so far, so it shows at the end of its chat's
        // history rather than among the oldest messages.
        const auto newest =
            core.store().listSorted(kind::kMessage, conversationID, INT64_MAX, true, 1);
        // The upper bound is exclusive and as high as it can be, so this finds the message with
        // the highest seq, or nothing in an empty chat.
        const int64_t after = newest.empty() ? 0 : jsafe::integer(newest.front(), "seq");
        // Takes the larger of the chat's own counter and the newest seq plus one. If the counter
        // moves to 3 while the newest stored seq is 40, the message gets 41. If the newest row was
        // deleted, the counter can be ahead, and its number is not given out again.
        message["seq"] = std::max(core.store().bump("seq:" + conversationID), after + 1);
    }
    core.store().put(kind::kMessage, jsafe::text(message, "clientMsgID"), message,
                     conversationID, jsafe::integer(message, "seq"));
}

// Works in two passes: first the message rows, then each affected conversation once, however many
// of its messages failed. It raises no events. The list of sending messages is read in full
// beforehand, so rewriting rows does not disturb the query.
void failLeftoverSends(Core& core) {
    std::set<std::string> conversations;
    std::set<std::string> failed;
    for (Json m : core.store().sendingMessages()) {
        const std::string id = jsafe::text(m, "clientMsgID");
        const std::string conversationID = conversationOf(m, core.selfID());
        // The id is the row's key, so a record without one cannot be written back to its own row.
        if (id.empty()) continue;
        m["status"] = kSendFailed;
        core.store().put(kind::kMessage, id, m, conversationID, jsafe::integer(m, "seq"));
        failed.insert(id);
        conversations.insert(conversationID);
    }
    for (const std::string& conversationID : conversations) {
        auto c = core.store().get(kind::kConversation, conversationID);
        if (!c) continue;
        Json latest = parseLenient(jsafe::text(*c, "latestMsg"));
        // Only a conversation whose latest message is one of those just failed needs a change. If
        // a newer message followed, its copy is already right.
        if (!latest.is_object() || !failed.count(jsafe::text(latest, "clientMsgID"))) continue;
        latest["status"] = kSendFailed;
        (*c)["latestMsg"] = latest.dump();
        saveConversation(core, *c);
    }
}

// Gives back the stored record, or a new one that the caller must save. Since the result looks
// alike in both cases, callers that need to know whether the conversation is new ask the store
// themselves.
Json conversationRecord(Core& core, const std::string& conversationID, int sessionType,
                        const std::string& source) {
    if (auto c = core.store().get(kind::kConversation, conversationID)) return *c;
    Json c = {{"conversationID", conversationID},
              {"conversationType", sessionType},
              {"userID", sessionType == kSingleChat ? source : ""},
              {"groupID", sessionType == kSingleChat ? "" : source},
              {"showName", ""},
              {"faceURL", ""},
              {"recvMsgOpt", 0},
              {"unreadCount", 0},
              {"groupAtType", 0},
              {"latestMsg", ""},
              {"latestMsgSendTime", 0},
              {"draftText", ""},
              {"draftTextTime", 0},
              {"isPinned", false},
              {"isPrivateChat", false},
              {"burnDuration", 0},
              {"isNotInGroup", false},
              {"ex", ""}};
    // The shown name comes from the user for a one-to-one chat and from the group otherwise. The
    // bare source id is used when neither record is there.
    if (sessionType == kSingleChat) {
        const Json u = userRecord(core, source);
        c["showName"] = jsafe::text(u, "nickname", source);
        c["faceURL"] = jsafe::text(u, "faceURL");
    } else if (auto g = core.store().get(kind::kGroup, source)) {
        c["showName"] = jsafe::text(*g, "groupName", source);
        c["faceURL"] = jsafe::text(*g, "faceURL");
    } else {
        c["showName"] = source;
    }
    return c;
}

// The time of the latest message doubles as the sort key, so conversations can be listed by
// activity without opening their bodies.
void saveConversation(Core& core, const Json& c) {
    core.store().put(kind::kConversation, jsafe::text(c, "conversationID"), c, {},
                     jsafe::integer(c, "latestMsgSendTime"));
}

void fileGroupConversation(Core& core, const Json& group) {
    const std::string groupID = jsafe::text(group, "groupID");
    if (groupID.empty()) return;
    const std::string convID = conversationIDFor(kGroupChat, core.selfID(), groupID);
    const bool fresh = !core.store().get(kind::kConversation, convID).has_value();
    Json c = conversationRecord(core, convID, kGroupChat, groupID);
    // Kept for comparison below: a group update that changes neither name, face nor membership is
    // neither written nor announced.
    const Json before = c;
    const std::string name = jsafe::text(group, "groupName");
    c["showName"] = name.empty() ? groupID : name;
    c["faceURL"] = jsafe::text(group, "faceURL");
    c["isNotInGroup"] = false;
    // A new conversation has no message to take a time from. The group's creation time, or now,
    // keeps it from sorting at 0, behind the others.
    if (fresh) c["latestMsgSendTime"] = jsafe::integer(group, "createTime", nowMs());
    if (!fresh && c == before) return;
    saveConversation(core, c);
    core.emitJson(Listener::Conversation,
                  fresh ? event::kNewConversation : event::kConversationChanged, Json::array({c}));
}

// Counts only conversations whose recvMsgOpt is 0. With unread counts of 3 at option 0 and 5 at
// option 2, the total is 3.
int64_t totalUnread(Core& core) {
    int64_t total = 0;
    for (const auto& c : core.store().list(kind::kConversation))
        if (int(jsafe::integer(c, "recvMsgOpt")) == 0) total += jsafe::integer(c, "unreadCount");
    return total;
}

void emitTotalUnread(Core& core) {
    core.emit(Listener::Conversation, event::kTotalUnreadChanged,
              std::to_string(totalUnread(core)));
}

void emitConversationChanged(Core& core, const Json& conversation) {
    core.emitJson(Listener::Conversation, event::kConversationChanged, Json::array({conversation}));
}

// Expects the message already changed and identifies it by clientMsgID. The conversation's time is
// left as it is, so the chat keeps its place in the list.
void refreshLatestCopy(Core& core, const std::string& conversationID, const Json& message) {
    auto c = core.store().get(kind::kConversation, conversationID);
    if (!c || !(*c)["latestMsg"].is_string()) return;
    const Json latest = Json::parse(jsafe::text(*c, "latestMsg"), nullptr, false);
    if (!latest.is_object() ||
        jsafe::text(latest, "clientMsgID") != jsafe::text(message, "clientMsgID"))
        return;
    (*c)["latestMsg"] = message.dump();
    saveConversation(core, *c);
    emitConversationChanged(core, *c);
}

void fileIntoConversation(Core& core, const Json& message, const std::string& conversationID,
                          bool countUnread) {
    const int sessionType = int(jsafe::integer(message, "sessionType", kSingleChat));
    const std::string self = core.selfID();
    std::string source = jsafe::text(message, "groupID");
    if (sessionType == kSingleChat) {
        const std::string send = jsafe::text(message, "sendID");
        source = send == self ? jsafe::text(message, "recvID") : send;
    }
    // Must be asked before saveConversation below, after which the conversation always exists and
    // would never count as new.
    const bool fresh = !core.store().get(kind::kConversation, conversationID).has_value();
    Json c = conversationRecord(core, conversationID, sessionType, source);
    c["latestMsg"] = message.dump();
    c["latestMsgSendTime"] = jsafe::integer(message, "sendTime", nowMs());
    if (countUnread) c["unreadCount"] = jsafe::integer(c, "unreadCount") + 1;
    // Saved before the total is worked out, because totalUnread sums the stored records and would
    // otherwise miss this message.
    saveConversation(core, c);
    core.emitJson(Listener::Conversation,
                  fresh ? event::kNewConversation : event::kConversationChanged, Json::array({c}));
    if (!countUnread) return;
    // The total means reading all conversations, so while it is deferred the change is only noted
    // and no total is raised here.
    if (core.unreadDeferred())
        core.noteUnreadChanged();
    else
        emitTotalUnread(core);
}

// True when one keyword is found in one field, as a case-sensitive part of the text. No keywords
// at all means no filter, so the record matches. A list holding only non-strings matches nothing.
bool matchesKeywords(const Json& record, const Json& keywords,
                     const std::vector<const char*>& fields) {
    if (!keywords.is_array() || keywords.empty()) return true;
    for (const auto& k : keywords) {
        if (!k.is_string()) continue;
        const std::string word = k.get<std::string>();
        for (const char* f : fields) {
            const Json* v = &record;
            // Dotted paths reach into nested records ("textElem.content").
            std::string path = f;
            size_t start = 0;
            // Goes one level down for each part of the path. "textElem.content" first takes
            // "textElem" (dot at 8), then "content" from position 9. A missing part, or a value
            // that is not an object, makes v null and the field is skipped.
            while (v && start <= path.size()) {
                const size_t dot = path.find('.', start);
                const std::string part =
                    path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
                v = v->is_object() && v->contains(part) ? &(*v)[part] : nullptr;
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            if (v && v->is_string() && v->get<std::string>().find(word) != std::string::npos)
                return true;
        }
    }
    return false;
}

}  // namespace fenk::imcore
