#pragma once
// A one-to-one chat with a bot: whether the peer is one, its commands in the
// composer (BotCommandList shows them; a picked one is sent as a text), and
// the small views: the intro card in the empty message area, the start bar
// in place of the composer until the chat has begun, and the bot-manager
// panel above the composer in the chat with the bot-manager bot.
#include "api/records/bot_records.h"
#include "ui/chat/feature/chat_feature.h"

#include <QPointer>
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

// The bot side of a chat screen; its views follow the page's rebuilds.
class BotExtras : public QObject, public ChatFeature {
    Q_OBJECT
public:
    explicit BotExtras(ChatPage& page);

    // The peer is a bot (known from before, or its profile said so).
    bool isBot() const { return isBot_; }
    // ChatFeature: the peer's profile is asked for; the bot's commands; the
    // intro card while the chat is empty.
    void opened() override;
    void fillComposer(ComposerArgs& args) override;
    QWidget* emptyView() override;
    QCoro::Task<> _sendCommand(QString command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load();
    void followFrame();
    bool otherBarShown() const;
    void refresh();
    void showPanel();

    ChatPage& page_;
    bool isBot_ = false;
    QList<BotCommand> commands_;
    // The profile the views show, once asked for.
    std::optional<BotProfile> profile_;
    bool startShown_ = false;
    QPointer<BotIntro> intro_;
    QPointer<BotStartBar> start_;
    QPointer<BotManagerPanel> panel_;
};

// True when the chat's peer is known as a bot.
bool isBotChat(const ChatPage& page);

}  // namespace fenk::ui::chat::botui
