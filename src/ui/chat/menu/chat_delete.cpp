// How messages leave the chat: the delete dialog (for me, for both sides of
// a one-to-one chat, or revoked for everyone in a group), revoking one
// message with its notice shown at once, and clearing the whole history.
#include "ui/chat/menu/chat_menu.h"

#include "api/app_config.h"
#include "api/biz_api.h"
#include "im/kinds/im_message_rules.h"
#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/find_message.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/row_check_box.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace fenk::ui::chat::menu {

namespace {

// One row of the delete dialog. The answer is what the dialog returns and also part of the row's
// object name; a non-empty hint becomes a second line, and danger picks the warning colour.
struct DeleteOption {
    QString answer, label, hint;
    bool danger = false;
};

constexpr const char* kDeleteRowStyle =
    "QPushButton { text-align: left; padding: 8px 16px; border: none; border-radius: 0; background: transparent; }"
    "QPushButton:hover { background: rgba(127, 127, 127, 0.12); }";

// A simple dialog: a title and one row per option; the answer of the row clicked.
QCoro::Task<std::optional<QString>> askDeleteChoice(ChatPage& page, QString title, std::vector<DeleteOption> options) {
    const Tg& tg = TgX::tg(&page);
    auto* box = new QWidget;
    box->setObjectName("deleteDialog");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* heading = new QLabel(title, box);
    heading->setFont(uiFont(17, 600));
    heading->setWordWrap(true);
    heading->setContentsMargins(16, 4, 16, 12);
    column->addWidget(heading);
    for (const DeleteOption& o : options) {
        const QString text = o.hint.isEmpty() ? o.label : o.label + "\n" + o.hint;
        auto* row = new QPushButton(text, box);
        row->setObjectName("delete-" + o.answer);
        row->setFont(uiFont(16));
        row->setMinimumHeight(o.hint.isEmpty() ? 44 : 56);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QString(kDeleteRowStyle) +
                           QString("QPushButton { color: %1; }").arg((o.danger ? tg.danger : tg.textMain).name()));
        column->addWidget(row);
        // Copied for the click handler, which runs long after the loop variable is gone.
        const QString answer = o.answer;
        QObject::connect(row, &QPushButton::clicked, row, [row, answer] {
            // Cancel closes with an empty value, not with its own string: _askDelete handles
            // whatever is not "all" as a delete, so a "cancel" that reached it would delete the
            // messages for the user.
            if (answer == "cancel")
                closeModal(row, std::any{});
            else
                closeModal(row, answer);
        });
    }
    auto asking = showDialog<QString>(&page, box);
    co_return co_await std::move(asking);
}

}  // namespace

// True when each sent message in the list may be revoked and there is at least one. Messages that
// were not sent are skipped, so a list of only those, like an empty list, gives false.
bool ChatMenu::_canRevokeAll(const std::vector<imsdk::ImMessage>& list) const {
    // The context is built from the first message and used for the whole list; an empty list gets
    // a blank message, so front() is not called on it.
    const MessageMenuContext c = contextFor(list.empty() ? imsdk::ImMessage() : list.front());
    if (c.channel && c.myRole < 60) return false;
    bool anySent = false;
    for (const auto& m : list) {
        if (m.status() != imsdk::kMsgSent) continue;
        anySent = true;
        if (!canRevokeMessage(c, m)) return false;
    }
    return anySent;
}

