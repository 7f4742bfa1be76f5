#pragma once
// Text measured once and reused: shaping text is most of a row's layout (and
// Qt decodes colour emoji again for every shaping), while the list lays rows
// out again on every rebuild and on every width change. Results are kept per
// text (and width) in bounded caches; painting and hit testing read the same
// shared layout.
#include "ui/chat/rows/row_rules.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <memory>

class QFont;

namespace fenk::ui::chat::rows {

// The advance of a one-line text in a row font (rowFont(px, weight)).
int rowTextAdvance(qreal px, int weight, const QString& text);

// A paragraph wrapped at a width, links underlined. A paragraph of one line
// is the same at every width it fits, so it is shared by all of them.
struct WrappedParagraph {
    QList<LinkSpan> spans;
    QTextLayout layout;
    qreal widest = 0, last = 0;  // natural widths: the widest and the last line
    qreal height = 0, step = 0;  // of all lines; of one line
    // Its size in a box of maxWidth with the tail box (the meta line's room)
    // after the last line, or on a line of its own when it does not fit there.
    QSize sizeWithTail(int maxWidth, int tailGap) const;
};
std::shared_ptr<const WrappedParagraph> wrappedParagraph(const QString& text, qreal px, int maxWidth);
// What the cache of wrapped paragraphs keeps at most, in its cost units (a
// paragraph's length and 64), and what it keeps now.
constexpr int kRowParagraphBudget = 100'000;
int rowParagraphsKept();

// The box of a centred, word-wrapped text in a row font within room pixels.
QRect centredWrappedBox(qreal px, const QString& text, int room);

// clippedHeight, kept per (font, text, width, lines).
int cachedClippedHeight(const QFont& font, const QString& text, int width, int maxLines);

// What paragraphs were shaped since the last reset: their count and the
// longest one in UTF-16 units (benchmarks and tests watch that no row shapes
// more than a piece of a long text).
struct ParagraphShaping {
    qint64 paragraphs = 0, units = 0;
    int longest = 0;
};
ParagraphShaping paragraphShaping();
void resetParagraphShaping();

// Drops every kept measure (fonts or the screen's scale changed; benchmarks).
void clearRowTextMeasures();

}  // namespace fenk::ui::chat::rows
