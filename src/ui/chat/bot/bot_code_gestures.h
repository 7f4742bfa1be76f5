#pragma once
// Code blocks of bot messages take their own pointer gestures: a horizontal
// wheel, shift with the wheel, or a sideways drag scrolls a block whose long
// lines run past its box; a right click opens a small menu whose "copy"
// copies just the code.
#include <QPoint>
#include <QString>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {
class ChatPage;
struct RowHit;
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::rows {
class RowMedia;
}

namespace fenk::ui::chat::botui {

// Watches the chat's message list for the wheel and drags on code blocks.
void installCodeGestures(ChatPage* page, rows::RowMedia* media);

// The code menu when the hit is on a code block (true), else nothing (false).
bool openCodeMenu(ChatPage* page, const QString& key, const RowHit& hit, QPoint globalPos);

// The text of the code block at start in a bot message; empty when none.
QString codeTextOf(const imsdk::ImMessage& message, int start);

}  // namespace fenk::ui::chat::botui
