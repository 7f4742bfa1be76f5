#pragma once
// The program's own demo bot, "Echo Bot": a friend of every account that
// answers "/start", "/help", "/markup" and "/keyboard" with formatted text and
// an inline keyboard, echoes any other text as a reply, and answers its
// keyboard's buttons:
//   (its "/biz/bots/peer" profile is answered by the bot routes)
//   POST /biz/bots/callback {"conversationID", "clientMsgID", "data"}
//        -> {"text", "showAlert", "url"}; only a member of the conversation,
//        only for a message the bot sent there (403 / 404 otherwise).
#include <QString>
#include <nlohmann/json.hpp>

namespace fenk::backend {

class LocalServer;

namespace demo_bot {

inline const QString kUserID = QStringLiteral("u1900");

// The bot's profile, as "/bots/peer" answers it for the bot's id.
const nlohmann::ordered_json& echoBotProfile();
// Adds the bot's account and its friendships with every account; before loadData().
void addTo(LocalServer& server);
// The peer and callback routes and the bot's answers through the relay.
void install(LocalServer& server);

}  // namespace demo_bot
}  // namespace fenk::backend
