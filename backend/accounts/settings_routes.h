#pragma once
// The user's own settings under "/biz":
//   GET  /biz/me/prefs    -> the user's preference object
//   PUT  /biz/me/prefs    {key: value}  merged into it (a null removes the
//        key); the privacy keys are checked: "friendsOnlyDM", "hidePresence",
//        "groupInviteApproval", "hideForwardName", "hidePreview" booleans,
//        "voiceFrom" one of "all", "friends", "none", "messageMenu" an object
//   GET  /biz/me/nudge    -> {"mode", "text", "defaultText"}
//   PUT  /biz/me/nudge    {"mode": "all"|"friends"|"off", "text": at most 200}
//   GET/PUT /biz/moments/feed/settings {"personalized": bool}, true by default
// Others feel these settings in the relay (one-to-one messages, voice, group
// invitations: see group_join_routes) and in "/biz/presence", "/biz/users/forward-name", "/biz/nudge".
namespace fenk::backend {

class LocalServer;

namespace settings_routes {

constexpr int kMaxPrefsBytes = 64 * 1024;
constexpr int kMaxPrefsKeys = 200;  // keys one user's preferences hold at most
constexpr int kMaxNudgeText = 200;  // characters (UTF-16 units)
// The nudge text shown when the user has set none.
constexpr const char* kDefaultNudgeText = "nudged you";

void install(LocalServer& server);

}  // namespace settings_routes
}  // namespace fenk::backend
