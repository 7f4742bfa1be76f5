/*
 * Turns a chat message into a call record, and the record into translated text. callRecordSummary
 * runs the whole path: content type, custom data, JSON, result, then the wording for my side. A
 * message that fails one of the checks gives nullopt.
 */
#include "calls/call_record.h"

#include "util/json_read.h"
#include "services/i18n.h"
#include "util/json_safe.h"

#include <cmath>

namespace fenk::calls::call_record {
namespace {

// The results become part of translation keys in callRecordText, so a new one needs its "Me" and
// "Other" texts as well.
const QStringList& results() {
    static const QStringList r = {"done", "missed", "canceled", "declined", "busy", "offline", "failed"};
    return r;
}

}  // namespace

std::optional<CallRecord> parseCallRecordData(const std::optional<std::string>& data) {
    // A cheap text search spares other custom messages the decoding. The type check below still
    // decides, as the words may stand anywhere in the data.
    if (!data || data->find("fenk.call") == std::string::npos) return std::nullopt;
    const auto object = kinds::decodeObject(*data);
    if (!object || kinds::str(*object, "type") != QLatin1String("fenk.call")) return std::nullopt;
    CallRecord r;
    r.result = kinds::str(*object, "result");
    if (!results().contains(r.result)) return std::nullopt;
    const double secs = jsafe::number(*object, "secs");
    // A missing, negative or non-finite value leaves 0, and 65.9 becomes 65. The cap keeps the
    // conversion to qint64 in range.
    if (std::isfinite(secs) && secs > 0) r.secs = qint64(std::min(std::floor(secs), 9.0e15));
    r.kind = kinds::str(*object, "kind") == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice");
    return r;
}

std::optional<CallRecord> callRecordOf(const Json& message) {
    if (kinds::contentType(message) != 110) return std::nullopt;
    return parseCallRecordData(kinds::customData(message));
}

QString callRecordText(const CallRecord& record, bool mine) {
    if (record.result == QLatin1String("done"))
        return i18n::t("call.record.done", {{"time", callDuration(record.secs)}});
    if (record.result == QLatin1String("failed")) return i18n::t("call.record.failed");
    // A declined call gives call.record.declinedMe for its sender and call.record.declinedOther
    // for the other side.
    return i18n::t(QStringLiteral("call.record.") + record.result + (mine ? QStringLiteral("Me") : QStringLiteral("Other")));
}

std::optional<QString> callRecordSummary(const Json& message, const std::optional<QString>& me) {
    const auto record = callRecordOf(message);
    if (!record) return std::nullopt;
    // Without a known user the record counts as the other side's.
    const bool mine = me && kinds::sendID(message) == *me;
    return i18n::t(QStringLiteral("call.summary.") + record->kind) + QLatin1Char(' ') + callRecordText(*record, mine);
}

// 65 gives 1:05; 3725 gives h 1, m 2 and ss 05, so 1:02:05.
QString callDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    const QString ss = QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    const qint64 h = s / 3600, m = (s % 3600) / 60;
    if (h == 0) return QString::number(m) + QLatin1Char(':') + ss;
    return QString::number(h) + QLatin1Char(':') + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) +
           QLatin1Char(':') + ss;
}

// "declined" is left out because the callee saw that call and refused it; "done" and "failed"
// don't count either.
bool callMissedForMe(const CallRecord& record, bool mine) {
    if (mine) return false;
    static const QStringList missed = {"missed", "canceled", "busy", "offline"};
    return missed.contains(record.result);
}

}  // namespace fenk::calls::call_record
