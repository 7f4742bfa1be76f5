#pragma once
// The message-menu settings page's own rules: the label and icon of each of
// the fifteen actions, which are destructive, and a drag over the flat list
// "#main", main ids, "#more", more ids.
#include "ui/chat/menu/menu_layout.h"

#include <optional>

namespace fenk::ui::settings {

QString menuItemLabel(const QString& id);
QString menuItemIcon(const QString& id);  // a short text glyph, as the message menu draws it
bool menuItemDanger(const QString& id);

// The flat row list the page shows and drags over.
QStringList flatMenuRows(const chat::menu::MenuLayout& layout);
// The layout after dragging the row at oldIndex to newIndex; the layout
// unchanged for a header; nothing when the move would put a seventh id in main.
std::optional<chat::menu::MenuLayout> reorderMenu(const chat::menu::MenuLayout& layout, int oldIndex,
                                                  int newIndex);

}  // namespace fenk::ui::settings
