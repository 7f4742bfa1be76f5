#pragma once
// The "/biz" operations of the chat list, the contacts and the add-friend
// page: finding users by e-mail, phone or user name (the look-up also needs
// the caller's own chat token), the account's chat folders, and the read
// counts of the caller's latest messages in groups they belong to.
namespace fenk::backend {

class LocalServer;

// Limits the routes hold requests to.
namespace chats_limits {
constexpr int kMaxFolders = 10;
constexpr int kMaxFolderName = 12;
constexpr int kMaxFolderChats = 2000;
constexpr int kMaxReadItems = 50;
constexpr long long kMaxBodyBytes = 256 * 1024;
constexpr int kMaxDepth = 8;
}  // namespace chats_limits

void installChatsRoutes(LocalServer& server);

}  // namespace fenk::backend
