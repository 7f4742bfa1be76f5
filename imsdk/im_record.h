#pragma once
// Base of the IM core's records as the client layer reads them. A record is
// the core's JSON object itself, read through lenient typed accessors: every
// member has a fallback, a member of the wrong kind takes the fallback, and
// members the client does not know are kept, so a record written back to the
// core is the object the core gave.
//
// Each record carries a revision: a number no other record content in the
// process has had. A record made from JSON gets a new one and every change
// gets another; a copy keeps its source's. Lists over thousands of records
// tell from it alone which rows changed, without reading their JSON.
#include "util/json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fenk::imsdk {

class ImRecord {
public:
    ImRecord() : json_(Json::object()), revision_(nextRevision()) {}
    // Anything but a JSON object gives the empty record.
    explicit ImRecord(Json json)
        : json_(json.is_object() ? std::move(json) : Json::object()), revision_(nextRevision()) {}

    const Json& json() const { return json_; }
    // The JSON to change in place; the record takes a new revision now, so
    // change it before the record is next read, never through a kept reference.
    Json& edit() {
        revision_ = nextRevision();
        return json_;
    }
    uint64_t revision() const { return revision_; }
    // Takes an earlier revision back: only for a record read again whose
    // content is exactly what that revision held (the whole list re-read
    // after a catch-up), so lists keep what they derived from it.
    void restoreRevision(uint64_t revision) { revision_ = revision; }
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

    void set(std::string_view key, Json value) { edit()[std::string(key)] = std::move(value); }

    // One revision is one content: comparing a list of thousands with its
    // earlier self reads only the records that changed.
    friend bool operator==(const ImRecord& a, const ImRecord& b) {
        return a.revision_ == b.revision_ || a.json_ == b.json_;
    }

private:
    // One counter for the process, taken from workers too (long lists are
    // parsed off the UI thread); kept out of line so every library shares it.
    static uint64_t nextRevision();

    Json json_;
    uint64_t revision_;
};

// Parses a core result text that must be one JSON object; throws
// std::invalid_argument when it is not (the empty text included).
Json parseObjectText(const std::string& text);
// Parses a core result text holding a list; the empty text and null give the
// empty list; anything else that is not an array throws std::invalid_argument.
Json parseArrayText(const std::string& text);

}  // namespace fenk::imsdk
