#pragma once
// The bubble of a story reply, reaction or share: the story's picture (a
// dark box once the story expired or is gone), and beside it who answered
// and with what. A tap opens the story, or says it expired.
#include "ui/chat/rows/content_block.h"

#include <functional>

class QWidget;

namespace fenk::ui::chat::rows {

std::unique_ptr<ContentBlock> makeStoryReplyCard(const BlockEnv& env);

class RowMedia;
// Repaints the rows of media whenever a story is reported gone.
void watchGoneStories(RowMedia* media);

// Opens a story by id from a chat (set by the app's wiring).
std::function<void(QWidget* context, const QString& storyID)>& storyOpenHook();

}  // namespace fenk::ui::chat::rows
