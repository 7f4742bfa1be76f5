/*
 * Converts deltas to and from their wire form, moves ranges through changes and sets the wait
 * between reconnects. Unreadable input gives an empty delta, not an error.
 */
#include "notes/live/collab.h"

#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "util/json_bounded.h"
#include "util/json_safe.h"

#include <array>

namespace fenk::notes::collab {

Delta deltaFromWire(const Json& value) {
    if (value.is_string()) {
        const Json decoded = parseJsonOrDiscarded(value.get_ref<const std::string&>());
        // Text holding another JSON string is refused, which limits the recursion to one step.
        if (decoded.is_discarded() || decoded.is_string()) return {};
        return deltaFromWire(decoded);
    }
    const Json* list = nullptr;
    if (value.is_array()) list = &value;
    else if (value.is_object() && jsafe::member(value, "ops").is_array()) list = &jsafe::member(value, "ops");
    if (!list) return {};
    Json objects = Json::array();
    for (const Json& entry : *list)
        if (entry.is_object()) objects.push_back(entry);
    // Whatever reaches the view holds its line breaks as the view counts them.
    return normalizedLineBreaks(deltaFromJson(objects).value_or(Delta()));
}

Json deltaToWire(const Delta& delta) { return Json{{"ops", deltaToJson(delta)}}; }

std::optional<NoteSel> shiftRange(const Delta& change, qint64 index, qint64 length) {
    const qint64 start = transformPosition(change, index, true);
    const qint64 end = transformPosition(change, index + length, true);
    // For the range 3 to 7, deleting 4 and 5 leaves 3 to 5, so length 2. Deleting all of it puts
    // both ends at 3, and the range is gone.
    if (length > 0 && start >= end) return std::nullopt;
    return NoteSel{start, end > start ? end - start : 0};
}

qint64 reconnectDelay(int attempt) {
    static constexpr std::array<qint64, 3> kFirst = {1'000, 2'000, 5'000};
    // Attempts outside the table, negative ones included, wait 10 s.
    if (attempt >= 0 && attempt < int(kFirst.size())) return kFirst[size_t(attempt)];
    return 10'000;
}

}  // namespace fenk::notes::collab
