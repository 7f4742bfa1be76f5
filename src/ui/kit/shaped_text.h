#pragma once
// One-line texts shaped once and kept, for lists that paint the same labels
// every frame. Qt shapes a text again for every drawText and every measure,
// and each shaping of a colour emoji decodes its picture from the font (the
// pictures are too large for FreeType's glyph cache), so an emoji label cost
// a PNG decode per frame. Emoji are shaped apart from the text around them
// and kept per sequence and font, so labels that differ only in a number
// ("👁 123", "👍 4") share one shaping of their emoji; drawing a shaped emoji
// then comes from Qt's glyph cache. Texts with right-to-left characters are
// shaped whole, so their order stays Qt's. Painting matches drawText's
// placement to the pixel.
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace fenk::ui {

// The text's advance, as QFontMetricsF::horizontalAdvance.
qreal shapedAdvance(const QFont& font, const QString& text);
// QFontMetrics::horizontalAdvance: the advance rounded.
int shapedWidth(const QFont& font, const QString& text);
// The text as it fits in width pixels, cut with "…" (QFontMetrics::elidedText).
QString shapedElided(const QFont& font, const QString& text, int width);
// As QPainter::drawText(box, flags, text) for one line, with the painter's pen.
void drawShapedText(QPainter& p, const QRectF& box, int flags, const QFont& font, const QString& text);
// Drops every kept shaping (fonts or the screen's scale changed).
void clearShapedText();

}  // namespace fenk::ui
