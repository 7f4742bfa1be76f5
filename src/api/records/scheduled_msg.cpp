/*
 * Reads scheduled messages from a reply, sorts them by time and builds the request body for a new
 * one. Times are local in the records and go out as UTC text.
 */
#include "api/records/scheduled_msg.h"

#include "api/records/iso_time.h"
#include "api/reply_reader.h"

#include <algorithm>

namespace fenk {

namespace {
// A value of another type reads as empty text instead of failing the message.
QString textIfText(const Json& j, std::string_view key) {
    const Json& v = api::member(j, key);
    return v.is_string() ? api::textOf(v) : QString();
}
}  // namespace

ScheduledMsg ScheduledMsg::fromJson(const Json& j) {
    ScheduledMsg m;
    m.id = textIfText(j, "id");
    m.ex = textIfText(j, "ex");
    const QString status = textIfText(j, "status");
    // An empty or missing status keeps the member's default, "pending".
    if (!status.isEmpty()) m.status = status;
    m.err = textIfText(j, "err");
    m.at = api::localTimeOf(api::member(j, "at"));
    m.contentType = api::integer(j, "contentType");
    m.content = api::object(j, "content");
    return m;
}

QList<ScheduledMsg> ScheduledMsg::listFrom(const Json& reply) {
    QList<ScheduledMsg> out;
    for (const Json& item : api::list(reply, "scheduled"))
        if (item.is_object()) out.append(fromJson(item));
    return scheduled_msgs::sortScheduled(std::move(out));
}

namespace scheduled_msgs {

QList<ScheduledMsg> sortScheduled(QList<ScheduledMsg> list) {
    // Stands in for a missing time in the comparison, which puts undated messages behind those
    // dated before the year 9999. The stable sort leaves messages with equal times, and the
    // undated ones, in the order they came.
    static const QDateTime farAway(QDate(9999, 1, 1), QTime(0, 0));
    std::stable_sort(list.begin(), list.end(), [](const ScheduledMsg& a, const ScheduledMsg& b) {
        return a.at.value_or(farAway) < b.at.value_or(farAway);
    });
    return list;
}

Json scheduleBody(const QString& conversationID, const QDateTime& at, const ScheduleDraft& draft) {
    return {{"conversationID", sstr(conversationID)},
            {"at", sstr(api::utcIsoText(at))},
            {"contentType", draft.contentType},
            {"content", draft.content},
            {"ex", sstr(draft.ex)}};
}

}  // namespace scheduled_msgs
}  // namespace fenk
