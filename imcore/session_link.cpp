// Users, presence, typing, deletes on the server and the log file while linked.
#include "imcore/link_ops.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

#include <fstream>
#include <map>

namespace fenk::imcore {
namespace {

// Who is typing where: {conversationID: {userID: focused}}; kept only in memory.
std::map<std::string, std::map<std::string, bool>>& typingStates() {
    // One map for the whole process, made on first use. applyTyping writes it and
    // linkedInputStates reads it. It has no lock of its own, so callers must not use it at the
    // same time.
    static std::map<std::string, std::map<std::string, bool>> states;
    return states;
}

// The server's answer is not returned directly: it is applied to the local records, and the local
// handler then builds the result from them. The answer therefore has the same form with or without
// a server.
Outcome linkedUsersInfo(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json ids = jsonArg(args, "userIDList");
    // A missing or malformed list gives an empty result without asking the server.
    if (!ids.is_array()) return Outcome::okJson(Json::array());
    const Outcome o = askServer(core, Json{{"type", "users"}, {"userIDs", ids}});
    if (o.errCode != 0) return core.runLocal("get_users_info", args);  // what is known here
    // The loop walks a copy on purpose. The parsed reply is a temporary that can be gone before
    // the first pass, and a reference into it would then dangle.
    for (const Json& u : Json(jsafe::list(parseLenient(o.data), "users")))
        if (u.is_object()) applyUserInfo(core, u);
    return core.runLocal("get_users_info", args);
}

// The server goes first, and the local record changes only once it has accepted. A refusal is
// returned as it is and leaves the local profile untouched.
Outcome linkedSetSelf(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    if (!req.is_object()) return Outcome::error(kErrArgs, "request is not a JSON object");
    // Only text fields that are present are sent, so an absent one is not mistaken for a request
    // to clear it. {"nickname": "Ann"} sends the nickname and nothing about the face or ex.
    Json frame = {{"type", "selfInfo"}};
    for (const char* k : {"nickname", "faceURL", "ex"})
        if (req.contains(k) && req[k].is_string()) frame[k] = req[k];
    const Outcome o = askServer(core, frame);
    if (o.errCode != 0) return o;
    return core.runLocal("set_self_info", args);
}

// Serves three calls: a plain status query, subscribing and unsubscribing. The last two share the
// type "subscribe" and differ in "on".
Outcome linkedStatus(Core& core, const Json& args, const char* type, bool on) {
    if (auto e = needLogin(core)) return *e;
    const Json ids = jsonArg(args, "userIDs");
    if (!ids.is_array()) return Outcome::error(kErrArgs, "userIDs is not a JSON array");
    const Outcome o = askServer(core, Json{{"type", type}, {"userIDs", ids}, {"on", on}});
    if (o.errCode != 0) return o;
    // Made a string because comparing two char pointers would compare addresses. The local
    // subscription is changed only after the server has agreed, and unsubscribing ends without
    // statuses.
    if (std::string(type) == "subscribe") {
        const Outcome local = core.runLocal(on ? "subscribe_users_status" : "unsubscribe_users_status", args);
        if (local.errCode != 0) return local;
        if (!on) return Outcome::ok();
    }
    return Outcome::okJson(jsafe::list(parseLenient(o.data), "statuses"));
}

Outcome linkedInputStates(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    // Indexing adds an empty entry for a conversation not seen before, so the reference is valid
    // even when nobody has typed there.
    const auto& conv = typingStates()[textArg(args, "conversationID")];
    const auto it = conv.find(textArg(args, "userID"));
    // A user who never typed and one who stopped both give an empty array. Someone typing gives
    // [3], the same value applyTyping puts in its event.
    return Outcome::okJson(it != conv.end() && it->second ? Json::array({3}) : Json::array());
}

// Looks the message up first, since its status decides whether the server has to be asked at all.
Outcome linkedDeleteMessage(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const std::string id = textArg(args, "clientMsgID");
    const auto msg = core.store().get(kind::kMessage, id);
    if (!msg) return Outcome::error(kErrNotFound, "message not found");
    // A message that never reached the server has nothing to delete there.
    if (int(jsafe::integer(*msg, "status")) == kSendSuccess) {
        const Outcome o = askServer(core, Json{{"type", "deleteMessages"},
                                               {"conversationID", textArg(args, "conversationID")},
                                               {"clientMsgIDs", Json::array({id})}});
        // Stops before the local delete, so that a message the server still holds does not
        // disappear here alone.
        if (o.errCode != 0) return o;
    }
    return core.runLocal("delete_message", args);
}

// One line per call in "<logFilePath>/zolva-core.log"; nothing without a folder.
Outcome writeLog(Core& core, const Json& args) {
    const std::string dir = jsafe::text(core.config(), "logFilePath");
    if (dir.empty()) return Outcome::ok();
    // Opened to append and closed again on each call, so no file stays open between entries. The
    // folder may be given with or without its final slash: "/tmp/x" and "/tmp/x/" lead to the same
    // file.
    std::ofstream out(dir + (dir.back() == '/' ? "" : "/") + "zolva-core.log", std::ios::app);
    if (!out) return Outcome::error(kErrStore, "cannot write the log file in " + dir);
    // An entry reads like "1700000000000 level=3 a.cpp:12 started err=timeout". The error and the
    // key-value part appear only when they are not empty.
    std::string line = std::to_string(nowMs()) + " level=" + std::to_string(intArg(args, "logLevel")) +
                       " " + textArg(args, "file") + ":" + std::to_string(intArg(args, "line")) +
                       " " + textArg(args, "msgs");
    if (!textArg(args, "err").empty()) line += " err=" + textArg(args, "err");
    if (!textArg(args, "keyAndValue").empty()) line += " " + textArg(args, "keyAndValue");
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';  // one entry, one line
    out << line << '\n';
    return Outcome::ok();
}

// The flag exists only so that this lambda runs during static initialisation and registers the
// handlers. A linked handler can pass on to the local one of the same name through runLocal, as
// several above do.
const bool sessionLinkRegistered = [] {
    Core::addLinkedHandler("get_users_info", linkedUsersInfo);
    Core::addLinkedHandler("set_self_info", linkedSetSelf);
    Core::addLinkedHandler("get_user_status",
                           [](Core& c, const Json& a) { return linkedStatus(c, a, "status", true); });
    Core::addLinkedHandler("subscribe_users_status", [](Core& c, const Json& a) {
        return linkedStatus(c, a, "subscribe", true);
    });
    Core::addLinkedHandler("unsubscribe_users_status", [](Core& c, const Json& a) {
        return linkedStatus(c, a, "subscribe", false);
    });
    Core::addLinkedHandler("change_input_states", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        // Posted without waiting for a reply, so the call reports success whether or not the
        // notice gets through.
        c.transport().post(Json{{"type", "typing"},
                                {"conversationID", textArg(a, "conversationID")},
                                {"focus", intArg(a, "focus") != 0}});
        return Outcome::ok();
    });
    Core::addLinkedHandler("get_input_states", linkedInputStates);
    Core::addLinkedHandler("delete_message", linkedDeleteMessage);
    Core::addLinkedHandler("delete_all_msg_from_local_and_svr", [](Core& c, const Json& a) {
        if (auto e = needLogin(c)) return *e;
        // The server clears first. If it fails, the local messages are kept and the error is
        // returned.
        const Outcome o = askServer(c, Json{{"type", "clearAll"}});
        if (o.errCode != 0) return o;
        return c.runLocal("delete_all_msg_from_local_and_svr", a);
    });
    Core::addHandler("logs", writeLog);
    return true;
}();

}  // namespace

// Remembers the state for later queries and announces it at once. A stop is stored as false rather
// than removed, and its event has an empty platform list. Frames without a conversation or user
// are ignored.
void applyTyping(Core& core, const Json& frame) {
    const std::string conv = jsafe::text(frame, "conversationID"),
                      user = jsafe::text(frame, "userID");
    if (conv.empty() || user.empty()) return;
    const bool focus = jsafe::flag(frame, "focus") == true;
    typingStates()[conv][user] = focus;
    core.emitJson(Listener::Conversation, event::kInputStatusChanged,
                  Json{{"conversationID", conv},
                       {"userID", user},
                       {"platformIDs", focus ? Json::array({3}) : Json::array()}});
}

}  // namespace fenk::imcore