// Asks how to delete, then takes one of two paths. "all" revokes message by message and removes
// the rows as it goes; "me" and "both" delete on the server in one call first, then locally, and
// remove the rows together at the end.
QCoro::Task<> ChatMenu::_askDelete(std::vector<imsdk::ImMessage> list) {
    if (list.empty()) co_return;
    Alive alive(&page_);
    const api::PublicConfig& cfg = api::AppConfig::I().c();
    const bool group = page_.who().isGroup();
    const bool anySent = std::any_of(list.begin(), list.end(),
                                     [](const imsdk::ImMessage& m) { return m.status() == imsdk::kMsgSent; });
    const bool revokeAll = group && _canRevokeAll(list);
    const QString title = list.size() == 1 ? i18n::t("app.chat.chatPage.deleteOne")
                                           : i18n::t("app.chat.chatPage.deleteN", {{"n", int(list.size())}});
    std::vector<DeleteOption> options;
    // The choice for both sides needs a one-to-one chat, at least one sent message and the
    // setting. If one is missing, a one-to-one chat offers a single delete row, whose answer is
    // "me".
    if (!group && anySent && cfg.forBothDelete) {
        QString name = QString::fromStdString(page_.conv().showName());
        if (name.isEmpty()) name = i18n::t("im.serviceText.other");
        options.push_back({"me", i18n::t("chat.deleteForMe"), {}, false});
        options.push_back({"both", i18n::t("chat.deleteForBoth", {{"name", name}}), {}, true});
    } else if (revokeAll) {
        options.push_back({"me", i18n::t("chat.deleteForMe"), i18n::t("chat.deleteOnlyMine"), false});
        options.push_back({"all", i18n::t("chat.deleteForAll"), i18n::t("chat.deleteForAllHint"), true});
    } else {
        options.push_back({"me", i18n::t(group && anySent ? "app.chat.chatPage.deleteKeepOthers" : "common.delete"),
                           {}, true});
    }
    options.push_back({"cancel", i18n::t("common.cancel"), {}, false});
    auto asking = askDeleteChoice(page_, title, options);
    const std::optional<QString> answer = co_await std::move(asking);
    // Nothing has been changed up to here, so closing the dialog without an answer has no effect.
    if (!alive || !answer) co_return;
    // The chat id and the message manager are fetched while the page exists, as the local deletes
    // further down use them after waits without asking whether it still does.
    const std::string cid = page_.who().cid.toStdString();
    auto& messages = page_.im().client().messageManager();

    if (*answer == "all") {
        for (const auto& m : list) {
            if (m.status() == imsdk::kMsgSent) {
                try {
                    auto revoking = _revokeOne(m);
                    co_await std::move(revoking);
                } catch (...) {
                    const QString err = common::errText(std::current_exception());
                    // The first failed revoke ends the loop: messages before it stay revoked,
                    // those after it are untouched, and the selection is kept because _stopSelect
                    // is not reached.
                    if (alive) _say(i18n::t("chat.revokeFailed", {{"err", err}}));
                    co_return;
                }
            } else {
                // A local delete that fails is ignored: the row goes all the same.
                try {
                    auto deleting = messages.deleteMessageFromLocalStorage(cid, m.clientMsgID());
                    co_await std::move(deleting);
                } catch (...) {
                }
                if (!alive) co_return;
                page_.removeMessages({m.clientMsgID()});
            }
            if (!alive) co_return;
        }
        _stopSelect();
        co_return;
    }

    // "me" or "both": the server forgets them by seq first; nothing is
    // deleted anywhere when a sent message has no seq yet.
    try {
        QList<qint64> seqs;
        int sent = 0;
        for (const auto& m : list) {
            if (m.status() != imsdk::kMsgSent) continue;
            ++sent;
            // Looked up one at a time, with a test after each wait, since the next round uses the
            // page again.
            auto finding = find_message::seqOf(&page_, page_.im(), page_.who().cid, m);
            const qint64 seq = co_await std::move(finding);
            if (!alive) co_return;
            if (seq > 0) seqs << seq;
        }
        if (!alive) co_return;
        // With three sent messages and the sequence numbers 41, 0 and 43, seqs holds 2 of 3 and
        // this throws. The catch below reports it, and neither the server nor the local storage
        // has been touched.
        if (seqs.size() < sent) throw std::runtime_error(i18n::t("chat.notDeliveredYet").toStdString());
        // A list with no sent message skips the server call and is deleted only locally.
        if (sent > 0) {
            // The group test makes sure that "both" can take effect in a one-to-one chat only.
            auto deleting =
                page_.im().biz().deleteMessages(page_.who().cid, seqs, *answer == "both" && !group);
            co_await std::move(deleting);
        }
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) _say(i18n::t("chat.deleteFailed", {{"err", err}}));
        co_return;
    }
    // The server has forgotten them: every row goes, even one whose local
    // delete fails (that failure is ignored).
    QSet<std::string> gone;
    // There is no early exit when the page closes: the server delete is done, so the local copies
    // are removed to the end, and only the steps on the page depend on alive.
    for (const auto& m : list) {
        gone.insert(m.clientMsgID());
        try {
            auto deleting = messages.deleteMessageFromLocalStorage(cid, m.clientMsgID());
            co_await std::move(deleting);
        } catch (...) {
        }
    }
    if (!alive) co_return;
    _stopSelect();
    page_.removeMessages(gone);
}

