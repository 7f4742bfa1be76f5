// Conversation list, settings, drafts, read marks and unread totals.
#include <algorithm>
#include <cstdint>

#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

// Pinned first, then by latest activity (message or draft), newest first.
std::vector<Json> sortedConversations(Core& core) {
    auto list = core.store().list(kind::kConversation);
    auto activity = [](const Json& c) {
        return std::max(jsafe::integer(c, "latestMsgSendTime"),
                        jsafe::integer(c, "draftTextTime"));
    };
    std::stable_sort(list.begin(), list.end(), [&](const Json& a, const Json& b) {
        const bool pa = jsafe::flag(a, "isPinned"), pb = jsafe::flag(b, "isPinned");
        if (pa != pb) return pa;
        return activity(a) > activity(b);
    });
    return list;
}

Outcome allConversations(Core& core, const Json&) {
    if (auto e = needLogin(core)) return *e;
    return Outcome::okJson(sortedConversations(core));
}

Outcome conversationSplit(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const auto list = sortedConversations(core);
    const size_t offset = static_cast<size_t>(std::max<int64_t>(0, intArg(args, "offset")));
    const size_t count = static_cast<size_t>(std::max<int64_t>(0, intArg(args, "count")));
    Json out = Json::array();
    for (size_t i = offset; i < list.size() && i < offset + count; ++i) out.push_back(list[i]);
    return Outcome::okJson(out);
}

Outcome oneConversation(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const int type = static_cast<int>(intArg(args, "sessionType"));
    const std::string source = textArg(args, "sourceID");
    if (source.empty()) return Outcome::error(kErrArgs, "sourceID is empty");
    const std::string id = conversationIDFor(type, core.selfID(), source);
    const bool fresh = !core.store().get(kind::kConversation, id);
    Json c = conversationRecord(core, id, type, source);
    if (fresh) saveConversation(core, c);
    return Outcome::okJson(c);
}

Outcome multipleConversations(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json ids = jsonArg(args, "conversationIDList");
    Json out = Json::array();
    if (ids.is_array())
        for (const auto& id : ids)
            if (id.is_string())
                if (auto c = core.store().get(kind::kConversation, id.get<std::string>()))
                    out.push_back(*c);
    return Outcome::okJson(out);
}

// Runs change on a stored conversation, saves it and reports the change.
template <typename F>
Outcome changeConversation(Core& core, const Json& args, F change) {
    if (auto e = needLogin(core)) return *e;
    auto c = core.store().get(kind::kConversation, textArg(args, "conversationID"));
    if (!c) return Outcome::error(kErrNotFound, "conversation not found");
    const int64_t unreadBefore = jsafe::integer(*c, "unreadCount");
    const int optBefore = int(jsafe::integer(*c, "recvMsgOpt"));
    if (auto e = change(*c)) return *e;
    saveConversation(core, *c);
    emitConversationChanged(core, *c);
    if (unreadBefore != jsafe::integer(*c, "unreadCount") ||
        optBefore != int(jsafe::integer(*c, "recvMsgOpt")))
        emitTotalUnread(core);
    return Outcome::ok();
}

Outcome setConversation(Core& core, const Json& args) {
    const Json req = jsonArg(args, "req");
    if (!req.is_object()) return Outcome::error(kErrArgs, "req is not a JSON object");
    return changeConversation(core, args, [&](Json& c) -> std::optional<Outcome> {
        static const char* allowed[] = {"recvMsgOpt",    "isPinned",       "isPrivateChat",
                                        "burnDuration",  "groupAtType",    "ex",
                                        "isMsgDestruct", "msgDestructTime"};
        for (const char* f : allowed)
            if (req.contains(f) && !req[f].is_null()) c[f] = req[f];
        return std::nullopt;
    });
}

Outcome setDraft(Core& core, const Json& args) {
    const std::string draft = textArg(args, "draftText");
    return changeConversation(core, args, [&](Json& c) -> std::optional<Outcome> {
        c["draftText"] = draft;
        c["draftTextTime"] = draft.empty() ? 0 : nowMs();
        return std::nullopt;
    });
}

Outcome markRead(Core& core, const Json& args) {
    const std::string id = textArg(args, "conversationID");
    // The senders learn of it through the server (kept until the link is up).
    if (!needLogin(core) && core.store().get(kind::kConversation, id))
        core.transport().post(Json{{"type", "read"}, {"conversationID", id}});
    return changeConversation(core, args, [&](Json& c) -> std::optional<Outcome> {
        c["unreadCount"] = 0;
        c["groupAtType"] = 0;
        // One statement, however long the unread stretch.
        core.store().markRead(id, core.selfID(), false, INT64_MAX, 0);
        return std::nullopt;
    });
}

Outcome hideConversation(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "conversationID");
    auto c = core.store().get(kind::kConversation, id);
    if (!c) return Outcome::error(kErrNotFound, "conversation not found");
    core.store().remove(kind::kConversation, id);
    if (jsafe::integer(*c, "unreadCount") > 0) emitTotalUnread(core);
    return Outcome::ok();
}

Outcome hideAll(Core& core, const Json&) {
    if (auto e = needLogin(core)) return *e;
    core.store().removeAll(kind::kConversation);
    emitTotalUnread(core);
    return Outcome::ok();
}

Outcome clearMessages(Core& core, const Json& args, bool deleteConversation) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "conversationID");
    auto c = core.store().get(kind::kConversation, id);
    if (!c) return Outcome::error(kErrNotFound, "conversation not found");
    core.store().removeAll(kind::kMessage, id);
    if (deleteConversation) {
        core.store().remove(kind::kConversation, id);
    } else {
        (*c)["latestMsg"] = "";
        (*c)["unreadCount"] = 0;
        saveConversation(core, *c);
        emitConversationChanged(core, *c);
    }
    emitTotalUnread(core);
    return Outcome::ok();
}

const bool conversationOpsRegistered = [] {
    Core::addHandler("get_all_conversation_list", allConversations);
    Core::addHandler("get_conversation_list_split", conversationSplit);
    Core::addHandler("get_one_conversation", oneConversation);
    Core::addHandler("get_multiple_conversation", multipleConversations);
    Core::addHandler("set_conversation", setConversation);
    Core::addHandler("set_conversation_draft", setDraft);
    Core::addHandler("mark_conversation_message_as_read", markRead);
    Core::addHandler("hide_conversation", hideConversation);
    Core::addHandler("hide_all_conversations", hideAll);
    Core::addHandler("get_total_unread_msg_count", [](Core& c, const Json&) {
        if (auto e = needLogin(c)) return *e;
        return Outcome::ok(std::to_string(totalUnread(c)));
    });
    Core::addHandler("get_conversation_id_by_session_type", [](Core& c, const Json& a) {
        return Outcome::ok(conversationIDFor(static_cast<int>(intArg(a, "sessionType")), c.selfID(),
                                             textArg(a, "sourceID")));
    });
    Core::addHandler("clear_conversation_and_delete_all_msg",
                     [](Core& c, const Json& a) { return clearMessages(c, a, false); });
    Core::addHandler("delete_conversation_and_delete_all_msg",
                     [](Core& c, const Json& a) { return clearMessages(c, a, true); });
    Core::addHandler("get_at_all_tag", [](Core&, const Json&) { return Outcome::ok("AtAllTag"); });
    Core::addHandler("get_input_states", [](Core& c, const Json&) {
        if (auto e = needLogin(c)) return *e;
        return Outcome::okJson(Json::array());
    });
    return true;
}();

}  // namespace
}  // namespace fenk::imcore
