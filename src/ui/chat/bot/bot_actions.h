#pragma once
// What clicks on bot content and article cards do in a chat: spoilers reveal,
// folded quotes open and close, the bot's links open when safe, keyboard
// buttons open their link or ask the bot (POST "/bots/callback") and show its
// answer; an article card opens the article. A feature of the chat screen.
#include "ui/chat/feature/chat_feature.h"

#include <QObject>
#include <QPointer>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::rows {
class RowMedia;
}

namespace fenk::ui::chat::botui {

class BotActions : public QObject, public ChatFeature {
    Q_OBJECT
public:
    // media: the rows' media, which keep the bot views' states.
    BotActions(ChatPage& page, rows::RowMedia* media);
    // True when the hit was a bot or article action (and it ran).
    bool rowAction(const QString& key, const RowHit& hit) override;

private:
    ChatPage& page_;
    QPointer<rows::RowMedia> media_;
};

}  // namespace fenk::ui::chat::botui
