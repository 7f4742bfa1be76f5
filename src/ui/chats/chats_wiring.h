#pragma once
// Start-up wiring of what the chats screens need from the services: the
// folders store's account and back-end calls.
namespace fenk {
class Im;
}

namespace fenk::ui::chats {

// Binds Folders::I() to im (its signed-in user and its back-end client).
void wireChats(Im& im);

}  // namespace fenk::ui::chats
