#pragma once
// Reading one relay text frame and wrapping the answer to it. Kept apart from
// the socket handling so the frame reader can be fuzzed on its own.
#include "util/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace fenk::backend::relay_frame {

// The frame as a JSON object with a text "type", nested no deeper than
// kMaxJsonDepth; nullopt with the reason in error otherwise.
std::optional<Json> read(std::string_view text, std::string* error);

// The reply frame to a request: the answer's members with "type" "reply" and
// the request's "id" (null when it had none).
Json reply(Json answer, const Json& request);

}  // namespace fenk::backend::relay_frame
