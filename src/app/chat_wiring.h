#pragma once
// The chat screen as the rest of the application opens it.
namespace fenk {
class Im;
}

namespace fenk::app {

class AppShell;

// Makes the navigation build chat screens over im and the outgoing queue,
// and lets a clicked notification open its chat.
void installChatScreen(Im& im, AppShell& shell);

}  // namespace fenk::app
