#pragma once
// Writing an article from a chat: the editor page pushed on the chat's
// navigator; the message it returns is sent by the chat like any other.
#include <qcoro/qcorotask.h>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::article {

QCoro::Task<> writeArticle(chat::ChatPage* page);

}  // namespace fenk::ui::article
