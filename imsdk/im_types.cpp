/*
 * Decodes a conversation's latest message from either an object or JSON text; unreadable text
 * becomes an empty record through ImRecord's constructor.
 */
#include "imsdk/im_types.h"
#include "util/json_bounded.h"

namespace fenk::imsdk {

ImMessage ImConversation::latestMsg() const {
    const auto it = json().find("latestMsg");
    if (it == json().end()) return {};
    if (it->is_object()) return ImMessage(*it);
    if (!it->is_string()) return {};
    return ImMessage(parseJsonOrDiscarded(it->get<std::string>()));
}

}  // namespace fenk::imsdk
