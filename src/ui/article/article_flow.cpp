/*
 * Opens the editor over a chat, waits for its message and passes that to the chat for sending.
 */
#include "ui/article/article_flow.h"

#include "ui/article/article_editor_page.h"

#include "ui/chat/chat_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"

namespace fenk::ui::article {

QCoro::Task<> writeArticle(chat::ChatPage* page) {
    Navigator* nav = Navigator::of(page);
    if (!nav) co_return;
    Alive alive(page);
    auto editing = nav->pushFor<imsdk::ImMessage>(new ArticleEditorPage(articleEditorEnvOf(page->im())));
    std::optional<imsdk::ImMessage> message = co_await std::move(editing);
    // Nothing is sent if the chat went away meanwhile or the editor closed without a message.
    if (!alive || !message) co_return;
    auto sending = page->send(std::move(*message));
    co_await std::move(sending);
}

}  // namespace fenk::ui::article
