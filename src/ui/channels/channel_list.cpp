/*
 * Turns a channel record into the row a people list paints, and picks where opening that record
 * leads. The subscription flag is tested before the user name, so a subscribed channel without a
 * name still opens.
 */
#include "ui/channels/channel_list.h"

#include "services/i18n.h"
#include "ui/channels/channel_preview_page.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"

#include <QWidget>

namespace fenk::ui::channel_ui {

using i18n::t;

contacts::PersonItem channelTile(const fenk::channels::ChannelCard& card) {
    contacts::PersonItem it;
    it.id = card.id;
    it.title = card.name;
    it.faceURL = card.faceURL;
    const QString count = t("channels.subscribers", {{"n", card.members}});
    // simplified() turns line breaks and runs of spaces into single spaces, so an introduction of
    // several lines becomes one.
    it.subtitle = card.intro.isEmpty() ? count : card.intro.simplified();
    it.trailing = card.subscribed ? t("channels.subscribed") : count;
    return it;
}

namespace channel_list {

void openChannelCard(QWidget* context, const fenk::channels::ChannelCard& card) {
    if (card.subscribed) {
        launch(context, nav::openChat(context, {}, card.id));
        return;
    }
    if (card.username.isEmpty()) return;
    chats::push(context, new ChannelPreviewPage(card.username));
}

}  // namespace channel_list

}  // namespace fenk::ui::channel_ui
