/*
 * Measures, elides and draws one-line texts through two caches. shapedLine() looks up the whole
 * line first; on a miss it cuts the text and takes each part from shapedPiece(), which has its own
 * cache, so different lines can share a part. Measuring and drawing use the same ShapedLine, so a
 * label measured first is already shaped when it is painted. Neither cache is locked, so the calls
 * have to come from one thread.
 */
#include "ui/kit/shaped_text.h"

#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace fenk::ui {
namespace {

// Bounds: a piece costs its length and 64 more (some 2,000 short pieces);
// a line holds its pieces, and a few thousand lines cover many screens.
constexpr int kPieceBudget = 150'000;
// Lines are inserted at QCache's default cost of 1, so this limit counts lines, whatever their
// length.
constexpr int kLineEntries = 4'000;

// advance includes trailing spaces and moves the pen to the next piece; natural leaves them out
// and serves alignment.
struct ShapedPiece {
    QTextLayout layout;
    qreal advance = 0, natural = 0, ascent = 0, descent = 0;
};

// Shared ownership keeps a piece alive for its line after the piece cache has evicted it.
struct ShapedLine {
    std::vector<std::shared_ptr<const ShapedPiece>> pieces;
    qreal advance = 0, natural = 0, ascent = 0, descent = 0, leading = 0;
};

// Keyed by the font itself: QFont::key() spells the font out as text, which
// cost more than a hit saves when every painted label asks.
struct ShapeKey {
    QFont font;
    QString text;
    bool operator==(const ShapeKey& other) const { return text == other.text && font == other.font; }
};
// Must cover the same two fields as operator==, since equal keys have to hash alike.
size_t qHash(const ShapeKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.font, key.text);
}

using PieceCache = QCache<ShapeKey, std::shared_ptr<const ShapedPiece>>;
using LineCache = QCache<ShapeKey, std::shared_ptr<const ShapedLine>>;
PieceCache& pieceCache() {
    static PieceCache cache(kPieceBudget);
    return cache;
}
LineCache& lineCache() {
    static LineCache cache(kLineEntries);
    return cache;
}

// The joiners, selectors and tags count too, because clusterIsEmoji() asks for any match: a digit
// followed by U+FE0F and U+20E3 is an emoji cluster although it starts with a plain digit.
bool isEmojiCodePoint(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || c == 0xFE0F || c == 0x200D || c == 0x20E3 ||
           (c >= 0xE0020 && c <= 0xE007F);
}

bool clusterIsEmoji(QStringView cluster) {
    const QList<uint> points = cluster.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint c) { return isEmojiCodePoint(char32_t(c)); });
}

// drawText breaks lines and expands tabs: such texts go to Qt whole.
bool oneLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar ch) {
        return ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == QChar::LineSeparator || ch == QChar(0x9c);
    });
}

bool hasRightToLeft(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar ch) {
        const QChar::Direction d = ch.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
               d == QChar::DirRLI;
    });
}

