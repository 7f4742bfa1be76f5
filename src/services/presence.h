#pragma once
// The text of another user's presence: online, last seen today / yesterday / on a date.
#include <QString>

namespace fenk::presence {

QString presenceLabel(bool online, qint64 lastSeenMs, qint64 nowMs, bool hidden = false);

// Whether a presence line is shown for the user at all (not for the notice account).
bool shownFor(const QString& userID);

}  // namespace fenk::presence
