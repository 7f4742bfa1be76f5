/*
 * Carries one button press through to its end in pressBotKey, a coroutine that either opens a link
 * or awaits the bot's callback. Its busy mark in the shared BotViewStates is what the keyboard's
 * painting reads. Everything the press needs sits in BotKeyPress, whose open and alert functions
 * can replace the default link opening and dialog.
 */
#include "ui/chat/bot/bot_keyboard_press.h"

#include "ui/chat/bot/bot_view_states.h"

#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/nav/links.h"
#include "ui/widgets/common.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::chat::botui {

QCoro::Task<> showBotAlert(const QWidget* context, QString text) {
    auto* box = new QWidget;
    box->setObjectName("botAlert");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 20, 20, 12);
    col->setSpacing(14);
    auto* label = new QLabel(text);
    label->setObjectName("botAlertText");
    label->setWordWrap(true);
    label->setMinimumWidth(260);
    col->addWidget(label);
    auto* ok = new QPushButton(i18n::t("common.confirm"));
    ok->setObjectName("botAlertOk");
    ok->setProperty("variant", "text");
    col->addWidget(ok, 0, Qt::AlignRight);
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { ui::closeModal(ok, true); });
    // The coroutine resumes only once the dialog has closed, which keeps the caller's button busy
    // until then.
    auto dialog = ui::showDialog<bool>(context, box);
    co_await std::move(dialog);
}

QCoro::Task<> pressBotKey(QPointer<QWidget> context, BotKeyPress press) {
    auto open = [&](const QString& url) -> QCoro::Task<> {
        if (press.open) return press.open(url);
        return links::openMessageLink(context, url);
    };
    const BotButton& b = press.button;
    if (b.isUrl()) {
        if (!bot::safeLink(b.url) || !context) co_return;
        auto opening = open(b.url.trimmed());
        co_await std::move(opening);
        co_return;
    }
    // A second press on a waiting button ends here, so each key has one request at a time.
    if (!press.states || press.states->busy(press.clientMsgID, press.key)) co_return;
    press.states->setBusy(press.clientMsgID, press.key, true);
    // Asked again before each step that shows something, because the chat can change during every
    // await.
    auto stillShown = [&] { return context && press.states && press.shown && press.shown(); };
    try {
        auto asking = press.callback(press.conversationID, press.clientMsgID, b.data);
        const BotCallbackResult answer = co_await std::move(asking);
        if (stillShown() && !answer.text.isEmpty()) {
            if (answer.showAlert) {
                auto alerting = press.alert ? press.alert(answer.text) : showBotAlert(context, answer.text);
                co_await std::move(alerting);
            } else {
                common::toast(context, answer.text);
            }
        }
        if (stillShown() && !answer.url.isEmpty() && bot::safeLink(answer.url)) {
            auto opening = open(answer.url.trimmed());
            co_await std::move(opening);
        }
    } catch (...) {
        if (stillShown()) common::toast(context, common::errText(std::current_exception()));
    }
    // Reached after success and after an exception alike, so a failed request also frees the
    // button.
    if (press.states) press.states->setBusy(press.clientMsgID, press.key, false);
}

}  // namespace fenk::ui::chat::botui
