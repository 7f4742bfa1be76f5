#pragma once
// What tests can tell the core to do next (scripts) and what it has been
// asked (the call log). Thread-safe: calls arrive on any thread.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imcore/core_types.h"

namespace fenk::imcore {

// The next answer of one function. Unset parts fall back to the core's own
// behaviour: a script with only a delay still runs the real handler.
struct Script {
    std::optional<Outcome> outcome;            // replaces the handler's answer
    std::optional<std::vector<int>> progress;  // send progress steps before the answer
    int delayMs = 0;                           // waits on the core thread before answering
    bool hold = false;                         // waits until released by the control interface
    bool beforeReturn = false;                 // answers before the C function returns
    bool silent = false;                       // never answers
    int answers = 1;                           // the same answer this many times
    std::pair<uint64_t, uint64_t> ticket;      // releases seen when the call came (hold)

    // From {"errCode", "errMsg", "data", "null", "progress", "delayMs", "hold",
    // "beforeReturn", "silent", "answers"}.
    static Script fromJson(const Json& j);
};

class ControlState {
public:
    void addScript(const std::string& function, Script script);
    std::optional<Script> takeScript(const std::string& function);

    void record(const std::string& function, Json args);
    // [{"fn": name, "args": {...}}, ...] in arrival order; only one function's when named.
    Json calls(const std::string& function) const;

    // Held answers wait until release(function) (empty: all) is called after
    // the ticket was taken, so a release that comes before the wait still counts.
    std::pair<uint64_t, uint64_t> holdTicket(const std::string& function);
    void waitRelease(const std::string& function, std::pair<uint64_t, uint64_t> ticket);
    void release(const std::string& function);

    void reset();

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, std::vector<Script>> scripts_;
    std::map<std::string, uint64_t> releases_;
    uint64_t releaseAll_ = 0;
    Json calls_ = Json::array();
};

}  // namespace fenk::imcore
