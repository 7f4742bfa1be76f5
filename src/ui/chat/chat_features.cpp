#include "ui/chat/chat_features.h"

#include "ui/chat/attach/chat_attach.h"
#include "ui/chat/bot/bot_extras.h"
#include "ui/chat/channel/channel_posts.h"
#include "ui/chat/couple/chat_couple.h"
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/mention/chat_mentions.h"
#include "ui/chat/menu/message_menu_wiring.h"
#include "ui/chat/reactions/hover_react.h"
#include "ui/chat/reply/chat_reply.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/chat/translate/chat_translation.h"
#include "ui/chat/translate/draft_translation.h"
#include "ui/chat/translate/translate_menu.h"
#include "ui/location/live_chat.h"
#include "ui/scheduled/chat_scheduling.h"

namespace fenk::ui::chat {

void installChatFeatures(ChatPage& page) {
    // The order is the order of the composer's tools and of Enter: edit mode
    // takes the text before draft translation would change it, and a
    // channel's own schedule tool comes before the chat's.
    new edit::ChatEdit(page);
    new mention::ChatMentions(page);
    new reply::ChatReply(page);
    rows::installRows(&page);
    new botui::BotExtras(page);
    (new attach::ChatAttach(page))->install();
    reactions::installReactions(&page);
    channel::installChannelPosts(&page);
    menu::installMessageMenuHooks();
    new location::LiveChat(page);
    new couple::ChatCouple(page);
    new translate::ChatTranslation(page);
    translate::installTranslateMenu();
    new translate::DraftTranslation(page);
    new scheduled::ChatScheduling(page);
}

}  // namespace fenk::ui::chat
