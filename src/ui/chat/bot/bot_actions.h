#pragma once
// What clicks on bot content and article cards do in a chat: spoilers reveal,
// folded quotes open and close, the bot's links open when safe, keyboard
// buttons open their link or ask the bot (POST "/bots/callback") and show its
// answer; an article card opens the article.
#include <QString>

namespace fenk::ui::chat {
class ChatPage;
struct RowHit;
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::rows {
class RowMedia;
}

namespace fenk::ui::chat::botui {

// True when the hit was a bot or article action (and it ran).
bool runBotAction(ChatPage* page, rows::RowMedia* media, const QString& key, const RowHit& hit);

}  // namespace fenk::ui::chat::botui
