#pragma once
// The small views of a one-to-one chat with a bot: the intro card in the
// empty message area, the start bar in place of the composer until the chat
// has begun, and the bot-manager panel above the composer in the chat with
// the bot-manager bot. The command list is the composer's (BotCommandList).
#include "api/records/bot_records.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::botui {

class BotIntro : public QWidget {
    Q_OBJECT
public:
    BotIntro(const BotProfile& profile, const QString& title, QWidget* parent = nullptr);
    // The description shown (or the no-description text).
    static QString descriptionOf(const BotProfile& profile);
};

class BotStartBar : public QWidget {
    Q_OBJECT
public:
    explicit BotStartBar(std::function<void()> onStart, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* button_;
};

struct ManagerTile {
    QString path, icon, titleKey, subKey;
};
const QList<ManagerTile>& managerTiles();

class BotManagerPanel : public QWidget {
    Q_OBJECT
public:
    explicit BotManagerPanel(std::function<void(QString path)> onOpen, QWidget* parent = nullptr);
};

// Opens a manager tile's path: "/bots" (the developer docs on the public web
// host) in the browser, the others as the app's own share links.
void openManagerPage(QWidget* context, const QString& path);

// What a bot chat shows now, from what the chat knows.
struct BotChatShown {
    bool intro = false, startBar = false, managerPanel = false;
};
// otherBar: in-chat search or picking messages has the bottom of the chat.
BotChatShown botChatShown(const std::optional<BotProfile>& bot, bool firstLoad, bool empty,
                          bool inputDisabled, bool otherBar = false);

// Attaches the views to a chat screen; they follow its rebuilds.
void installBotExtras(ChatPage* page);

}  // namespace fenk::ui::chat::botui
