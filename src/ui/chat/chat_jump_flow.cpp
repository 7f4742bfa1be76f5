// Jumping to a message: older pages load until it is there, then the list
// centres it and highlights it for a moment.
#include "ui/chat/chat_page.h"

#include "services/i18n.h"
#include "ui/chat/chat_jump.h"
#include "ui/chat/find_message.h"
#include "ui/chat/message_list.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"

namespace fenk::ui::chat {

void ChatPage::cancelJump() {
    ++_jumpGen;
    st_.locating = false;
    refreshChrome();
}

QCoro::Task<std::optional<bool>> ChatPage::jumpTo(QString clientMsgID, qint64 seq) {
    if (clientMsgID.isEmpty()) co_return false;
    Alive alive(this);
    const int gen = ++_jumpGen;
    const QString failure = i18n::t(seq > 0 ? "chatSearch.cannotLoad" : "chat.quoteGone");
    _loadFailed = false;
    const std::string id = clientMsgID.toStdString();
    auto has = [this, id] { return indexOf(id) >= 0; };
    if (!has()) {
        st_.locating = true;
        refreshChrome();
        if (st_.newerLeft) {
            // It may be newer than the window: look for it from the newest back.
            auto back = backToNewest();
            co_await std::move(back);
            if (!alive || _jumpGen != gen) co_return std::nullopt;
        }
    }
    const int pageSize = seq > 0 ? kJumpPageSize : kPageSize;
    auto finding = find_message::loadUntil(
        has, [this, pageSize] { return loadOlder(pageSize); }, find_message::jumpPageLimit(seq),
        [this, alive, gen, seq] {
            if (!alive || _jumpGen != gen || _loadFailed) return true;
            return find_message::passed(_msgs, seq);
        });
    const bool found = co_await std::move(finding);
    if (!alive || _jumpGen != gen) co_return std::nullopt;
    st_.locating = false;
    refreshChrome();
    if (!found || st_.revoked.contains(clientMsgID)) {
        say(failure);
        co_return false;
    }
    st_.highlightID = clientMsgID;
    st_.highlightOn = true;
    list_->refresh();
    // A long jump loaded past the window: the view goes to the message at
    // once, and only the window around it stays.
    const bool past = _msgs.size() > size_t(_window);
    const bool shown = list_->centerOn(clientMsgID, !past);
    if (past) _trimWindow(Side::older);
    if (!shown) say(failure);
    _highlightTimer.cancel();
    _highlightTimer = Clock::I().singleShot(kHighlightMs, this, [this] {
        st_.highlightOn = false;
        list_->refresh();
    });
    co_return shown;
}

void ChatPage::_takeJump() {
    auto& pending = chat_jump::pendingChatJump();
    const auto request = pending();
    if (!request || request->conversationID != ids_.cid || st_.firstLoad || !isOpen(this)) return;
    if (auto* nav = navigator(); nav && nav->top() != this && !nav->top()->isAncestorOf(this)) return;
    pending.set(std::nullopt);
    launch(this, [](ChatPage* self, QString id, qint64 seq) -> QCoro::Task<> {
        auto jump = self->jumpTo(id, seq);
        co_await std::move(jump);
    }(this, request->clientMsgID, request->seq));
}

}  // namespace fenk::ui::chat
