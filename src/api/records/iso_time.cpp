/*
 * Converts between ISO-8601 texts and QDateTime, local time on reading and UTC on writing.
 */
#include "api/records/iso_time.h"

#include <QTimeZone>

namespace fenk::api {

std::optional<QDateTime> localTimeOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>());
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time.toLocalTime();
}

QString utcIsoText(const QDateTime& time) {
    // The format has no zone field, so the "Z" is appended by hand.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

}  // namespace fenk::api
