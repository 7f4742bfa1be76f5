#pragma once
// Replies of the message endpoints: read counts, reader lists, latest reads.
#include "util/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <utility>
#include <vector>

namespace fenk::api {

// How many members read each of my messages in a group chat.
struct ReadCounts {
    qint64 total = 0;
    QMap<QString, qint64> counts;  // seq (as text) -> readers; non-numeric entries skipped
    // A "total" present but not a number throws BadReply.
    static ReadCounts fromJson(const Json& j);
};

struct Reader {
    QString userID, nickname, faceURL;
    bool operator==(const Reader&) const = default;
};

// Who read one group message.
struct Readers {
    QList<Reader> read, unread;
    QMap<QString, qint64> readAt;  // user id -> ms since the epoch, only values > 0
    static Readers fromJson(const Json& j);
};

// Read state of the latest message of one group chat.
struct GroupRead {
    qint64 seq = 0, read = 0, total = 0;
    static GroupRead fromJson(const Json& j);
};

// Conversation id -> read state, in the reply's order.
using LatestReads = std::vector<std::pair<QString, GroupRead>>;
LatestReads latestReadsFrom(const Json& reply);

}  // namespace fenk::api
