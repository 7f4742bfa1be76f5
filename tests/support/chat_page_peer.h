#pragma once
// What the chat suites and benchmarks drive directly and no feature may:
// paging history and sending the composer's text, each to be awaited
// (the page itself starts them from the list's scrolling and the composer).
#include "ui/chat/chat_page.h"

namespace fenk::ui::chat {

struct ChatPagePeer {
    // Completes with true when older history may still exist.
    static QCoro::Task<bool> loadOlder(ChatPage* page, int count = ChatPage::kPageSize) {
        return page->loadOlder(count);
    }
    // Completes with true when newer history than the loaded may still exist.
    static QCoro::Task<bool> loadNewer(ChatPage* page, int count = ChatPage::kPageSize) {
        return page->loadNewer(count);
    }
    // A smaller window of loaded messages, so that a short history shows its ends.
    static void setWindow(ChatPage* page, int messages, int keepRows) {
        page->_window = messages;
        page->_windowKeepRows = keepRows;
    }
    // What the composer's send does: sends (or, while editing, saves) its text.
    static QCoro::Task<> sendText(ChatPage* page) { return page->sendText(); }
};

}  // namespace fenk::ui::chat
