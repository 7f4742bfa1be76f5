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

// What the chat screen borrows from areas built beside it: channel rules of
// groups, and the nudge question of the profile pages. Later areas (calls,
// notes, pairs) fill their own hooks when they are built.
void installChatHooks();

}  // namespace fenk::app
