#pragma once
// ISO-8601 times as the back end writes them.
#include "util/json.h"

#include <QDateTime>
#include <optional>

namespace fenk::api {

// A text member parsed as ISO-8601 and turned into local time; nullopt when
// the value is not a text or does not parse.
std::optional<QDateTime> localTimeOf(const Json& value);
// UTC with milliseconds and a trailing "Z": 2025-01-02T03:04:05.000Z.
QString utcIsoText(const QDateTime& time);

}  // namespace fenk::api
