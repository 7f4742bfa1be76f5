#pragma once
// What the relay keeps of every conversation: the messages in server order
// (a message's seq is its place, from 1), found again by clientMsgID so a
// message sent twice (a resend after a lost link) is stored once. Kept inside
// the program's data under "history" so it is saved with the rest.
#include "util/json.h"

#include <QHash>
#include <QString>
#include <optional>

namespace fenk::backend {

class RelayHistory {
public:
    // Binds to data["history"]; builds it from the seed's conversations when
    // absent (every seeded text becomes a message).
    void load(Json& data);

    // Appends a message (seq, serverMsgID and sendTime are given here) and
    // returns the stored record.
    const Json& append(const QString& conversationID, Json message);
    // The stored record of a clientMsgID, with its conversation.
    std::optional<std::pair<QString, Json*>> find(const std::string& clientMsgID);

    qint64 maxSeq(const QString& conversationID) const;
    // Messages of a conversation with seq > after, at most limit of them.
    Json after(const QString& conversationID, qint64 after, qsizetype limit) const;
    Json* at(const QString& conversationID, qint64 seq);
    QStringList conversationIDs() const;

private:
    // data["history"]: {id: [message]}, looked up on each use: a key added
    // to the data later moves every top-level value, so no pointer into it
    // is kept.
    Json& history() const;
    Json* data_ = nullptr;
    QHash<std::string, std::pair<QString, qint64>> byClientID_;  // -> (conversation, seq)
};

}  // namespace fenk::backend
