#pragma once
// One change of this user as the editor takes it: applied to the editor's
// record of the document and put on the undo history. The text view and
// benchmarks replaying recorded typing go through the same step.
#include "notes/delta/delta.h"
#include "notes/edit/note_history.h"

namespace fenk::notes {

void recordLocalEdit(Delta& doc, NoteHistory& history, const Delta& change, qint64 nowMs);

}  // namespace fenk::notes
