#pragma once
// A note's rich text held in a QTextDocument, position for position the same
// as its Delta: a line's end is its "\n" (the block separator) and an embed is
// one object character. Attributes ride on the formats as their JSON text
// (inline ones on the characters, line ones on the block), so every key comes
// back unchanged; the looks (bold, heading size, code font, margins) are
// derived from them and never read back.
#include "notes/delta/delta.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;
class QTextBlock;

namespace fenk::ui::notes {

using fenk::notes::Delta;

constexpr int kAttrsProperty = QTextFormat::UserProperty + 1;  // attributes' JSON text
constexpr int kEmbedProperty = QTextFormat::UserProperty + 2;  // an embed's JSON text
constexpr int kEmbedObjectType = QTextFormat::UserObject + 1;

// The attributes a format carries (null for none).
Json attrsOf(const QTextFormat& format);
// How a run with these attributes looks on a line with lineAttrs.
QTextCharFormat charFormatFor(const Json& attrs, const Json& lineAttrs);
QTextBlockFormat blockFormatFor(const Json& lineAttrs);

// Replaces the whole content with a document (inserts only, ending with "\n").
void loadDocument(QTextDocument& doc, const Delta& content);
// Positions [start, end) as inserts.
Delta readRange(const QTextDocument& doc, qint64 start, qint64 end);
Delta readDocument(const QTextDocument& doc);
// Applies a change; false (and nothing changed) when it reads past the end.
bool applyChange(QTextDocument& doc, const Delta& change);
// The smallest change turning before into after (both inserts only).
Delta diffDocuments(const Delta& before, const Delta& after);
// Redraws a block's characters after its line attributes changed.
void restyleBlock(QTextDocument& doc, const QTextBlock& block);

// Keeps each line's direction on its block format (display only, never read
// back): the document lays lines out left to right unless a line's first
// strong letter is right-to-left, which marks that line. Qt then never works
// a direction out itself, which it would do for every line after an edit as
// their positions are updated. Call once per document; every later change of
// the text re-marks the lines it touched.
void followLineDirections(QTextDocument& doc);
// The direction a line takes from its text: that of its first strong letter
// (left to right when none).
Qt::LayoutDirection lineDirection(const QTextBlock& block);

}  // namespace fenk::ui::notes