// Revokes one message and lets a failure pass to the caller before anything is recorded or shown.
// On success the text is kept for editing again, the notice appears and an edit of that message
// ends.
QCoro::Task<> ChatMenu::_revokeOne(imsdk::ImMessage m) {
    Alive alive(&page_);
    const std::string id = m.clientMsgID();
    Im& im = page_.im();  // the service: the page may be gone after the wait
    // "Edit again" gives back one's own words only, not another member's an admin took down.
    const bool mine = m.sendID() == page_.who().me.toStdString();
    auto revoking = im.client().messageManager().revokeMessage(page_.who().cid.toStdString(), id);
    co_await std::move(revoking);
    const QString qid = QString::fromStdString(id);
    const int type = m.contentType();
    const QString text = msg_rules::textOf(m);
    // Comes before the alive test on purpose: the text is stored in the service, so it is kept
    // even when the page closed during the wait. Only the user's own messages of these three
    // content types with a non-empty text qualify.
    if (mine && (type == 101 || type == 106 || type == 114) && !text.isEmpty()) im.revokedTexts.insert(qid, text);
    if (!alive) co_return;
    // Shows the notice at once from locally built data, with the user as the revoker.
    page_.showRevoke({{"clientMsgID", id},
                      {"revokerID", page_.who().me.toStdString()},
                      {"revokerNickname", i18n::t("im.serviceText.you").toStdString()}});
    auto* edits = page_.feature<edit::ChatEdit>();
    // An edit of a message that has just been revoked would have nothing left to change, so it is
    // ended; edits of other messages go on.
    if (edits && edits->editing() && edits->editing()->clientMsgID() == id) edits->_stopEditing();
}

// Asks for confirmation, clears the history through the service and empties the page only after
// that call succeeded, so a failure leaves the rows in place.
QCoro::Task<> ChatMenu::_clearHistory() {
    Alive alive(&page_);
    const bool group = page_.who().isGroup();
    const Tg& tg = TgX::tg(&page_);
    auto* box = new QWidget;
    box->setObjectName("clearDialog");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(10);
    auto* heading = new QLabel(i18n::t("chat.clear"), box);
    heading->setFont(uiFont(17, 600));
    column->addWidget(heading);
    auto* body = new QLabel(i18n::t(group ? "app.chat.chatPage.clearGroupBody" : "app.chat.chatPage.clearChatBody"), box);
    body->setWordWrap(true);
    body->setFont(uiFont(14));
    column->addWidget(body);
    // Stays null in groups and when the setting is off; the confirm handler tests for that and
    // then answers "me".
    RowCheckBox* both = nullptr;
    if (!group && api::AppConfig::I().c().forBothClear) {
        QString name = QString::fromStdString(page_.conv().showName());
        if (name.isEmpty()) name = i18n::t("im.serviceText.other");
        both = new RowCheckBox(box);
        both->setObjectName("clear-both");
        both->setText(i18n::t("chat.clearForBoth", {{"name", name}}));
        column->addWidget(both);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(i18n::t("common.cancel"), box);
    cancel->setObjectName("clear-cancel");
    cancel->setFlat(true);
    auto* confirm = new QPushButton(i18n::t("chat.clearConfirm"), box);
    confirm->setObjectName("clear-confirm");
    confirm->setFlat(true);
    confirm->setStyleSheet(QString("QPushButton { color: %1; }").arg(tg.danger.name()));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm, both] {
        // The box is read at the moment of the click, so the answer carries its final state and
        // nothing needs the widget after the dialog closes.
        closeModal(confirm, both && both->isChecked() ? QStringLiteral("both") : QStringLiteral("me"));
    });
    auto asking = showDialog<QString>(&page_, box);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!alive || !answer) co_return;
    try {
        auto clearing = page_.im().clearChat(page_.who().cid, *answer == "both" && !group);
        co_await std::move(clearing);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) _say(i18n::t("chat.clearFailed", {{"err", err}}));
        co_return;
    }
    if (!alive) co_return;
    page_.clearMessages();
    // The cached list of this chat is replaced with an empty one as well, so that the cleared
    // messages are not left in it.
    page_.im().cacheMessages(page_.who().cid, {});
    _say(i18n::t("chat.cleared"));
}

}  // namespace fenk::ui::chat::menu
