#pragma once
// Base of the IM core's records as the client layer reads them. A record is
// the core's JSON object itself, read through lenient typed accessors: every
// member has a fallback, a member of the wrong kind takes the fallback, and
// members the client does not know are kept, so a record written back to the
// core is the object the core gave.
#include "util/json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fenk::imsdk {

class ImRecord {
public:
    ImRecord() : json_(Json::object()) {}
    // Anything but a JSON object gives the empty record.
    explicit ImRecord(Json json) : json_(json.is_object() ? std::move(json) : Json::object()) {}

    const Json& json() const { return json_; }
    Json& json() { return json_; }
    std::string dump() const { return json_.dump(); }
    bool isEmpty() const { return json_.empty(); }

    // Lenient readers. text: a text stays, null or absent is "", anything else
    // its JSON text form. integer: a number cut to its integer part, else the
    // fallback. flag: a boolean, or a number other than 0; else the fallback.
    std::string text(std::string_view key) const;
    int64_t integer(std::string_view key, int64_t fallback = 0) const;
    bool flag(std::string_view key, bool fallback = false) const;
    double real(std::string_view key, double fallback = 0) const;
    // A nested object member; the empty object when absent or not an object.
    Json object(std::string_view key) const;

    void set(std::string_view key, Json value) { json_[std::string(key)] = std::move(value); }

    friend bool operator==(const ImRecord& a, const ImRecord& b) { return a.json_ == b.json_; }

private:
    Json json_;
};

// Parses a core result text that must be one JSON object; throws
// std::invalid_argument when it is not (the empty text included).
Json parseObjectText(const std::string& text);
// Parses a core result text holding a list; the empty text and null give the
// empty list; anything else that is not an array throws std::invalid_argument.
Json parseArrayText(const std::string& text);

}  // namespace fenk::imsdk
