#include "backend/messaging/relay_frame.h"

#include "util/json_bounded.h"

#include <algorithm>

namespace fenk::backend::relay_frame {

std::optional<Json> read(std::string_view text, std::string* error) {
    std::string why;
    auto frame = parseJsonBounded(text, &why);
    if (!frame) {
        *error = "malformed frame: " + why;
        return std::nullopt;
    }
    if (!frame->is_object() || !frame->contains("type") || !(*frame)["type"].is_string()) {
        *error = "malformed frame: not an object with a text \"type\"";
        return std::nullopt;
    }
    return frame;
}

qsizetype utf16Units(std::string_view utf8) {
    qsizetype units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) != 0x80) ++units;  // a character starts here
        // Four bytes make a surrogate pair; a stray lead byte (text that is
        // not UTF-8) counts once, so units never exceed bytes.
        if (b >= 0xF0 && i + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
            ++units;
    }
    return units;
}

namespace {

// The longest "content" or "text" member anywhere in v, in UTF-16 units.
qsizetype longestText(const Json& v) {
    qsizetype longest = 0;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it->is_string() && (it.key() == "content" || it.key() == "text"))
                longest = std::max(longest, utf16Units(it->get_ref<const std::string&>()));
            else if (it->is_structured())
                longest = std::max(longest, longestText(*it));
        }
    } else if (v.is_array()) {
        for (const Json& e : v) longest = std::max(longest, longestText(e));
    }
    return longest;
}

}  // namespace

std::optional<std::string> sizeRefusal(const Json& message) {
    // Frames are read no deeper than kMaxJsonDepth, so the walk is bounded.
    if (longestText(message) > kMaxMessageTextUnits)
        return "message text longer than " + std::to_string(kMaxMessageTextUnits) + " characters";
    const std::string stored = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (qsizetype(stored.size()) > kMaxMessageBytes)
        return "message larger than " + std::to_string(kMaxMessageBytes) + " bytes";
    return std::nullopt;
}

Json reply(Json answer, const Json& request) {
    answer["type"] = "reply";
    const auto id = request.find("id");
    answer["id"] = id != request.end() ? *id : Json();
    return answer;
}

}  // namespace fenk::backend::relay_frame
