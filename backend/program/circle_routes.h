#pragma once
// The private Us space under "/biz", each user's own:
//   GET    /biz/circle                     -> {"groups": [{"id", "name"}], "chats": [{"chat", "group", "name"}]}
//   PUT    /biz/circle  {"groups"}         -> the circle (chats of removed groups move to "main")
//   POST   /biz/circle/chats {"chat", "group", "name"} -> the circle (a chat I am in)
//   DELETE /biz/circle/chats {"chat"}      -> the circle
//   GET    /biz/circle/lock                -> {"on", "hidden", "autoLock"}
//   POST   /biz/circle/lock {"pin", "current"?}   set or change the PIN
//   DELETE /biz/circle/lock {"pin"}        turn the PIN off
//   PUT    /biz/circle/lock {"hidden"?, "autoLock"?}
//   POST   /biz/circle/lock/verify {"pin"}
//   POST   /biz/circle/lock/reset {"password", "pin"}  (the account password)
//   GET    /biz/streaks                    -> {"streaks": [{"peer", "count", "expires"}]}
// PINs are kept as salted hashes. A wrong PIN answers 403 {"left"}; after
// five in a row the lock answers 429 {"wait"} (seconds): the server's guess
// limiter counts them (route "usPin", per user, kept across restarts).
namespace fenk::backend {

class LocalServer;

namespace circle_limits {
constexpr int kMaxGroups = 20;
constexpr int kMaxChats = 500;
constexpr int kMaxName = 40;
constexpr qint64 kMaxAutoLock = 24 * 3600;
}  // namespace circle_limits

void installCircleRoutes(LocalServer& server);

}  // namespace fenk::backend
