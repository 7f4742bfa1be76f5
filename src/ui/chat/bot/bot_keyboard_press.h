#pragma once
// Pressing a button of a bot's inline keyboard. A link button opens its
// address when it is a plain web address and never asks the bot; a callback
// button is busy until the bot's answer was shown (a toast, or an alert that
// the user closes) and its link handed on. Answers that come after the
// keyboard left the chat are dropped.
#include "api/records/bot_payload.h"
#include "api/records/bot_records.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <functional>

class QWidget;

namespace fenk::ui::chat::botui {

class BotViewStates;

struct BotKeyPress {
    QString conversationID, clientMsgID, key;
    BotButton button;
    QPointer<BotViewStates> states;
    // Whether the keyboard is still shown.
    std::function<bool()> shown;
    // BizApi.botCallback
    std::function<QCoro::Task<BotCallbackResult>(QString, QString, QString)> callback;
    // Opens a link (links::openMessageLink by default).
    std::function<QCoro::Task<>(QString)> open{};
    // Shows an alert and waits until it is closed (a dialog by default).
    std::function<QCoro::Task<>(QString)> alert{};
};

QCoro::Task<> pressBotKey(QPointer<QWidget> context, BotKeyPress press);

// The alert of a bot's answer: its text and one OK button.
QCoro::Task<> showBotAlert(const QWidget* context, QString text);

}  // namespace fenk::ui::chat::botui
