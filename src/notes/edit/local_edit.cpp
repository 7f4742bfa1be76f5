#include "notes/edit/local_edit.h"

#include "notes/delta/delta_algebra.h"

namespace fenk::notes {

void recordLocalEdit(Delta& doc, NoteHistory& history, const Delta& change, qint64 nowMs) {
    // Only the operations around the change are rebuilt: typing costs the
    // same in a long note as in a short one.
    if (auto inverse = applyLocally(doc, change)) {
        history.recordInverse(change, std::move(*inverse), nowMs);
        return;
    }
    const Delta before = doc;
    doc = compose(doc, change);
    history.record(change, before, nowMs);
}

}  // namespace fenk::notes
