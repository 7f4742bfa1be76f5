#pragma once
// Reading a note's body and the values derived from it: its plain text, its
// thumbnail and the rows of a table embed. Documents hold inserts only and end
// with a line break; embeds are "image" (a URL), "divider" (true) and "table"
// ({"rows": [[cell, ...], ...]}).
#include "notes/delta/delta.h"

#include <QList>
#include <QStringList>

namespace fenk::notes {

// A stored body: JSON text holding {"ops": [...]} or a bare list (or the
// decoded value itself). Entries that are not objects are dropped; text that
// does not parse, yields no operation, or is not a document reads as one
// empty line.
Delta documentFromStored(const Json& stored);
Delta documentFromStoredText(const QString& text);
// The JSON text a body is stored as: {"ops": [...]}.
QString documentToStoredText(const Delta& doc);

// Text inserts as they are, a table's rows (non-empty cells joined by a
// space, then a line break), nothing for other embeds; trimmed.
QString documentPlainText(const Delta& doc);
// The first "image" embed's non-empty URL; "" when there is none.
QString documentFirstImage(const Delta& doc);
// A table embed's rows: rows that are not lists dropped, cells as text (null
// as ""), shorter rows filled up; no rows reads as one row of one empty cell.
QList<QStringList> tableRows(const Json& data);

// Inserts only, and the last one is text ending with a line break.
bool endsWithLineBreak(const Delta& doc);

}  // namespace fenk::notes
