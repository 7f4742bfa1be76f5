#pragma once
// A picture or video clicked in a chat opens the media gallery over the
// chat's loaded media, with older history fetched from the IM core on demand.
#include <QString>

namespace fenk::ui::chat {

class ChatPage;

// Older pages asked of the IM core per gallery load.
constexpr int kGalleryHistoryPage = 40;

void openChatMedia(ChatPage* page, const QString& clientMsgID);

}  // namespace fenk::ui::chat
