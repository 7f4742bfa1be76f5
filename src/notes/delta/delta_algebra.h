#pragma once
// The algebra of changes: compose, transform with a priority flag, moving a
// position through a change, and the inverse of a change (for undo).
#include "notes/delta/delta.h"

#include <optional>

namespace fenk::notes {

// a then b, as one change (a document composed with a change is the changed document).
Delta compose(const Delta& a, const Delta& b);

// y rewritten to apply after x. Where both insert at one position, x's insert
// goes first when priority is true, y's when false; text both delete is
// deleted once; with priority, the attributes x also sets are dropped from y.
Delta transform(const Delta& x, const Delta& y, bool priority);

// A position moved through a change. An insert exactly at the position pushes
// it forward with force; a delete around it pulls it to the deletion's start.
qint64 transformPosition(const Delta& change, qint64 index, bool force = true);

// The change that undoes change applied to the document base.
Delta invert(const Delta& change, const Delta& base);

// Applies a change to a document in place and returns its inverse. Only the
// operations around the changed range are rebuilt, so a keystroke costs the
// same in a long note as in a short one; same result as compose and invert.
// nullopt (document untouched) when the change reads past the end.
std::optional<Delta> applyLocally(Delta& doc, const Delta& change);

// The operations of a document between two positions.
Delta slice(const Delta& doc, qint64 start, qint64 end);

// The document with the change applied; nullopt when the change reads past
// the document's end.
std::optional<Delta> applyChange(const Delta& doc, const Delta& change);

// True when one of the change's retain or delete boundaries falls between
// the two halves of a surrogate pair of the document.
bool splitsSurrogatePair(const Delta& doc, const Delta& change);

}  // namespace fenk::notes
