/*
 * Small helpers the core's handlers share: listener slots to names and back, wall-clock
 * milliseconds, random hex digits, and JSON parsing that answers null instead of throwing.
 */
#include "imcore/core_types.h"

#include <array>
#include <chrono>
#include <random>

namespace fenk::imcore {

namespace {
// Indexed by the Listener value, so the order must follow the enum.
constexpr std::array<const char*, static_cast<size_t>(Listener::Count)> kListenerNames = {
    "conn", "user", "friend", "group", "conversation", "advancedMsg", "customBusiness", "upload"};
}

const char* listenerName(Listener l) {
    return kListenerNames[static_cast<size_t>(l)];
}

bool listenerFromName(const std::string& name, Listener& out) {
    for (size_t i = 0; i < kListenerNames.size(); ++i) {
        if (name == kListenerNames[i]) {
            out = static_cast<Listener>(i);
            return true;
        }
    }
    return false;
}

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string randomHex(size_t digits) {
    // One generator per thread, so concurrent callers need no lock.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(digits);
    // The low four bits pick one digit: 0 to 15 gives 0 to f.
    for (size_t i = 0; i < digits; ++i) out.push_back(hex[rng() & 15]);
    return out;
}

Json parseLenient(const std::string& text) {
    if (text.empty()) return Json();
    // With exceptions off, malformed text comes back as a discarded value, which the next line
    // turns into null.
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? Json() : j;
}

Json parseLenient(const char* text) {
    return text ? parseLenient(std::string(text)) : Json();
}

}  // namespace fenk::imcore
