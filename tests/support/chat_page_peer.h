#pragma once
// What the chat suites and benchmarks drive directly and no feature may:
// paging older history and sending the composer's text, each to be awaited
// (the page itself starts them from the list's scrolling and the composer).
#include "ui/chat/chat_page.h"

namespace fenk::ui::chat {

struct ChatPagePeer {
    // Completes with true when older history may still exist.
    static QCoro::Task<bool> loadOlder(ChatPage* page, int count = ChatPage::kPageSize) {
        return page->loadOlder(count);
    }
    // What the composer's send does: sends (or, while editing, saves) its text.
    static QCoro::Task<> sendText(ChatPage* page) { return page->sendText(); }
};

}  // namespace fenk::ui::chat
