/*
 * One process-wide slot for the pending jump, built on first use and never destroyed.
 */
#include "ui/chat/chat_jump.h"

namespace fenk::chat_jump {

Observable<std::optional<ChatJumpRequest>>& pendingChatJump() {
    static auto* value = new Observable<std::optional<ChatJumpRequest>>;
    return *value;
}

}  // namespace fenk::chat_jump
