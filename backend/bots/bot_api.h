#pragma once
// The interface a bot's owner runs a bot made on the bots page with. Every
// call carries the bot's token, shown once when the bot was made or its
// token renewed, as "Authorization: Bearer <token>"; a wrong or renewed-away
// token is a 401, a disabled bot a 403.
//   GET  /bot/me                          -> the bot's profile
//   GET  /bot/updates?offset=&limit=&timeout=
//        -> {"updates": [{"updateID", "conversationID", "message"} or
//                        {"updateID", "conversationID", "callback": {"id", "from", "clientMsgID", "data"}}]}
//        the updates from offset on (those below it are dropped as handled);
//        with timeout (seconds, at most 30) and nothing new, waits for one.
//   POST /bot/send {"conversationID", "text", "entities"?, "keyboard"?, "replyTo"?}
//        -> {"clientMsgID", "seq"}; only into a chat that holds the bot: a
//        user's chat once the user wrote to it, or a group it was added to.
// A bot hears every message of a user's chat with it; in a group only
// commands ("/…") and mentions ("@username") unless its owner turned its
// privacy off. Messages of bots reach no bot.
#include <QString>

namespace fenk::backend {

class LocalServer;

namespace bot_api {

constexpr int kMaxText = 4096;
constexpr int kMaxEntities = 100;
constexpr int kMaxKeyboardRows = 10;
constexpr int kMaxRowButtons = 8;
constexpr int kMaxButtonText = 64;
constexpr int kMaxButtonData = 64;
constexpr int kMaxButtonUrl = 2048;

void install(LocalServer& server);

// Hands a press on a button under a message of a user-made bot to the bot;
// false when botID is no such bot.
bool queueCallback(LocalServer& server, const QString& botID, const QString& from,
                   const QString& conversationID, const QString& clientMsgID, const QString& data);

}  // namespace bot_api
}  // namespace fenk::backend
