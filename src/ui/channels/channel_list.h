#pragma once
// One listed channel: its painted row (avatar, name, intro or subscriber
// count, "subscribed" at the end) and the one way to open it from a card.
#include "api/records/channel_records.h"
#include "ui/contacts/person_list.h"

class QWidget;

namespace fenk::ui::channel_ui {

contacts::PersonItem channelTile(const fenk::channels::ChannelCard& card);

namespace channel_list {
// Subscribed: the channel's chat; else, with a user name, its preview; else nothing.
void openChannelCard(QWidget* context, const fenk::channels::ChannelCard& card);
}  // namespace channel_list

}  // namespace fenk::ui::channel_ui
