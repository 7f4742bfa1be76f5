#pragma once
// Type-checked reading of JSON from outside (the server, the IM core, other
// users, stored files): a member that is missing, null or of another kind
// gives the fallback, never an exception. nlohmann's value() throws on a
// member of another type and on a record that is not an object; at(), get<>()
// and [] on a const value throw or are undefined. Header-only, so the stand-in
// core, which links nothing of the app, reads with the same rules.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace fenk::jsafe {

using Json = nlohmann::ordered_json;

inline const Json& nullJson() {
    static const Json value;
    return value;
}
inline const Json& emptyObject() {
    static const Json value = Json::object();
    return value;
}
inline const Json& emptyList() {
    static const Json value = Json::array();
    return value;
}

// The member, or a null Json when the record is not an object or lacks it.
inline const Json& member(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullJson();
    auto it = record.find(key);
    return it == record.end() ? nullJson() : *it;
}

// A text stays itself, null (or a failed parse) becomes "", anything else its
// JSON text form (5 -> "5", true -> "true", objects and lists as JSON).
inline std::string textOf(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_null() || value.is_discarded()) return {};
    return value.dump();
}

// A number cut toward zero and clamped to the 64-bit range; nullopt for
// anything else (a double out of range cast to an integer is undefined).
inline std::optional<std::int64_t> asInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : std::int64_t(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d)) return std::nullopt;
        if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(d);
    }
    return std::nullopt;
}

// The text of a member (coerced as textOf); the fallback when missing or null.
inline std::string text(const Json& record, std::string_view key, const std::string& fallback = {}) {
    const Json& v = member(record, key);
    return v.is_null() ? fallback : textOf(v);
}
inline std::int64_t integer(const Json& record, std::string_view key, std::int64_t fallback = 0) {
    return asInteger(member(record, key)).value_or(fallback);
}
inline double number(const Json& record, std::string_view key, double fallback = 0) {
    const Json& v = member(record, key);
    return v.is_number() ? v.get<double>() : fallback;
}
// Only true or false count; "true", "no" or 1 give the fallback.
inline bool flag(const Json& record, std::string_view key, bool fallback = false) {
    const Json& v = member(record, key);
    return v.is_boolean() ? v.get<bool>() : fallback;
}
// The member when it is an object (or list); else an empty one.
inline const Json& object(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    return v.is_object() ? v : emptyObject();
}
inline const Json& list(const Json& record, std::string_view key) {
    const Json& v = member(record, key);
    return v.is_array() ? v : emptyList();
}
// The first item of a list when it is an object; else an empty object.
inline const Json& firstObject(const Json& items) {
    return items.is_array() && !items.empty() && items.front().is_object() ? items.front() : emptyObject();
}

}  // namespace fenk::jsafe
