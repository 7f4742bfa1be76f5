#pragma once
// Bot content and keyboard for a message row (see bot_blocks.h).
#include "ui/chat/rows/content_block.h"

#include <memory>

namespace fenk::ui::chat::botui {

class BotKeyboardBlock;

std::unique_ptr<rows::ContentBlock> makeBotMessageContent(const rows::BlockEnv& env);
// None unless a bot sent it with a keyboard of at least one row.
std::unique_ptr<BotKeyboardBlock> makeBotMessageKeyboard(const rows::BlockEnv& env, int maxWidth);

}  // namespace fenk::ui::chat::botui
