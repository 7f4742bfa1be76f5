#pragma once
// The call records the back end writes into a chat after a one-to-one call:
// a custom message whose data is {"type": "fenk.call", "result", "secs",
// "kind"}. The app never writes them; it reads, summarises and draws them.
#include "util/json.h"

#include <QString>

#include <optional>

namespace fenk::calls {

struct CallRecord {
    QString kind = QStringLiteral("voice");  // "video" or "voice"
    QString result{};                        // done, missed, canceled, declined, busy, offline, failed
    qint64 secs = 0;
};

namespace call_record {

std::optional<CallRecord> parseCallRecordData(const std::optional<std::string>& data);
// Only for content type 110.
std::optional<CallRecord> callRecordOf(const Json& message);
QString callRecordText(const CallRecord& record, bool mine);
// "call.summary.<kind>" and the record text; none when the message is no record.
std::optional<QString> callRecordSummary(const Json& message, const std::optional<QString>& me);
// m:ss, from one hour on h:mm:ss; negative counts as 0.
QString callDuration(qint64 seconds);
// A call that reached me and that I did not take.
bool callMissedForMe(const CallRecord& record, bool mine);

}  // namespace call_record
}  // namespace fenk::calls
