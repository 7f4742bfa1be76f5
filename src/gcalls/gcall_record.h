#pragma once
// The record the back end writes into a group when its call ends: a custom
// message whose data is {"gcall": {"callID", "media", "secs", "count"}}. The
// app never writes one; it reads, summarises and draws it.
#include "util/json.h"

#include <QString>

#include <optional>

namespace fenk::gcalls {

struct GcallRecord {
    QString media = QStringLiteral("voice");  // "video" or "voice"
    qint64 secs = 0;
    qint64 count = 0;
};

namespace gcall_record {

// Answers are kept per data text (a chat repaints its records often).
std::optional<GcallRecord> parseGcallRecordData(const std::optional<std::string>& data);
// Only for content type 110.
std::optional<GcallRecord> gcallRecordOf(const Json& message);
QString gcallRecordText(const GcallRecord& record);
// The record's text; none when the message is no group-call record.
std::optional<QString> gcallRecordSummary(const Json& message);
// Whole minutes (at least one), in hours and minutes from one hour on.
QString gcallDuration(qint64 seconds);

}  // namespace gcall_record
}  // namespace fenk::gcalls
