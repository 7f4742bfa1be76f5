#pragma once
// The Us space in the running app: its tab and header button, the lock's
// tab and lifecycle events, the chat list's Us filtering, move and search
// entry, the pickers' and the notifier's private-chat tests, the Us
// settings page and the chat screen's pair pieces.
namespace fenk {
class Notifier;
}
namespace fenk::app {
class AppShell;
}
namespace fenk::ui::us {
class UsSpace;
}

namespace fenk::app {

// space: the process's (UsSpace::I()) in the app; tests hand in their own.
// Call after wireSocialStores: the Us entries here replace its plain ones.
void wireUsSpace(ui::us::UsSpace& space, Notifier& notifier);
// A clicked notice of a chat behind the closed lock opens the lock's way in
// (the Us tab's PIN view; nothing in hidden mode), never the chat.
void wireUsShell(ui::us::UsSpace& space, AppShell& shell);
// The chat screen's pair pieces over the space's stores: the couple tip's
// answers, the header's heart, streak badge and together line, the pair page.
// Part of wireUsSpace.
void wireChatCouple(ui::us::UsSpace& space);
// Closes every page showing the Us space's chats or pairs, in the wide
// layout's pane and pushed over any window, while the lock is closed.
void closeUsPages(ui::us::UsSpace& space);

}  // namespace fenk::app
