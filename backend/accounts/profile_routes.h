#pragma once
// What a user's profile page asks besides the IM server:
//   POST /biz/users/usernames {userIDs}  -> {"usernames": {userID: name}}  (known names only)
//   GET  /biz/uids?ids=a,b               -> {"uids": {userID: number}, "pretty": {userID: bool}}
//   GET  /biz/nudge/status?to=           -> {"ok", "reason", "wait" (seconds)}
//   POST /biz/nudge {to}                 -> {}  429 while the wait runs, 403 when refused
// A user nudges another at most once a minute, never themself.
namespace fenk::backend {

class LocalServer;

namespace profile_routes {

constexpr int kMaxLookupIDs = 500;
constexpr qint64 kNudgeGapSeconds = 60;
constexpr qint64 kFirstUid = 100000;

void install(LocalServer& server);

}  // namespace profile_routes
}  // namespace fenk::backend
