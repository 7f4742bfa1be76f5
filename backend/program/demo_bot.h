#pragma once
// The program's own demo bot, "Echo Bot": a friend of every account that
// answers "/start", "/help", "/markup" and "/keyboard" with formatted text and
// an inline keyboard, echoes any other text as a reply, and answers its
// keyboard's buttons:
//   GET  /biz/bots/peer?id=<userID>  -> {"bot": true, "profile"} | {"bot": false}
//   POST /biz/bots/callback {"conversationID", "clientMsgID", "data"}
//        -> {"text", "showAlert", "url"}; only a member of the conversation,
//        only for a message the bot sent there (403 / 404 otherwise).
#include <QString>

namespace fenk::backend {

class LocalServer;

namespace demo_bot {

inline const QString kUserID = QStringLiteral("u1900");

// Adds the bot's account and its friendships with every account; before loadData().
void addTo(LocalServer& server);
// The peer and callback routes and the bot's answers through the relay.
void install(LocalServer& server);

}  // namespace demo_bot
}  // namespace fenk::backend
