#pragma once
// Bots: any user may own some. A bot is an IM account of its own (so it can be
// chatted with and put into groups) plus the owner's settings kept in
// data["bots"]. Its access token is shown once and kept only as a SHA-256 hex.
//   GET    /biz/bots/square?q=         -> {"bots": [listed bots], "father"?, "docs"}
//   GET    /biz/bots/mine              -> {"bots": [{...profile, "square"}]}  the caller's
//   POST   /biz/bots/mine {name, username}  -> {"bot": settings, "token"}
//   GET    /biz/bots/mine/{id}         -> settings      (owner only, else 404)
//   PUT    /biz/bots/mine/{id} {changed keys} -> settings
//   DELETE /biz/bots/mine/{id}         -> {}
//   POST   /biz/bots/mine/{id}/token   -> {"token"}  the old token stops working
//   GET    /biz/bots/peer?id=          -> {"bot": true, "profile"} or {"bot": false}
//   POST   /biz/bots/add-to-chat {bot: user name, groupID, start?}  a member of the
//          group adds a bot that allows groups (the group's invite rights apply)
//   POST   /biz/channels/{id}/bots {username}  the channel's owner adds a bot
#include "util/json.h"

namespace fenk::backend {

class LocalServer;

namespace bot_routes {

constexpr int kMaxBotName = 64;
constexpr int kMaxAbout = 120;
constexpr int kMaxDescription = 512;
constexpr int kMaxCommands = 100;
constexpr int kMaxCommandDescription = 256;
constexpr int kMaxFace = 2048;
constexpr int kMaxStart = 64;
constexpr int kMaxBotsPerOwner = 20;

void install(LocalServer& server);

// Whether token is the bot's current one.
bool tokenMatches(LocalServer& server, const QString& botID, const QString& token);
// A user-made bot's stored entry (id, owner, username, switches...), if any.
const Json* findBot(LocalServer& server, const QString& botID);
// Its profile as "/bots/peer" answers it.
Json botProfile(const Json& bot);

}  // namespace bot_routes
}  // namespace fenk::backend
