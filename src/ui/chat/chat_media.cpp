/*
 * Opens what a click on a picture or video in a chat leads to. The clicked message is looked up
 * among the page's loaded ones, and nothing opens when it is not there. A view-once message goes
 * through the frame's burn flow with a bare viewer, and any other opens the gallery. The gallery
 * starts with the loaded media and a callback for older ones, whose shared cursor steps back
 * through history without touching the page's own paging.
 */
#include "ui/chat/chat_media.h"

#include <memory>

#include "im/kinds/im_message_rules.h"
#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "imsdk/message_manager.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/rows/media_items.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/kit/lifetime.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_viewers.h"

#include <QPointer>

namespace fenk::ui::chat {
namespace {

struct ChatHistoryCursor {
    Im* im;
    std::string conversationID;
    std::string oldest;  // the oldest message fetched so far
    QString me;
};

// The cursor is shared, so each call continues where the last one stopped. The bool says that
// history has ended; an empty page counts as the end too, or the gallery could ask again from the
// same place forever.
QCoro::Task<std::pair<QList<media_pages::MediaItem>, bool>> olderChatMedia(std::shared_ptr<ChatHistoryCursor> c) {
    auto job = c->im->client().messageManager().getAdvancedHistoryMessageList(c->conversationID, c->oldest,
                                                                              kGalleryHistoryPage);
    imsdk::ImHistoryPage page = co_await std::move(job);
    // Moves by messages, not by media: a page of text alone yields no items but still brings the
    // next call further back.
    if (!page.messageList.empty()) c->oldest = page.messageList.front().clientMsgID();
    co_return std::pair{rows::mediaItems(page.messageList, c->me), page.isEnd || page.messageList.empty()};
}

}  // namespace

// A view-once picture or video: a viewer without saving, shown inside the
// burn flow that counts the opening.
static QCoro::Task<> showOnceViewer(QPointer<ChatPage> page, media_pages::MediaItem item) {
    if (!page) co_return;
    QWidget* viewer = nullptr;
    if (item.isVideo) {
        // A local file wins over the URL; with neither there is nothing to play.
        const QString source = item.localPath.value_or(item.url.value_or(QString()));
        if (source.isEmpty()) co_return;
        viewer = media_pages::makeVideoViewer({source, item.size ? std::optional<QSizeF>(QSizeF(*item.size)) : std::nullopt, false, {}});
    } else {
        viewer = media_pages::makeImageViewer(
            {item.url, item.localPath, item.size ? std::optional<QSizeF>(QSizeF(*item.size)) : std::nullopt, false, {}});
    }
    auto showing = media_pages::showMediaViewer(page, viewer);
    co_await std::move(showing);
}

static void openOnceMedia(ChatPage* page, const imsdk::ImMessage& m) {
    const auto items = rows::mediaItems(std::vector<imsdk::ImMessage>{m}, page->who().me, true);
    if (items.isEmpty() || !page->frame() || !page->frame()->burn()) return;
    // The burn flow may ask for the viewer after the page has closed: the pointer is null by then
    // and showOnceViewer returns at once.
    QPointer<ChatPage> guarded(page);
    const media_pages::MediaItem item = items.front();
    // Not a coroutine lambda: the flow keeps only a copy of it.
    launch(page, page->frame()->burn()->_openOnce(m, [guarded, item] { return showOnceViewer(guarded, item); }));
}

void openChatMedia(ChatPage* page, const QString& clientMsgID) {
    const auto& messages = page->messages();
    auto it = std::find_if(messages.begin(), messages.end(),
                           [&](const imsdk::ImMessage& m) { return QString::fromStdString(m.clientMsgID()) == clientMsgID; });
    if (it == messages.end()) return;
    if (burn::isOnce(*it)) {
        openOnceMedia(page, *it);
        return;
    }
    // Starts from the oldest loaded message of whatever kind, so the first fetch joins on to the
    // media already handed over.
    auto cursor = std::make_shared<ChatHistoryCursor>(ChatHistoryCursor{
        &page->im(), page->who().cid.toStdString(),
        messages.empty() ? std::string() : messages.front().clientMsgID(), page->who().me});
    media_pages::openMediaGallery(
        page, page->listState().noMore, rows::mediaItems(messages, page->who().me),
        [cursor] { return olderChatMedia(cursor); }, clientMsgID);
}

}  // namespace fenk::ui::chat
