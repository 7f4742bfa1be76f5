/*
 * Measures and wraps row text, keeping each result under a key made of the text and the numbers
 * that shaped it. Paragraphs live in a cost-limited cache and are handed out as shared pointers,
 * so a row's paragraph outlives its eviction. The plain measures live in hash tables that are
 * emptied whole once they reach their limit. Nothing here is locked, so calls belong on one
 * thread. Keys for row fonts hold the size but not the family or screen scale, so
 * clearRowTextMeasures must follow a change of either.
 */
#include "ui/chat/rows/text_measure.h"

#include "ui/chat/rows/row_paint.h"
#include "ui/kit/shaped_text.h"
#include "util/text/text_util.h"

#include <QCache>
#include <QFontMetrics>
#include <QHash>

#include <cmath>

namespace fenk::ui::chat::rows {
namespace {

// Line step as a multiple of the font size, rounded up: 16 px gives 22.08, so 23.
constexpr qreal kParagraphLineHeight = 1.38;
// Bounds: a paragraph costs its length and 64 units (its shaped glyphs and
// layout take some 40 bytes a unit), kRowParagraphBudget in all: some 4 MB,
// a few hundred paragraphs. Rows near the view hold their own paragraph, so
// the cache only spares shaping again when the list rebuilds or scrolls
// back, and several screens cover that; sized for thousands, it held some
// 15 MB of rows a long scroll had left behind. One-line measures are tiny.
constexpr int kRowAdvanceEntries = 20'000;
// Limits both the clipped heights and the centred boxes, each table on its own.
constexpr int kRowClippedEntries = 4'000;
constexpr int kOneLineUnits = 2'000;

// The numbers come first and the text last, so a separator inside the text cannot make two keys
// alike: "Hi" with 64, 300 and 0 is 64, 300, 0 and Hi joined by U+001F.
QString rowMeasureKey(const QString& text, qint64 a, qint64 b, qint64 c) {
    QString key;
    key.reserve(text.size() + 24);
    key.append(QString::number(a)).append(QChar(0x1f)).append(QString::number(b));
    key.append(QChar(0x1f)).append(QString::number(c)).append(QChar(0x1f)).append(text);
    return key;
}

using RowParagraphCache = QCache<QString, std::shared_ptr<const WrappedParagraph>>;
RowParagraphCache& rowParagraphCache() {
    static RowParagraphCache cache(kRowParagraphBudget);
    return cache;
}
QHash<QString, int>& rowAdvanceCache() {
    static QHash<QString, int> cache;
    return cache;
}
QHash<QString, int>& rowClippedCache() {
    static QHash<QString, int> cache;
    return cache;
}
QHash<QString, QRect>& rowCentredBoxCache() {
    static QHash<QString, QRect> cache;
    return cache;
}

ParagraphShaping& shaping() {
    static ParagraphShaping counts;
    return counts;
}

// Does the actual shaping, on a cache miss only, and counts it for paragraphShaping. The spans
// found here serve both the underlines and later lookups of links.
std::shared_ptr<WrappedParagraph> wrapRowParagraph(const QString& text, qreal px, int maxWidth) {
    ParagraphShaping& counts = shaping();
    ++counts.paragraphs;
    counts.units += text.size();
    counts.longest = std::max(counts.longest, int(text.size()));
    auto out = std::make_shared<WrappedParagraph>();
    out->spans = linkSpans(text);
    QTextLayout& layout = out->layout;
    layout.setText(text);
    layout.setFont(rowFont(px));
    QList<QTextLayout::FormatRange> formats;
    for (const LinkSpan& s : std::as_const(out->spans)) {
        QTextCharFormat f;
        f.setFontUnderline(true);
        formats.append({s.start, s.length, f});
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    out->step = std::ceil(px * kParagraphLineHeight);
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxWidth);
        // A line taller than the step, as some fallback glyphs are, gets its full height instead
        // of overlapping the next. A shorter one is centred: height 19 in a step of 23 moves down
        // by 2.
        const qreal h = std::max<qreal>(out->step, line.height());
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
        out->widest = std::max(out->widest, line.naturalTextWidth());
        // Overwritten on each turn, so it ends as the last line's width, which sizeWithTail needs.
        out->last = line.naturalTextWidth();
    }
    layout.endLayout();
    out->height = y;
    return out;
}

}  // namespace

