#pragma once
// Messages the back end holds and sends at a chosen time.
#include "util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace fenk {

struct ScheduledMsg {
    QString id;
    QString ex;
    QString status = QStringLiteral("pending");
    QString err;
    std::optional<QDateTime> at;  // local time; nullopt when undated
    qint64 contentType = 0;
    Json content = Json::object();

    static ScheduledMsg fromJson(const Json& j);
    // The reply's "scheduled" objects, earliest first, undated ones last.
    static QList<ScheduledMsg> listFrom(const Json& reply);
};

// What is sent for one scheduled message.
struct ScheduleDraft {
    qint64 contentType = 0;
    Json content = Json::object();
    QString ex;
};

namespace scheduled_msgs {
QList<ScheduledMsg> sortScheduled(QList<ScheduledMsg> list);
// {"conversationID", "at" (UTC ISO-8601), "contentType", "content", "ex"}.
Json scheduleBody(const QString& conversationID, const QDateTime& at, const ScheduleDraft& draft);
}  // namespace scheduled_msgs

}  // namespace fenk
