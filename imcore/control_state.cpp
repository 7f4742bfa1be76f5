/*
 * Keeps a queue of scripted answers per function, a log of calls, and counters that let held
 * answers wait for a release. One mutex guards all of it. A held answer takes a ticket of the
 * current counters first and later waits until one of them has moved on.
 */
#include "imcore/control_state.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {

Script Script::fromJson(const Json& j) {
    Script s;
    if (!j.is_object()) return s;
    // Only these keys replace the handler's answer; {"delayMs": 50} or a lone errMsg leaves
    // outcome unset.
    if (j.contains("errCode") || j.contains("data") || j.contains("null")) {
        Outcome o;
        o.errCode = int(jsafe::integer(j, "errCode"));
        o.errMsg = jsafe::text(j, "errMsg");
        const Json& data = j.contains("data") ? j["data"] : Json();
        // A string is used without its quotes, null becomes empty, and anything else is dumped as
        // JSON text.
        o.data = data.is_string() ? data.get<std::string>() : (data.is_null() ? "" : data.dump());
        o.null = jsafe::flag(j, "null");
        s.outcome = o;
    }
    if (j.contains("progress") && j["progress"].is_array())
        s.progress = j["progress"].get<std::vector<int>>();
    s.delayMs = int(jsafe::integer(j, "delayMs"));
    s.hold = jsafe::flag(j, "hold");
    s.beforeReturn = jsafe::flag(j, "beforeReturn");
    s.silent = jsafe::flag(j, "silent");
    // Zero and negative counts become 1; silent is the setting for no answer.
    s.answers = std::max(1, int(jsafe::integer(j, "answers", 1)));
    return s;
}

void ControlState::addScript(const std::string& function, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[function].push_back(std::move(script));
}

std::optional<Script> ControlState::takeScript(const std::string& function) {
    std::lock_guard lock(mutex_);
    auto it = scripts_.find(function);
    // A used-up queue stays in the map as an empty vector, so finding the name is not enough.
    if (it == scripts_.end() || it->second.empty()) return std::nullopt;
    Script s = std::move(it->second.front());
    it->second.erase(it->second.begin());
    return s;
}

void ControlState::record(const std::string& function, Json args) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Json{{"fn", function}, {"args", std::move(args)}});
}

Json ControlState::calls(const std::string& function) const {
    std::lock_guard lock(mutex_);
    if (function.empty()) return calls_;
    Json out = Json::array();
    for (const auto& c : calls_)
        if (c["fn"] == function) out.push_back(c);
    return out;
}

std::pair<uint64_t, uint64_t> ControlState::holdTicket(const std::string& function) {
    std::lock_guard lock(mutex_);
    // If release("f") raises its counter from 0 to 1 after ticket {0, 0}, waitRelease sees the
    // difference and returns at once.
    return {releases_[function], releaseAll_};
}

void ControlState::waitRelease(const std::string& function, std::pair<uint64_t, uint64_t> ticket) {
    std::unique_lock lock(mutex_);
    released_.wait(
        lock, [&] { return releases_[function] != ticket.first || releaseAll_ != ticket.second; });
}

void ControlState::release(const std::string& function) {
    {
        std::lock_guard lock(mutex_);
        if (function.empty())
            ++releaseAll_;
        else
            ++releases_[function];
    }
    // Waiters for all functions share this condition variable, so each must wake and check its own
    // counters.
    released_.notify_all();
}

void ControlState::reset() {
    {
        std::lock_guard lock(mutex_);
        scripts_.clear();
        calls_ = Json::array();
        // The counters go up and are not zeroed, since a zeroed counter could match an old ticket
        // and leave its waiter blocked.
        ++releaseAll_;
    }
    released_.notify_all();
}

}  // namespace fenk::imcore
