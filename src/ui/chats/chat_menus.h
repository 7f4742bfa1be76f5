#pragma once
// The conversation row's menu and the folder tab's menu, and what their
// entries do (through the IM client, Im and the folders store).
#include "im/kinds/chat_folder.h"
#include "imsdk/im_types.h"
#include "ui/kit/menu.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QWidget;

namespace fenk::ui::chats {

// Entries of a row's menu: pin, mute, read, folders, unfolder, hide.
std::vector<MenuItem> rowMenuItems(const imsdk::ImConversation& c,
                                   const std::optional<ChatFolder>& selectedFolder);
// Runs the chosen entry of a row's menu (an id of rowMenuItems).
QCoro::Task<> runRowAction(QWidget* view, QString action, imsdk::ImConversation c);
// Shows the row menu at globalPos and runs the choice; failures are toasts.
QCoro::Task<> rowMenu(QWidget* view, imsdk::ImConversation c, QPoint globalPos);

// chats: the list before folder and search filtering.
std::vector<MenuItem> tabMenuItems(const std::optional<ChatFolder>& folder,
                                   const std::vector<imsdk::ImConversation>& unreadChats);
QCoro::Task<> tabMenu(QWidget* view, std::optional<ChatFolder> folder,
                      std::vector<imsdk::ImConversation> chats, QPoint globalPos);
// Marks every chat of the list read, then refreshes the conversations.
QCoro::Task<> markAllRead(std::vector<imsdk::ImConversation> unreadChats);

}  // namespace fenk::ui::chats
