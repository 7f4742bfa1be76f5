#pragma once
// The Us space in the running app: its tab and header button, the lock's
// tab and lifecycle events, the chat list's Us filtering, move and search
// entry, the pickers' and the notifier's private-chat tests, and the Us
// settings page.
namespace fenk {
class Notifier;
}
namespace fenk::ui::us {
class UsSpace;
}

namespace fenk::app {

// space: the process's (UsSpace::I()) in the app; tests hand in their own.
// Call after wireSocialStores: the Us entries here replace its plain ones.
void wireUsSpace(ui::us::UsSpace& space, Notifier& notifier);

}  // namespace fenk::app
