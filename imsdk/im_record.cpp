/*
 * Implements the lenient reading behind ImRecord and the strict parsing of the core's result
 * texts. The readers go through member() and answer a missing or unsuitable value with a fallback
 * instead of throwing. The two parse functions do throw, since a result of the wrong shape leaves
 * no record to read.
 */
#include "imsdk/im_record.h"
#include "util/json_bounded.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace fenk::imsdk {
namespace {

// The pointer leads into obj and is valid only while obj is unchanged. A null pointer means the
// key is absent; a JSON null is still returned as a value.
const Json* member(const Json& obj, std::string_view key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

uint64_t ImRecord::nextRevision() {
    static std::atomic<uint64_t> last{0};
    // Relaxed order is enough because only uniqueness counts. Numbers start at 1, so 0 is never
    // handed out.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::string ImRecord::text(std::string_view key) const {
    const Json* v = member(json_, key);
    if (!v || v->is_null()) return {};
    // A string comes back without quotes; 5 becomes "5" and true becomes "true".
    return v->is_string() ? v->get<std::string>() : v->dump();
}

int64_t ImRecord::integer(std::string_view key, int64_t fallback) const {
    const Json* v = member(json_, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
    if (v->is_number_float()) {
        // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
        const double d = std::trunc(v->get<double>());
        // The limit lies just under 2^63, about 9.223e18, because casting a double outside
        // int64_t's range is undefined.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d) : fallback;
    }
    return fallback;
}

bool ImRecord::flag(std::string_view key, bool fallback) const {
    const Json* v = member(json_, key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    // Compared as a double, so 0.5 counts as true although integer() would cut it to 0.
    if (v->is_number()) return v->get<double>() != 0;
    return fallback;
}

double ImRecord::real(std::string_view key, double fallback) const {
    const Json* v = member(json_, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

Json ImRecord::object(std::string_view key) const {
    const Json* v = member(json_, key);
    return v && v->is_object() ? *v : Json::object();
}

Json parseObjectText(const std::string& text) {
    Json j = parseJsonOrDiscarded(text);
    // Unreadable text parses to a discarded value, which is not an object either, so this one test
    // covers both cases. The message quotes at most 80 bytes.
    if (!j.is_object())
        throw std::invalid_argument("IM core result is not a JSON object: \"" + text.substr(0, 80) +
                                    "\"");
    return j;
}

Json parseArrayText(const std::string& text) {
    if (text.empty()) return Json::array();
    Json j = parseJsonOrDiscarded(text);
    // Only a real JSON null means an empty list; unreadable text goes on to the throw below.
    if (j.is_null() && !j.is_discarded()) return Json::array();
    if (!j.is_array())
        throw std::invalid_argument("IM core result is not a JSON array: \"" + text.substr(0, 80) +
                                    "\"");
    return j;
}

}  // namespace fenk::imsdk
