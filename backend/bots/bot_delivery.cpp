/*
 * Turns a bot's payload into a chat message and sends it through the relay in the bot's name.
 * deliver works out the receiver from the conversation id, botMessage builds the message around
 * it, and the relay's answer goes back with the message's id added.
 */
#include "backend/bots/bot_delivery.h"

#include "backend/program/local_server.h"

#include <QDateTime>
#include <QUuid>

namespace fenk::backend::bot_delivery {

Json botMessage(const QString& botID, const QString& conversationID, const QString& peerOrGroup,
                const Json& payload) {
    const bool group = conversationID.startsWith(QLatin1String("sg_"));
    Json m = {{"clientMsgID", "bot-" + QUuid::createUuid().toString(QUuid::Id128).toStdString()},
              {"sendID", botID.toStdString()},
              {"sessionType", group ? 3 : 1},
              {"contentType", 110},
              {"customElem", {{"data", payload.dump()}, {"description", ""}, {"extension", ""}}},
              {"createTime", QDateTime::currentMSecsSinceEpoch()}};
    // A group message names its group and a one-to-one message its receiver; the message never
    // carries both.
    m[group ? "groupID" : "recvID"] = peerOrGroup.toStdString();
    return m;
}

Json deliver(LocalServer& server, const QString& botID, const QString& conversationID, const Json& payload) {
    QString peerOrGroup;
    if (conversationID.startsWith(QLatin1String("sg_"))) {
        // "sg_42" gives the group id "42".
        peerOrGroup = conversationID.mid(3);
    } else {
        // In a one-to-one chat the receiver is the member who is not the bot.
        for (const QString& member : server.im.conversations.value(conversationID).members)
            if (member != botID) peerOrGroup = member;
    }
    const Json message = botMessage(botID, conversationID, peerOrGroup, payload);
    Json answer = server.relay.sendAs(botID, message);
    answer["clientMsgID"] = message["clientMsgID"];
    return answer;
}

}  // namespace fenk::backend::bot_delivery
