/*
 * Holds the message being replied to and hands it to the composer, along with callbacks that
 * cancel the reply or jump to its message.
 */
#include "ui/chat/reply/chat_reply.h"

#include "ui/chat/chat_page.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"

namespace fenk::ui::chat::reply {

ChatReply::ChatReply(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
}

void ChatReply::setReplyTo(std::optional<imsdk::ImMessage> message, bool refresh) {
    replyTo_ = std::move(message);
    if (refresh) page_.refreshComposer();
}

void ChatReply::fillComposer(ComposerArgs& a) {
    a.replyTo = replyTo_;
    a.onCancelReply = [this] { setReplyTo(std::nullopt); };
    a.onTapReply = [this] {
        if (!replyTo_) return;
        // The page and id are parameters, not captures, so the coroutine frame keeps its own
        // copies after the temporary lambda is gone.
        launch(&page_, [](ChatPage* page, QString id) -> QCoro::Task<> {
            auto jump = page->jumpTo(id);
            co_await std::move(jump);
        }(&page_, QString::fromStdString(replyTo_->clientMsgID())));
    };
}

void ChatReply::textSent(const std::optional<imsdk::ImMessage>& quoted) {
    // A reply picked while the text was on its way stays for the next one.
    if (replyTo_ && quoted && replyTo_->clientMsgID() == quoted->clientMsgID()) replyTo_.reset();
}

}  // namespace fenk::ui::chat::reply
