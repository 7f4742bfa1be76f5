// The fenkstub_ exports: the test side of the stand-in core.
#include <cstdlib>
#include <cstring>

#include "imcore/export_macro.h"
#include "imcore/fenkstub.h"
#include "imcore/messages.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

// Copies the text with its terminating NUL into malloc memory, because it crosses a C interface
// and is given back through fenkstub_free.
char* heapText(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Building a std::string from a null pointer is undefined, so C arguments pass through here first.
std::string orEmpty(const char* s) {
    return s ? s : "";
}

// Stores each object in the array j[key] under kind k, with its idField text as the record key;
// entries that are not objects are skipped.
void seedList(Core& core, const Json& j, const char* key, const char* k, const char* idField) {
    for (const auto& r : jsafe::list(j, key))
        if (r.is_object()) core.store().put(k, jsafe::text(r, idField), r);
}

// Returns the login error's message, or an empty string once the records are stored. The lock is
// held throughout, so other code taking dataLock cannot see a half-filled store.
std::string seed(Core& core, const Json& j) {
    std::lock_guard lock(core.dataLock());
    if (auto e = needLogin(core)) return e->errMsg;
    seedList(core, j, "users", kind::kUser, "userID");
    seedList(core, j, "friends", kind::kFriend, "friendUserID");
    seedList(core, j, "blacklist", kind::kBlack, "blockUserID");
    // A request is identified by both users, so its key joins them with a newline: from u1 to u2
    // is "u1\nu2".
    for (const auto& r : jsafe::list(j, "friendRequests"))
        core.store().put(
            kind::kFriendRequest,
            jsafe::text(r, "fromUserID") + "\n" + jsafe::text(r, "toUserID"), r);
    // Iterates by copy because the group is split up: members are taken out before the erase, then
    // stored as records of their own. Group g1 with members u1 and u2 becomes one group record
    // with memberCount 2, replacing any count given, plus member records "g1\nu1" and "g1\nu2".
    for (auto g : jsafe::list(j, "groups")) {
        const std::string id = jsafe::text(g, "groupID");
        const Json members = jsafe::list(g, "members");
        g.erase("members");
        g["memberCount"] = members.size();
        core.store().put(kind::kGroup, id, g);
        for (const auto& m : members)
            core.store().put(kind::kMember, id + "\n" + jsafe::text(m, "userID"), m, id);
    }
    for (const auto& c : jsafe::list(j, "conversations")) saveConversation(core, c);
    for (auto m : jsafe::list(j, "messages")) {
        // A message seeded without an ID gets a random one before it is stored; an ID that is
        // given is kept.
        if (!m.contains("clientMsgID")) m["clientMsgID"] = randomHex(32);
        storeMessage(core, m, conversationOf(m, core.selfID()));
    }
    return {};
}

}  // namespace
}  // namespace fenk::imcore

using fenk::imcore::Core;
using fenk::imcore::Json;

extern "C" {

// Queues one scripted answer behind those already waiting for the function. A null function or a
// script that is not an object returns -1 and queues nothing.
FENK_IMCORE_EXPORT int fenkstub_script(const char* function, const char* scriptJson) {
    const Json j = fenk::imcore::parseLenient(scriptJson);
    if (!j.is_object() || !function) return -1;
    Core::I().control().addScript(function, fenk::imcore::Script::fromJson(j));
    return 0;
}

// Null or an empty name releases the held answers of all functions.
FENK_IMCORE_EXPORT void fenkstub_release(const char* function) {
    Core::I().control().release(fenk::imcore::orEmpty(function));
}

// Returns the call log as JSON text, the whole log for null or an empty name. The caller frees it
// with fenkstub_free.
FENK_IMCORE_EXPORT char* fenkstub_calls(const char* function) {
    return fenk::imcore::heapText(
        Core::I().control().calls(fenk::imcore::orEmpty(function)).dump());
}

// An unknown listener name returns -1 and emits nothing; null data is sent as empty text.
FENK_IMCORE_EXPORT int fenkstub_emit(const char* listener, int event, const char* data) {
    fenk::imcore::Listener l;
    if (!fenk::imcore::listenerFromName(fenk::imcore::orEmpty(listener), l)) return -1;
    Core::I().emit(l, event, fenk::imcore::orEmpty(data));
    return 0;
}

FENK_IMCORE_EXPORT int fenkstub_burst(const char* listener, int event, const char* data, int count,
                                      int threads) {
    fenk::imcore::Listener l;
    if (!fenk::imcore::listenerFromName(fenk::imcore::orEmpty(listener), l)) return -1;
    Core::I().burst(l, event, fenk::imcore::orEmpty(data), count, threads);
    return 0;
}

FENK_IMCORE_EXPORT char* fenkstub_receive(const char* messageJson) {
    Core& core = Core::I();
    std::lock_guard lock(core.dataLock());
    return fenk::imcore::heapText(
        fenk::imcore::receiveIncoming(core, fenk::imcore::parseLenient(messageJson)).dump());
}

// Success is an empty string, not null, so the result has to be freed in either case.
FENK_IMCORE_EXPORT char* fenkstub_seed(const char* json) {
    const Json j = fenk::imcore::parseLenient(json);
    if (!j.is_object()) return fenk::imcore::heapText("seed is not a JSON object");
    return fenk::imcore::heapText(fenk::imcore::seed(Core::I(), j));
}

FENK_IMCORE_EXPORT char* fenkstub_state(void) {
    Core& core = Core::I();
    // Keeps the login fields and the store path consistent with each other while the snapshot is
    // built.
    std::lock_guard lock(core.dataLock());
    return fenk::imcore::heapText(Json{
        {"inited", core.inited()},
        {"selfID", core.selfID()},
        {"loginStatus", core.loginStatus()},
        {"storePath", core.store().isOpen()
                          ? core.store().path()
                          : ""}}.dump());
}

FENK_IMCORE_EXPORT char* fenkstub_exports(void) {
    std::string names;
// Expands once per listed function and uses only the name: #name makes it a literal, which joins
// with "\n", so the result has one name per line.
#define FENK_IMCORE_NAME(kind, ret, name, params, args) names += #name "\n";
    FENK_IM_CORE_FUNCTIONS(FENK_IMCORE_NAME)
#undef FENK_IMCORE_NAME
    return fenk::imcore::heapText(names);
}

FENK_IMCORE_EXPORT int fenkstub_wait_idle(int timeoutMs) {
    return Core::I().waitIdle(timeoutMs) ? 1 : 0;
}

FENK_IMCORE_EXPORT void fenkstub_reset(void) {
    Core::I().reset();
}

// Text returned by these exports must come back here so that it meets the same allocator; null is
// accepted and does nothing.
FENK_IMCORE_EXPORT void fenkstub_free(char* text) {
    std::free(text);
}

}  // extern "C"
