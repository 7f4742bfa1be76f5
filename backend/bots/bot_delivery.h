#pragma once
// How a bot's message reaches a chat: a custom message (type 110) whose data
// is the bot payload, sent as the bot through the relay so members' links get
// it pushed and it is kept in history like any other message. Used by the
// demo bot and by bots that users run through the bot interface.
#include <QString>
#include <nlohmann/json.hpp>

namespace fenk::backend {

class LocalServer;

namespace bot_delivery {

// The message the bot sends into the conversation ("si_…" or "sg_…"); the
// conversation must hold the bot.
nlohmann::ordered_json botMessage(const QString& botID, const QString& conversationID,
                                  const QString& peerOrGroup, const nlohmann::ordered_json& payload);

// Sends the payload as the bot into the conversation; the relay's answer
// (errCode 0 when sent, with "data": {"seq", "serverMsgID", "sendTime"}) and
// the stored clientMsgID as "clientMsgID".
nlohmann::ordered_json deliver(LocalServer& server, const QString& botID, const QString& conversationID,
                               const nlohmann::ordered_json& payload);

}  // namespace bot_delivery
}  // namespace fenk::backend
