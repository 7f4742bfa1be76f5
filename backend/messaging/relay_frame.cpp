#include "backend/messaging/relay_frame.h"

#include "util/json_bounded.h"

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

Json reply(Json answer, const Json& request) {
    answer["type"] = "reply";
    const auto id = request.find("id");
    answer["id"] = id != request.end() ? *id : Json();
    return answer;
}

}  // namespace fenk::backend::relay_frame
