#pragma once
// The chat screen's message menu and what its entries do: building the
// entries of a message, showing them, and running the chosen action
// (reply, forward, copy, delete, revoke, selection, pins, report, ...);
// the person menu of a sender; the delete dialog, revoking and clearing
// the history; and selection mode with its bar. Built by the chat's frame.
#include "ui/chat/menu/message_entries.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPoint>
#include <QSet>

#include <functional>
#include <optional>

namespace fenk::imsdk {
class ImMessage;
class ImConversation;
}  // namespace fenk::imsdk

namespace fenk::ui::chat {
class ChatPage;
namespace selection {
class PickBar;
}
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::menu {

// Actions of the menu that later parts of the chat plug in; an empty hook
// hides its entry.
struct ChatMenuExtras {
    // none: the message cannot be translated; else whether its translation shows.
    std::function<std::optional<bool>(ChatPage&, const imsdk::ImMessage&)> translationState;
    std::function<QCoro::Task<>(ChatPage&, imsdk::ImMessage, bool show)> translate;
    // Adding messages to a note: which can go, and the flow (true when added).
    std::function<bool(const imsdk::ImMessage&)> clippable;
    std::function<QCoro::Task<bool>(ChatPage&, std::vector<imsdk::ImMessage>)> addToNote;
    // Asks, sends and toasts a nudge to the peer.
    std::function<QCoro::Task<>(ChatPage&, QString peer, QString name)> askNudge;
    // The message-menu settings page ("customize").
    std::function<QWidget*()> menuSettingsPage;
};
ChatMenuExtras& chatMenuExtras();

class ChatMenu : public QObject {
    Q_OBJECT
public:
    explicit ChatMenu(ChatPage& page);

    // The context the entry rules read, for this message now.
    MessageMenuContext contextFor(const imsdk::ImMessage& m) const;
    QCoro::Task<> _menu(imsdk::ImMessage m, std::optional<QPoint> at = {});
    QCoro::Task<> _personMenu(imsdk::ImMessage m, QPoint at);
    // Runs one chosen key (the menu's answer) on a message.
    QCoro::Task<> run(QString key, imsdk::ImMessage m);
    void _mentionSender(const imsdk::ImMessage& m);
    QCoro::Task<> _forward(imsdk::ImMessage m);

    // deleting, revoking, clearing (chat_delete.cpp)
    QCoro::Task<> _askDelete(std::vector<imsdk::ImMessage> list);
    bool _canRevokeAll(const std::vector<imsdk::ImMessage>& list) const;
    QCoro::Task<> _revokeOne(imsdk::ImMessage m);
    QCoro::Task<> _clearHistory();

    // selection mode (chat_selection.cpp)
    bool selecting() const { return _selecting; }
    const QSet<QString>& picked() const { return _picked; }
    void _startSelect(const QString& clientMsgID);
    void _togglePick(const QString& clientMsgID);
    void _stopSelect();
    std::vector<imsdk::ImMessage> pickedInOrder() const;
    QCoro::Task<> _addPickedToNote();
    selection::PickBar* pickBar() const { return pickBar_; }

    QString menuFor() const { return _menuFor; }

signals:
    void selectionChanged();

private:
    void _say(const QString& text) const;
    void _refreshSelection();
    Json _reportTarget(const imsdk::ImMessage& m) const;

    ChatPage& page_;
    QString _menuFor;
    bool _selecting = false;
    QSet<QString> _picked;
    selection::PickBar* pickBar_ = nullptr;
    // The text selected in a bubble, as the list last reported it.
    QString textSelection_;
};

}  // namespace fenk::ui::chat::menu
