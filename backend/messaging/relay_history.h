#pragma once
// What the relay keeps of every conversation: the messages in server order
// (a message's seq is its place, from 1), in the store's "messages" table
// keyed by (conversation, seq) and found again by clientMsgID through an
// index, so a message sent twice (a resend after a lost link) is stored once.
// Only each conversation's highest seq is held in memory.
#include "backend/store/store.h"
#include "util/json.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace fenk::backend {

class RelayHistory {
public:
    explicit RelayHistory(Store& store) : store_(store) {}

    // The seed's conversations as messages, on a first start only.
    void seed(const Json& conversations);
    // Stores an old state file's messages of one conversation as they were.
    void import(const QString& conversationID, const Json& messages);

    // Appends a message (seq, serverMsgID and sendTime are given here) and
    // returns the stored record. The seq is the next after every stored one.
    Json append(const QString& conversationID, Json message);
    // Rewrites a stored message (a revoke).
    void update(const QString& conversationID, qint64 seq, const Json& message);
    // The stored record of a clientMsgID, with its conversation.
    std::optional<std::pair<QString, Json>> find(const std::string& clientMsgID);

    qint64 maxSeq(const QString& conversationID);
    // Learns every conversation's last seq in one pass over the messages'
    // key (at load: asked one by one, 100,000 conversations took a second).
    void learnMaxSeqs();
    // Messages of a conversation with seq > after, at most limit of them.
    Json after(const QString& conversationID, qint64 after, qsizetype limit);
    std::optional<Json> at(const QString& conversationID, qint64 seq);
    // The clientMsgIDs with from < seq <= to not sent by user, in seq order:
    // the newest limit of them.
    Json sentByOthers(const QString& conversationID, qint64 from, qint64 to, const QString& user,
                      qsizetype limit);
    // Newest first, floor < seq < before (before 0: from the newest); visit
    // answers false to stop.
    void scanBack(const QString& conversationID, qint64 floor, qint64 before,
                  const std::function<bool(const Json&)>& visit);
    // Conversations with stored messages (a scan: for loading and tests).
    QStringList conversationIDs();

private:
    void insert(const QString& conversationID, qint64 seq, const Json& message);

    Store& store_;
    QHash<QString, qint64> maxSeq_;  // one number per conversation
};

}  // namespace fenk::backend
