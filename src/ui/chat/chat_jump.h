#pragma once
// A request from another screen that an open (or opening) chat scroll to a
// message: the chat of that conversation takes it after its first page, or
// at once when it is open and on top.
#include "util/observable.h"

#include <QString>

#include <optional>

namespace fenk::chat_jump {

struct ChatJumpRequest {
    QString conversationID;
    QString clientMsgID;
    qint64 seq = 0;
    bool operator==(const ChatJumpRequest&) const = default;
};

Observable<std::optional<ChatJumpRequest>>& pendingChatJump();

}  // namespace fenk::chat_jump
