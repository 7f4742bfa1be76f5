#include "ui/chat/chat_media.h"

#include <memory>

#include "im/kinds/im_message_rules.h"
#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "imsdk/message_manager.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/rows/media_items.h"
#include "ui/media/media_gallery.h"

namespace fenk::ui::chat {
namespace {

struct ChatHistoryCursor {
    Im* im;
    std::string conversationID;
    std::string oldest;  // the oldest message fetched so far
    QString me;
};

QCoro::Task<std::pair<QList<media_pages::MediaItem>, bool>> olderChatMedia(std::shared_ptr<ChatHistoryCursor> c) {
    auto job = c->im->client().messageManager().getAdvancedHistoryMessageList(c->conversationID, c->oldest,
                                                                              kGalleryHistoryPage);
    imsdk::ImHistoryPage page = co_await std::move(job);
    if (!page.messageList.empty()) c->oldest = page.messageList.front().clientMsgID();
    co_return std::pair{rows::mediaItems(page.messageList, c->me), page.isEnd || page.messageList.empty()};
}

}  // namespace

void openChatMedia(ChatPage* page, const QString& clientMsgID) {
    const auto& messages = page->messages();
    auto it = std::find_if(messages.begin(), messages.end(),
                           [&](const imsdk::ImMessage& m) { return QString::fromStdString(m.clientMsgID()) == clientMsgID; });
    // View-once pictures open through their own flow.
    if (it == messages.end() || burn::isOnce(*it)) return;
    auto cursor = std::make_shared<ChatHistoryCursor>(ChatHistoryCursor{
        &page->im(), page->cid().toStdString(), messages.empty() ? std::string() : messages.front().clientMsgID(),
        page->me()});
    media_pages::openMediaGallery(page, page->noMore(), rows::mediaItems(messages, page->me()),
                            [cursor] { return olderChatMedia(cursor); }, clientMsgID);
}

}  // namespace fenk::ui::chat
