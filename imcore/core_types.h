#pragma once
// Shared small types of the stand-in core: JSON, outcomes, error numbers.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "im_gen/im_core_functions.h"

namespace fenk::imcore {

using Json = nlohmann::ordered_json;

// What a core function answers: an error (code != 0) or data; send
// functions also report progress steps first; sync functions may answer null.
struct Outcome {
    int errCode = 0;
    std::string errMsg;
    std::string data;
    std::vector<int> progress;
    bool null = false;

    static Outcome ok(std::string data = {}) { return {0, {}, std::move(data), {}, false}; }
    static Outcome okJson(const Json& j) { return ok(j.dump()); }
    static Outcome error(int code, std::string msg) {
        return {code, std::move(msg), {}, {}, false};
    }
};

// Error numbers this core reports.
enum ErrorCode : int {
    // The link to the server is down right now (the app holds the message back).
    kErrNoConnection = 10000,
    kErrArgs = 10001,
    kErrNotInitialised = 10002,
    kErrNotLoggedIn = 10003,
    kErrNotFound = 10004,
    kErrNoPermission = 10005,
    kErrStore = 10006,
    kErrNetwork = 10007,
};

// Listener slots the core keeps, in the order the control interface names them.
enum class Listener {
    Conn,
    User,
    Friend,
    Group,
    Conversation,
    AdvancedMsg,
    CustomBusiness,
    Upload,
    Count
};

// Names used by the control interface: "conn", "user", ... "upload".
const char* listenerName(Listener l);
bool listenerFromName(const std::string& name, Listener& out);

int64_t nowMs();
std::string randomHex(size_t digits);
// Parses text as JSON; null on empty or malformed text.
Json parseLenient(const char* text);
Json parseLenient(const std::string& text);

}  // namespace fenk::imcore
