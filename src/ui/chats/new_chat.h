#pragma once
// The new-chat menu (add a friend, scan, new group, new channel, join by
// link, public groups) and opening the add-friend page.
#include "ui/kit/menu.h"

#include <qcoro/qcorotask.h>

#include <vector>

class QWidget;

namespace fenk::ui::chats::new_chat {

// The menu's rows; the channel row only with channels turned on.
std::vector<MenuItem> menuItems(bool channelsEnabled);
// Shows the menu as a sheet and runs the chosen row.
QCoro::Task<> showNewChatMenu(QWidget* context);
void openAddFriend(QWidget* context);
// Runs one row of the menu.
QCoro::Task<> runMenuRow(QWidget* context, QString row);

}  // namespace fenk::ui::chats::new_chat
