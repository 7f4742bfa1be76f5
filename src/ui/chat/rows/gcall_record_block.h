#pragma once
// The bubble body of a group-call record (gcall_record_block.cpp).
#include "ui/chat/rows/content_block.h"

#include <functional>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::rows {

// None when the payload is no group-call record.
std::unique_ptr<ContentBlock> makeGcallRecordCard(const BlockEnv& env);
// A record's tap: a new call of this media ("voice" or "video") in the
// page's group. The group-call area sets it; unset, a tap does nothing.
std::function<void(ChatPage&, QString media)>& gcallRecordStartHook();

}  // namespace fenk::ui::chat::rows
