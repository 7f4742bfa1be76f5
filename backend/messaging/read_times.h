#pragma once
// When each member read how far in a conversation (data "readTimes":
// conversation id -> user id -> [[seq, ms], ...], oldest first): the readers
// sheet shows the time a member first read a message.
#include "util/json.h"

#include <QString>

namespace fenk::backend::read_times {

constexpr int kMarksPerReader = 200;  // older marks give way

// The user has now read up to seq (it was below before), at ms.
void note(Json& readTimes, const QString& conversationID, const QString& userID, qint64 seq, qint64 ms);
// When the user first read seq; 0 when unknown.
qint64 at(const Json& readTimes, const QString& conversationID, const QString& userID, qint64 seq);

}  // namespace fenk::backend::read_times
