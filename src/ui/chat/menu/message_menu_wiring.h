#pragma once

namespace fenk::ui::chat::menu {

// Connects the menu's reaction, readers and media-copy entries to the chat's
// reactions, the readers sheet and the clipboard; safe to call more than once.
void installMessageMenuHooks();

}  // namespace fenk::ui::chat::menu
