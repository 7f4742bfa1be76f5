#pragma once
// Conversation ids: "si_" and the two user ids sorted for one-to-one chats,
// "sg_" and the group id otherwise.
#include "util/json_read.h"

namespace fenk::msg_rules {

QString conversationIdOf(const kinds::Msg& m);

}  // namespace fenk::msg_rules
