#pragma once
// Helpers of live editing: deltas on the wire, ranges moved through changes,
// the reconnect back-off, and the editor's client id.
#include "notes/delta/delta.h"
#include "notes/live/live_events.h"

#include <optional>

namespace fenk::notes::collab {

// A delta from the wire: a JSON string holding it, an object with an "ops"
// list, or the bare list; entries that are not objects are dropped. Anything
// else, or a list the document reader refuses, gives an empty delta.
Delta deltaFromWire(const Json& value);
// {"ops": [...]}
Json deltaToWire(const Delta& delta);

// A range moved through a change: null when the change deleted all of a
// range that had a length; a caret is never dropped. Text typed right at the
// range's start moves it forward, text typed at its end joins it.
std::optional<NoteSel> shiftRange(const Delta& change, qint64 index, qint64 length);

// Milliseconds before reconnect number attempt (0-based): 1, 2, 5, then 10 s.
qint64 reconnectDelay(int attempt);

}  // namespace fenk::notes::collab

namespace fenk::notes {
// 16 bytes from the secure random source as 32 lowercase hex digits.
QString newEditorCid();
}  // namespace fenk::notes
