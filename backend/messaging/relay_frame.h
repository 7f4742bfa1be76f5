#pragma once
// Reading one relay text frame, bounding a sent message and wrapping the
// answer to it. Kept apart from the socket handling so the readers can be
// fuzzed on their own.
#include "util/json.h"

#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

namespace fenk::backend::relay_frame {

// The frame as a JSON object with a text "type", nested no deeper than
// kMaxJsonDepth; nullopt with the reason in error otherwise.
std::optional<Json> read(std::string_view text, std::string* error);

// The longest text of a message (any "content" or "text" member, a quoted
// message's included), in UTF-16 units as the app counts them; the composer
// takes no more. Longer texts cost receivers seconds of layout for nothing.
inline constexpr qsizetype kMaxMessageTextUnits = 16'000;
// The largest message as stored (its JSON), whatever it carries: every pull
// page and push stays far below the websocket's frame limits.
inline constexpr qsizetype kMaxMessageBytes = 256 * 1024;

// UTF-16 units of a UTF-8 text (a character beyond the basic plane counts two).
qsizetype utf16Units(std::string_view utf8);

// Why a message a client sends is refused for its size; nullopt when it fits.
std::optional<std::string> sizeRefusal(const Json& message);

// The reply frame to a request: the answer's members with "type" "reply" and
// the request's "id" (null when it had none).
Json reply(Json answer, const Json& request);

}  // namespace fenk::backend::relay_frame
