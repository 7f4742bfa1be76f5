/*
 * Writes custom messages between two users on the server's own account, and sends notices to a
 * single device. A tip is appended, raises maxSeq and is pushed as in send(), but does not pass
 * through its checks. A notice is not put in the history: it waits for the store's commit and then
 * reaches just the sockets whose session belongs to that device.
 */
#include "backend/messaging/relay.h"

#include <QDateTime>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>

namespace fenk::backend {

bool Relay::writeTip(const QString& from, const QString& to, const Json& tipData) {
    const auto* sender = accounts_.byUserID(from);
    // An unknown user or a tip to oneself is turned down before a conversation is created.
    if (!sender || !accounts_.byUserID(to) || from == to) return false;
    const QString conversationID = ImService::singleID(from, to);
    im_.conversations[conversationID].members = {from, to};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Json record = {{"clientMsgID", "tip-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                   {"sendID", from.toStdString()},
                   {"recvID", to.toStdString()},
                   {"groupID", ""},
                   {"sessionType", 1},
                   {"contentType", 110},
                   {"createTime", now},
                   {"senderNickname", sender->nickname.toStdString()},
                   {"customElem", {{"data", tipData.dump()}, {"description", ""}, {"extension", ""}}}};
    const Json stored = history_.append(conversationID, std::move(record));
    ImService::Conversation& c = im_.conversations[conversationID];
    // Unlike send(), this moves no read mark, not even that of the user named as sender.
    c.maxSeq = stored["seq"].get<qint64>();
    im_.touch(conversationID);
    const Json push = {{"type", "msg"}, {"message", stored}};
    // The named sender gets the push too, since no client of theirs wrote the tip.
    pushTo(from, push);
    pushTo(to, push);
    return true;
}

bool Relay::online(const QString& userID) const {
    return std::find(users_.cbegin(), users_.cend(), userID) != users_.cend();
}

void Relay::pushNoticeToDevice(const QString& userID, const QString& deviceID, const Json& notice) {
    if (deviceID.isEmpty()) return;
    const QString text = QString::fromStdString(Json{{"type", "business"}, {"notice", notice.dump()}}.dump());
    // The values are captured by copy because the callback may run after this call's arguments are
    // gone.
    store_.afterCommit([this, userID, deviceID, text] {
        for (auto it = users_.constBegin(); it != users_.constEnd(); ++it) {
            if (it.value() != userID) continue;
            // Goes from socket to token to session to find the device. A user can have several
            // sockets open, and those without a session are skipped.
            const auto session = accounts_.sessions().byImToken(tokens_.value(it.key()));
            if (session && session->deviceID == deviceID) it.key()->sendTextMessage(text);
        }
    });
}

}  // namespace fenk::backend
