#pragma once
// Following feed authors on the fenk-backend program (data kind "noteFollows",
// one record per follower: {"users": [ids, oldest first]}):
//   GET    /biz/moments/notes/following       {"users": [ids, newest first], "profiles": {id: {nickname, face}}}
//   GET    /biz/moments/notes/follow/{id}     {"following": bool}
//   POST   /biz/moments/notes/follow/{id}     follows (not oneself, a known user, no block either way)
//   DELETE /biz/moments/notes/follow/{id}     unfollows (answers false whether or not it was followed)
// Installed after the moments routes, whose empty answers these replace.
namespace fenk::backend {
class LocalServer;
namespace follow_routes {
// At most this many followed authors per user.
inline constexpr int kMaxFollows = 2000;
void install(LocalServer& server);
}  // namespace follow_routes
}  // namespace fenk::backend