std::shared_ptr<const ShapedPiece> shapedPiece(const QFont& font, const QString& text) {
    const ShapeKey key{font, text};
    if (auto* hit = pieceCache().object(key)) return *hit;
    auto piece = std::make_shared<ShapedPiece>();
    QTextLayout& layout = piece->layout;
    layout.setText(text);
    layout.setFont(font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a label, so the single line created here takes the whole text without
    // wrapping.
    if (line.isValid()) line.setLineWidth(0x01000000);
    layout.endLayout();
    if (line.isValid()) {
        piece->advance = line.horizontalAdvance();
        piece->natural = line.naturalTextWidth();
        piece->ascent = line.ascent();
        piece->descent = line.descent();
    }
    // QCache drops an entry at once when its cost exceeds the whole budget, so the cost is capped
    // there. A text of 10 characters costs 74.
    const int cost = int(std::min<qsizetype>(text.size() + 64, kPieceBudget));
    // The cache owns this heap-allocated pointer, while the caller gets a copy, so an eviction
    // cannot free a piece in use.
    pieceCache().insert(key, new std::shared_ptr<const ShapedPiece>(piece), cost);
    return piece;
}

// The text cut into pieces: each emoji cluster alone, the text between them whole.
std::shared_ptr<const ShapedLine> shapedLine(const QFont& font, const QString& text) {
    const ShapeKey key{font, text};
    if (auto* hit = lineCache().object(key)) return *hit;
    auto out = std::make_shared<ShapedLine>();
    // Empty ranges are skipped, so neighbouring emoji leave no empty piece between them.
    auto add = [&](qsizetype from, qsizetype to) {
        if (to > from) out->pieces.push_back(shapedPiece(font, text.mid(from, to - from)));
    };
    if (hasRightToLeft(text)) {
        add(0, text.size());
    } else {
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        qsizetype from = 0, plainFrom = 0;
        // Traced for "👍 4", where the emoji takes two UTF-16 units: the boundaries are 2, 3 and 4.
        // The first cluster adds [0, 2) and sets plainFrom to 2; the space and the digit only move
        // from on, and the add after the loop takes [2, 4) as one plain piece.
        while (clusters.toNextBoundary() >= 0) {
            const qsizetype to = clusters.position();
            if (clusterIsEmoji(QStringView(text).mid(from, to - from))) {
                add(plainFrom, from);
                add(from, to);
                plainFrom = to;
            }
            from = to;
        }
        add(plainFrom, text.size());
    }
    for (size_t i = 0; i < out->pieces.size(); ++i) {
        const ShapedPiece& piece = *out->pieces[i];
        // The last piece's trailing spaces take no room when placing, as in drawText.
        out->natural += i + 1 < out->pieces.size() ? piece.advance : piece.natural;
        out->advance += piece.advance;
        // The tallest ascent and the deepest descent may come from different pieces, as all of
        // them sit on one baseline.
        out->ascent = std::max(out->ascent, piece.ascent);
        out->descent = std::max(out->descent, piece.descent);
    }
    out->leading = std::ceil(QFontMetricsF(font).leading());
    lineCache().insert(key, new std::shared_ptr<const ShapedLine>(out));
    return out;
}

}  // namespace

qreal shapedAdvance(const QFont& font, const QString& text) {
    return text.isEmpty() ? 0 : shapedLine(font, text)->advance;
}

int shapedWidth(const QFont& font, const QString& text) {
    return qRound(shapedAdvance(font, text));
}

QString shapedElided(const QFont& font, const QString& text, int width) {
    // Only a text that is too wide, or that holds breaks or tabs, reaches Qt's eliding, which
    // shapes it anew.
    if (oneLine(text) && shapedAdvance(font, text) <= width) return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

void drawShapedText(QPainter& p, const QRectF& box, int flags, const QFont& font, const QString& text) {
    if (text.isEmpty()) return;
    if (!oneLine(text)) {
        p.save();
        p.setFont(font);
        p.drawText(box, flags, text);
        p.restore();
        return;
    }
    const std::shared_ptr<const ShapedLine> line = shapedLine(font, text);
    const qreal height = line->leading + line->ascent + line->descent;
    qreal x = box.x(), y = box.y() + line->leading;
    // With neither flag the text stays at the top, and AlignBottom wins over AlignVCenter. For a
    // box 40 high and a line of 20, centring adds 10.
    if (flags & Qt::AlignBottom) y += box.height() - height;
    else if (flags & Qt::AlignVCenter) y += (box.height() - height) / 2;
    if (flags & Qt::AlignRight) x += box.width() - line->natural;
    else if (flags & Qt::AlignHCenter) x += (box.width() - line->natural) / 2;
    for (const auto& piece : line->pieces) {
        // The layout is placed by its top, so a piece with a smaller ascent starts lower to meet
        // the baseline: with 20 for the line and 15 for the piece, 5 lower.
        piece->layout.draw(&p, QPointF(x, y + line->ascent - piece->ascent));
        x += piece->advance;
    }
}

// Both have to go: kept lines hold their pieces, so clearing the pieces alone would still draw the
// old shapings.
void clearShapedText() {
    lineCache().clear();
    pieceCache().clear();
}

}  // namespace fenk::ui
