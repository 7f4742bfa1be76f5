#pragma once
// The private Us space under "/biz", each user's own:
//   GET    /biz/circle                     -> {"groups": [{"id", "name", "chats"}]}
//   PUT    /biz/circle  {"groups"}         -> the circle (chats of removed groups leave it)
//   POST   /biz/circle/chats {"chat", "group", "name"} -> the circle (a chat I am in;
//          a group id not there yet makes that group with the name)
//   DELETE /biz/circle/chats {"chat"}      -> the circle
//   GET    /biz/streaks                    -> {"streaks": [{"peer", "count", "expires"}]}
// The space's PIN lock is in us_lock_routes.h (installed with these).
namespace fenk::backend {

class LocalServer;

namespace circle_limits {
constexpr int kMaxGroups = 20;
constexpr int kMaxChats = 500;
constexpr int kMaxName = 40;
}  // namespace circle_limits

void installCircleRoutes(LocalServer& server);

}  // namespace fenk::backend
