/*
 * Turns a channel post's tail into a flat list of positioned pieces once, then paints and answers
 * clicks from that same list, so the drawn and clickable areas agree. The constructor first flows
 * the short entries into wrapping lines, then stacks the latest comments in a box below them.
 * Rectangles are relative to the block's own top left: paint shifts them by the given point, while
 * hit expects a point that is already local. Pieces don't store their font, so paint picks it
 * again from their flags and must arrive at the size the constructor measured with.
 */
#include "ui/chat/rows/post_tail_block.h"

#include "services/i18n.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/kit/shaped_text.h"
#include "ui/theme/theme_controller.h"

#include <QFontMetrics>
#include <QPainter>

namespace fenk::ui::chat::rows {

namespace {

constexpr int kPtTailGap = 12, kPtBoxPad = 8, kPtLineGap = 3, kPtChipH = 22, kPtChipPad = 7, kPtChipGap = 5;

QFont ptTailFont(bool italic, bool bold, qreal px = 12.5) {
    QFont f = rowFont(px, bold ? 600 : 400);
    f.setItalic(italic);
    return f;
}

}  // namespace

// A tail that is not shown leaves the size unset, which is what empty() tests.
PostTailBlock::PostTailBlock(const RowPostTail& tail, int maxWidth) {
    if (!tail.shown) return;
    const QFontMetrics plain(ptTailFont(false, false));
    int x = 0, y = 0, lineH = plain.height() + 4;
    // Puts one entry at the pen and moves the pen past it. The text is elided to the full width
    // first, so an entry alone on its line fits, and the x > 0 test keeps such an entry from
    // wrapping again. With maxWidth 200, x 150 and a 60 wide text, 210 exceeds 200, so the entry
    // goes to x 0 one line lower and the pen ends at 72.
    auto place = [&](QString text, bool accent, bool italic, QString action) {
        const QFont font = ptTailFont(italic, false);
        text = shapedElided(font, text, maxWidth);
        const int w = shapedWidth(font, text);
        if (x > 0 && x + w > maxWidth) {
            x = 0;
            y += lineH;
        }
        pieces_.push_back({text, QRect(x, y, w, lineH), accent, italic, false, std::move(action)});
        x += w + kPtTailGap;
    };
    if (!tail.signature.isEmpty()) place(tail.signature, false, true, {});
    place(QStringLiteral("\U0001F441 ") + QString::number(tail.views), false, false, {});
    if (tail.showComments)
        place(QStringLiteral("\U0001F4AC ") + i18n::t("channels.commentCount", {{"n", tail.comments}}), true, false,
              QStringLiteral("postComments"));
    if (tail.canReact) place(QStringLiteral("\u263A+"), false, false, QStringLiteral("postReact"));
    y += lineH;
    int widest = 0;
    // QRect::right() is the last column inside the rectangle, hence the + 1: a piece at 0 that is
    // 50 wide has right() 49 and needs 50.
    for (const Piece& p : pieces_) widest = std::max(widest, p.rect.right() + 1);
    if (!tail.latest.empty()) {
        const int top = y + 4;
        const int inner = maxWidth - 2 * kPtBoxPad;
        int ly = top + kPtBoxPad;
        const QFont chipFont = ptTailFont(false, false, 13);
        const QFont nameFont = ptTailFont(false, true, 13), textFont = ptTailFont(false, false, 14);
        const int nameH = QFontMetrics(nameFont).height(), textH = QFontMetrics(textFont).height();
        for (const RowLatestComment& c : tail.latest) {
            const QString n = shapedElided(nameFont, c.name, inner);
            pieces_.push_back({n, QRect(kPtBoxPad, ly, shapedWidth(nameFont, n), nameH), true, false, true,
                               QStringLiteral("postComments")});
            ly += nameH;
            if (!c.chain.isEmpty()) {
                const QFont quoteFont = ptTailFont(false, false, 12.5);
                const int quoteH = QFontMetrics(quoteFont).height();
                ly += kPtLineGap;
                for (const QString& line : c.chain) {
                    // A quote line keeps one row's height, so line breaks become spaces; the copy
                    // is needed because replace() edits in place. The indent of 10 leaves room for
                    // the bar that paint draws 8 to the left of the rectangle.
                    Piece quote{shapedElided(quoteFont, QString(line).replace('\n', ' '), inner - 10),
                                QRect(kPtBoxPad + 10, ly, inner - 10, quoteH), false, false, false,
                                QStringLiteral("postComments")};
                    quote.quote = true;
                    pieces_.push_back(std::move(quote));
                    ly += quoteH;
                }
                ly += kPtLineGap;
            }
            const QString t = shapedElided(textFont, QString(c.text).replace('\n', ' '), inner);
            pieces_.push_back({t, QRect(kPtBoxPad, ly, shapedWidth(textFont, t), textH), false, false, false,
                               QStringLiteral("postComments")});
            ly += textH + kPtLineGap;
            // The like chip first (the bare emoji without likes), then the other reactions.
            std::vector<std::pair<QString, int>> chips{{QStringLiteral("\U0001F44D"), c.likes}};
            chips.insert(chips.end(), c.others.begin(), c.others.end());
            if (tail.canReact)
                for (const QString& emoji : c.extras) chips.emplace_back(emoji, 0);
            const int rowTop = ly;
            int cx = kPtBoxPad;
            for (const auto& [emoji, count] : chips) {
                const QString label = count > 0 ? emoji + ' ' + QString::number(count) : emoji;
                const int w = shapedWidth(chipFont, label) + 2 * kPtChipPad;
                // The first test keeps a chip that is wider than the box on its row instead of
                // leaving an empty row above it. With maxWidth 300, inner is 284 and the right
                // limit 292, so a 50 wide chip at 250 moves to the next row, 26 lower.
                if (cx > kPtBoxPad && cx + w > kPtBoxPad + inner) {
                    cx = kPtBoxPad;
                    ly += kPtChipH + 4;
                }
                // Without the right to react the chip keeps an empty action, yet hit still stops
                // at it, so a click there does not open the comments.
                Piece chip{label, QRect(cx, ly, w, kPtChipH), false, false, false, {}, {}, true, emoji == c.mine};
                if (tail.canReact) {
                    chip.action = QStringLiteral("latestReact");
                    chip.value = c.id + '\n' + emoji;
                }
                pieces_.push_back(std::move(chip));
                cx += w + kPtChipGap;
            }
            // Here ly is the top of the last chip row, so the area spans all rows and the gaps
            // between them: two rows give 26 + 22 = 48.
            if (tail.canReact) chipRows_.emplace_back(c.id, QRect(kPtBoxPad, rowTop, inner, ly + kPtChipH - rowTop));
            ly += kPtChipH + kPtLineGap + 2;
        }
        const QString all = i18n::t("channels.seeAllComments", {{"n", tail.comments}});
        const QFont allFont = ptTailFont(false, false, 13);
        const int allH = QFontMetrics(allFont).height();
        pieces_.push_back({shapedElided(allFont, all, inner), QRect(kPtBoxPad, ly, std::min(inner, shapedWidth(allFont, all)), allH),
                           true, false, false, QStringLiteral("postComments")});
        ly += allH + kPtBoxPad;
        box_ = QRect(0, top, maxWidth, ly - top);
        y = ly;
        // The box fills the whole width, so the block must report it even when the entries above
        // are narrower.
        widest = maxWidth;
    }
    size_ = QSize(widest, y);
}

void PostTailBlock::paint(QPainter& p, QPoint topLeft) const {
    const Tg& tg = TgX::tg();
    p.save();
    // The fill goes first so that the pieces lie on top of it.
    if (!box_.isNull()) {
        QColor fill = tg.textMuted;
        fill.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box_.translated(topLeft), 10, 10);
    }
    for (const Piece& piece : pieces_) {
        if (piece.chip) {
            // Half a pixel is taken off each side so the outline of the user's own chip stays
            // inside the measured rectangle.
            const QRectF r = QRectF(piece.rect.translated(topLeft)).adjusted(0.5, 0.5, -0.5, -0.5);
            QColor fill = piece.mine ? tg.accent : tg.textMuted;
            fill.setAlphaF(piece.mine ? 0.16 : 0.10);
            p.setBrush(fill);
            p.setPen(piece.mine ? QPen(tg.accent, 0.8) : QPen(Qt::NoPen));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setPen(piece.mine ? tg.accent : tg.textMuted);
            drawShapedText(p, r, Qt::AlignCenter, ptTailFont(false, false, 13), piece.text);
            continue;
        }
        if (piece.quote) {
            const QRect r = piece.rect.translated(topLeft);
            p.fillRect(QRect(r.left() - 8, r.top() + 1, 2, r.height() - 2), tg.line);
            p.setPen(tg.textMuted);
            drawShapedText(p, r, Qt::AlignLeft | Qt::AlignVCenter, ptTailFont(false, false, 12.5), piece.text);
            continue;
        }
        const bool inBox = !box_.isNull() && box_.contains(piece.rect.topLeft());
        // Mirrors the constructor's sizes: 13 for bold names, 14 for comment text, 13 for the
        // accented line that ends the box, 12.5 for the entries above it. Change a size in both
        // places, or the text no longer fits its rectangle.
        const QFont font = ptTailFont(piece.italic, piece.bold, piece.bold ? 13 : inBox && !piece.accent ? 14 : inBox ? 13 : 12.5);
        p.setPen(piece.accent ? tg.accent : inBox ? tg.textMain : tg.textMuted);
        drawShapedText(p, piece.rect.translated(topLeft), Qt::AlignLeft | Qt::AlignVCenter, font, piece.text);
    }
    p.restore();
}

// Goes from the most specific target to the widest: pieces, then the gaps in a comment's chip
// area, then the rest of the box. Pieces without an action, such as the signature and the views,
// fall through.
RowHit PostTailBlock::hit(const QPoint& local) const {
    for (const Piece& piece : pieces_) {
        if (!piece.rect.contains(local)) continue;
        if (piece.chip || !piece.action.isEmpty()) return RowHit{false, {}, piece.action, piece.value};
    }
    for (const auto& [id, rect] : chipRows_)
        if (rect.contains(local)) return RowHit{false, {}, QStringLiteral("latestChips"), id};
    if (!box_.isNull() && box_.contains(local)) return RowHit{false, {}, QStringLiteral("postComments"), {}};
    return {};
}

}  // namespace fenk::ui::chat::rows
