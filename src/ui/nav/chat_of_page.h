#pragma once
// The conversation a chat page shows, for moving it between the layouts.
#include <QWidget>

#include <optional>

#include "imsdk/im_types.h"

namespace fenk::nav {

inline constexpr char kChatOfPage[] = "fenkChatOfPage";

// The conversation of a page made by nav::chatPage; nothing for other pages.
std::optional<imsdk::ImConversation> chatOfPage(const QWidget* page);

}  // namespace fenk::nav
