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
// How big a table may be. Readers never go past these bounds, whatever the
// data holds (rows and cells beyond them are left out, longer cell texts
// cut), so filling short rows up cannot turn a small text into gigabytes; the
// back end refuses a table beyond them.
constexpr qsizetype kMaxTableRows = 1000;
constexpr qsizetype kMaxTableColumns = 100;
constexpr qsizetype kMaxTableCells = 20'000;  // rows times columns, after filling up
constexpr qsizetype kMaxTableCellLength = 4000;

// A table embed's rows: rows that are not lists dropped, cells as text (null
// as ""), shorter rows filled up; no rows reads as one row of one empty cell.
// Within the bounds above.
QList<QStringList> tableRows(const Json& data);
// Why a table's data is beyond the bounds above; empty when it is within them.
QString tableProblem(const Json& data);
// Why a document or a change may not be stored: an embed that is not one of
// the known forms' size (a table beyond its bounds). Empty when it may.
QString embedsProblem(const Delta& delta);
// The size of a document as stored: UTF-8 bytes of its text and the JSON
// text of its embeds.
qint64 documentBytes(const Delta& doc);

// Line breaks in the one form a document holds: "\r\n", a lone "\r" and
// the paragraph separator become "\n", and the two characters the text view
// takes for frame marks become U+FFFD, since the view would turn each into a
// line break of its own and count positions unlike the document. Every way
// text comes in (paste, chat content, the back end's input) goes through it.
QString normalizedLineBreaks(QString text);
// The same for every text insert of a document or change; a change keeps
// its base length.
Delta normalizedLineBreaks(const Delta& delta);

// Inserts only, and the last one is text ending with a line break.
bool endsWithLineBreak(const Delta& doc);

}  // namespace fenk::notes