int rowTextAdvance(qreal px, int weight, const QString& whole) {
    if (whole.isEmpty()) return 0;
    // Far wider than any row already; the rest would only cost shaping time.
    const QString text = text_util::headOf(whole, kOneLineUnits);
    auto& cache = rowAdvanceCache();
    // Sizes are keyed in quarter pixels, so 15.5 becomes 62 and stays apart from 15 and 16.
    const QString key = rowMeasureKey(text, qRound(px * 4), weight, 0);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    if (cache.size() >= kRowAdvanceEntries) cache.clear();
    const int advance = QFontMetrics(rowFont(px, weight)).horizontalAdvance(text);
    cache.insert(key, advance);
    return advance;
}

QSize WrappedParagraph::sizeWithTail(int maxWidth, int tailGap) const {
    int w = int(std::ceil(widest));
    qreal h = height;
    // With maxWidth 300, widest 280 and a tail of 60, a last line of 200 ends at 260 and the size
    // stays 280 wide. A last line of 270 would reach 330, so the tail goes below and adds three
    // quarters of a step.
    if (last + tailGap <= maxWidth) {
        w = std::max(w, int(std::ceil(last)) + tailGap);
    } else {
        h += std::max<qreal>(1, tailGap > 0 ? step * 0.75 : 1);
    }
    return QSize(std::min(w, maxWidth), int(std::ceil(h)));
}

std::shared_ptr<const WrappedParagraph> wrappedParagraph(const QString& text, qreal px, int maxWidth) {
    RowParagraphCache& cache = rowParagraphCache();
    const int font = qRound(px * 4);
    const QString oneLineKey = rowMeasureKey(text, font, -1, 0);
    // Width -1 marks the one-line entry, as no real width is negative. It serves every width it
    // fits; for a narrower one the search goes on under that width's own key.
    if (auto* hit = cache.object(oneLineKey); hit && (*hit)->widest <= maxWidth) return *hit;
    const QString key = rowMeasureKey(text, font, maxWidth, 0);
    if (auto* hit = cache.object(key)) return *hit;
    std::shared_ptr<const WrappedParagraph> made = wrapRowParagraph(text, px, maxWidth);
    // Rows hold their paragraph; the cache only keeps it for the next rebuild.
    const int cost = int(std::min<qsizetype>(text.size() + 64, kRowParagraphBudget));
    const bool oneLine = made->layout.lineCount() == 1;
    // The cache owns only this extra shared pointer; evicting it leaves made and the rows' copies
    // valid.
    cache.insert(oneLine ? oneLineKey : key, new std::shared_ptr<const WrappedParagraph>(made), cost);
    return made;
}

QRect centredWrappedBox(qreal px, const QString& text, int room) {
    auto& cache = rowCentredBoxCache();
    const QString key = rowMeasureKey(text, qRound(px * 4), room, 0);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    if (cache.size() >= kRowClippedEntries) cache.clear();
    // The 2000 is only height to lay out in. Centring applies vertically too, so a text 40 high
    // comes back with its top near 980, not 0.
    const QRect box = QFontMetrics(rowFont(px))
                          .boundingRect(QRect(0, 0, room, 2000), Qt::AlignCenter | Qt::TextWordWrap, text);
    cache.insert(key, box);
    return box;
}

int cachedClippedHeight(const QFont& font, const QString& text, int width, int maxLines) {
    auto& cache = rowClippedCache();
    // The font's own key joins the text here, since this font can be any, not just a row font.
    const QString key = rowMeasureKey(font.key() + QChar(0x1e) + text, width, maxLines, 0);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    if (cache.size() >= kRowClippedEntries) cache.clear();
    const int h = clippedHeight(font, text, width, maxLines);
    cache.insert(key, h);
    return h;
}

int rowParagraphsKept() {
    // A sum of costs, not a number of paragraphs.
    return int(rowParagraphCache().totalCost());
}

ParagraphShaping paragraphShaping() {
    return shaping();
}

void resetParagraphShaping() {
    shaping() = {};
}

void clearRowTextMeasures() {
    // Rows that still hold a paragraph keep the old layout until they are laid out again.
    rowParagraphCache().clear();
    rowAdvanceCache().clear();
    rowClippedCache().clear();
    rowCentredBoxCache().clear();
    clearShapedText();
}

}  // namespace fenk::ui::chat::rows
