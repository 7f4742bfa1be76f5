#pragma once
// A note card in a chat bubble: title, preview, a "Note" footer and a small
// thumbnail; a click opens the card (row action "notecard", value
// "<note id>\n<share id>", opened through the links page "notecard").
#include "ui/chat/rows/content_block.h"

#include <memory>

namespace fenk::ui::notebook {

constexpr int kNoteCardWidth = 250, kNoteThumb = 56;

std::unique_ptr<chat::rows::ContentBlock> makeNoteCard(const chat::rows::BlockEnv& env);

}  // namespace fenk::ui::notebook
