#pragma once
// The read-state check: conversations the IM core still counts as unread
// although the server knows they were read on another device.
#include "util/json.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace fenk::unread_sync {

struct ReadSeqs {
    qint64 hasReadSeq = 0;
    qint64 maxSeq = 0;
};

// The reply's "data"."seqs" entries with integer hasReadSeq and maxSeq; empty
// unless the reply is an object with "errCode" 0.
std::map<QString, ReadSeqs> parseHasReadSeqs(const Json& body);

// The conversations (in the order of counts) with a local count above 0
// whose server entry has maxSeq >= 1 and hasReadSeq >= maxSeq.
QStringList staleUnread(const std::vector<std::pair<QString, qint64>>& counts,
                        const std::map<QString, ReadSeqs>& parsed);

}  // namespace fenk::unread_sync
