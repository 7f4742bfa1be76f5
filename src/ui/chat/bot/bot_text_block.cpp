// The markup text of a bot message: text blocks, code blocks and quotes
// stacked in a column, the trailing room for the meta line after the last
// text, and the clicks they take (spoilers, links, quote folding).
#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_markup_para.h"
#include "ui/chat/bot/bot_view_states.h"

#include "api/records/bot_payload.h"
#include "services/i18n.h"

#include <QFontMetricsF>

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::chat::botui {
namespace {

using rows::SideColors;

constexpr qreal kBotLine = 1.3;
// kBoxPad is the side padding of code and quote boxes, kBoxMargin the space above and below each
// of them, and kChevron the width a foldable quote keeps free on its right.
constexpr int kBoxPad = 10, kBoxMargin = 3, kChevron = 18;

QColor botAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

void paintChevron(QPainter& p, QRectF box, const QColor& color, bool up) {
    const QPointF c = box.center();
    const qreal w = box.width() * 0.28, h = box.height() * 0.14;
    QPainterPath path;
    path.moveTo(c.x() - w, c.y() + (up ? h : -h));
    path.lineTo(c.x(), c.y() + (up ? -h : h));
    path.lineTo(c.x() + w, c.y() + (up ? h : -h));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// A thin bar under scrollable code: where the visible part sits in the whole.
void paintCodeThumb(QPainter& p, const QRect& box, int offset, int overflow, const QColor& fg) {
    // Callers must pass an overflow above 0, as it divides the offset below. With a box 220 wide,
    // overflow 100 and offset 50, the track is 200, the thumb 200 * 200 / 300 = 133.3 long, and it
    // starts 33.3 into the track; at offset 100 it ends flush with the track's right end.
    const qreal track = box.width() - 2 * kBoxPad;
    const qreal whole = track + overflow;
    const qreal length = std::max<qreal>(16, track * track / whole);
    const qreal x = box.left() + kBoxPad + (track - length) * offset / overflow;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(botAlpha(fg, 0.25));
    p.drawRoundedRect(QRectF(x, box.bottom() - 4, length, 2.5), 1.25, 1.25);
    p.restore();
}

// One laid-out block. start is the block's offset in the message text and doubles as its key in
// BotViewStates, for both the fold state and the code scroll.
struct BotPiece {
    BotBlockKind kind = BotBlockKind::text;
    int start = 0;
    QString language;
    std::unique_ptr<BotMarkupPara> para;
    QRect box;       // in block coordinates (the box of a code block or quote)
    QPoint textAt;   // where the paragraph starts
    int lines = -1;  // lines shown (-1: all)
    int cutWidth = -1;
    int overflow = 0;  // code wider than its box by this much
    bool open = false, foldable = false;
};

class BotTextBlock : public rows::ContentBlock {
public:
    // All measuring happens here; paint and hit read the stored boxes. The fold state is read
    // once, so a toggled quote needs a new block, while spoiler reveal and code scroll are looked
    // up at each paint and need just a repaint.
    BotTextBlock(const BotPayload& payload, QString msgID, const BotViewStates* states, int maxWidth,
                 int tailGap)
        : msgID_(std::move(msgID)), states_(states) {
        const QList<BotBlock> blocks = bot::blocksOf(payload.text, payload.entities);
        int y = 0, width = 0;
        if (blocks.isEmpty()) {
            size_ = QSize(std::min(maxWidth, tailGap), int(kBotTextPx * kBotLine));
            return;
        }
        for (int i = 0; i < blocks.size(); ++i) {
            const BotBlock& b = blocks[i];
            const bool last = i == blocks.size() - 1;
            BotPiece piece;
            piece.kind = b.kind;
            piece.start = b.start;
            piece.language = b.language;
            if (b.kind == BotBlockKind::text) {
                piece.para = std::make_unique<BotMarkupPara>(
                    bot::runsOf(payload.text, payload.entities, b.start, b.end), kBotTextPx, kBotLine, maxWidth);
                int h = piece.para->height();
                int w = int(std::ceil(piece.para->widest()));
                if (last) {
                    // The meta line sits after the last line, or below it when that is full.
                    const int lastEnd = int(std::ceil(piece.para->lastWidth())) + tailGap;
                    // With maxWidth 300 and tailGap 60, a last line of 250 ends at 310 and adds
                    // one step of height; a last line of 200 ends at 260 and widens the piece to
                    // at least that.
                    if (lastEnd > maxWidth) h += int(std::ceil(piece.para->step()));
                    else w = std::max(w, lastEnd);
                }
                piece.textAt = QPoint(0, y);
                piece.box = QRect(0, y, std::min(w, maxWidth), h);
                y += h;
            } else if (b.kind == BotBlockKind::pre) {
                const QString code = payload.text.mid(b.start, b.end - b.start);
                piece.para = std::make_unique<BotMarkupPara>(QList<BotRun>{BotRun{code, {}, {}}},
                                                             kBotTextPx - 2, 1.35, 0, true);
                const QFontMetricsF head(rows::rowFont(12, 600));
                const int headH = int(std::ceil(head.height()));
                const int innerW = std::max(int(std::ceil(piece.para->widest())),
                                            int(std::ceil(head.horizontalAdvance(headerOf(piece)))));
                const int w = std::min(maxWidth, innerW + 2 * kBoxPad);
                // With maxWidth 300 and code 400 wide, the box is 300, its inside 280 and the
                // overflow 120. A short snippet under a longer header widens the box instead and
                // leaves the overflow 0.
                piece.overflow = std::max(0, int(std::ceil(piece.para->widest())) - (w - 2 * kBoxPad));
                // The same 8, header height and 2 place textAt below, and paint puts the header 8
                // under the box top, so these numbers must change together.
                const int h = 8 + headH + 2 + piece.para->height() + 8;
                y += kBoxMargin;
                piece.box = QRect(0, y, w, h);
                piece.textAt = QPoint(kBoxPad, y + 8 + headH + 2);
                y += h + kBoxMargin;
            } else {
                // The floor of 40 keeps the wrap width above 0, since 0 or less would mean no
                // wrapping at all. At maxWidth 300 a plain quote wraps at 280 and a foldable one
                // at 262, clear of the chevron.
                piece.para = std::make_unique<BotMarkupPara>(
                    bot::runsOf(payload.text, payload.entities, b.start, b.end), kBotTextPx, kBotLine,
                    std::max(40, maxWidth - 2 * kBoxPad - (b.kind == BotBlockKind::expandableQuote ? kChevron : 0)));
                piece.foldable = b.kind == BotBlockKind::expandableQuote;
                piece.open = piece.foldable && states_ && states_->expanded(msgID_, b.start);
                int textH = piece.para->height();
                int innerW = int(std::ceil(piece.para->widest()));
                if (piece.foldable) {
                    innerW += kChevron;
                    if (!piece.open && piece.para->lineCount() > kBotCollapsedLines) {
                        piece.lines = kBotCollapsedLines;
                        textH = piece.para->height(kBotCollapsedLines);
                        const qreal ellipsis = QFontMetricsF(rows::rowFont(kBotTextPx)).horizontalAdvance(QStringLiteral("…"));
                        // The last shown line gives up room for the chevron, the ellipsis and 2
                        // px: at maxWidth 300 with an ellipsis 12 wide it stops at 248. The box
                        // then takes the full width.
                        piece.cutWidth = std::max(0, int(maxWidth - 2 * kBoxPad - kChevron - ellipsis - 2));
                        innerW = maxWidth - 2 * kBoxPad;
                    }
                } else if (last) {
                    // A plain quote at the end carries the meta line inside its box, so the limit
                    // is the inner width; a foldable one never gets here and is given a gap below.
                    const int lastEnd = int(std::ceil(piece.para->lastWidth())) + tailGap;
                    if (lastEnd > maxWidth - 2 * kBoxPad) textH += int(std::ceil(piece.para->step()));
                    else innerW = std::max(innerW, lastEnd);
                }
                const int w = std::min(maxWidth, innerW + 2 * kBoxPad);
                y += kBoxMargin;
                piece.box = QRect(0, y, w, textH + 2 * 6);
                piece.textAt = QPoint(kBoxPad, y + 6);
                y += piece.box.height() + kBoxMargin;
            }
            // QRect::right() is left + width - 1, hence the + 1.
            width = std::max(width, piece.box.right() + 1);
            pieces_.push_back(std::move(piece));
        }
        const BotBlockKind lastKind = blocks.last().kind;
        // These two kinds reserved no tailGap for themselves, so the meta line gets its room under
        // the box.
        if (lastKind == BotBlockKind::pre || lastKind == BotBlockKind::expandableQuote) y += kBotLastCodeGap;
        size_ = QSize(std::min(width, maxWidth), y);
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        const QColor fg = c.text, accent = c.link;
        // Revealing is stored per message, so one click uncovers all its spoilers.
        const bool revealed = states_ && states_->revealed(msgID_);
        for (const BotPiece& piece : pieces_) {
            const QRect r = piece.box.translated(box.topLeft());
            if (piece.kind != BotBlockKind::text) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(piece.kind == BotBlockKind::pre ? botAlpha(fg, 0.08) : botAlpha(accent, 0.10));
                p.drawRoundedRect(r, 10, 10);
                p.restore();
            }
            const QPoint at = box.topLeft() + piece.textAt;
            if (piece.kind == BotBlockKind::pre) {
                p.save();
                p.setFont(rows::rowFont(12, 600));
                p.setPen(accent);
                const QFontMetricsF head(rows::rowFont(12, 600));
                p.drawText(QRectF(r.left() + kBoxPad, r.top() + 8, r.width() - 2 * kBoxPad, head.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, headerOf(piece));
                // Long lines are cut at the box and scroll sideways; the copy has them whole.
                const int offset = states_ ? std::min(states_->codeOffset(msgID_, piece.start), piece.overflow) : 0;
                // The cap on offset matters after a relayout with a wider box, when the stored
                // scroll can exceed the new overflow. The check here also keeps the thumb from
                // dividing by 0.
                if (piece.overflow > 0) paintCodeThumb(p, r, offset, piece.overflow, fg);
                p.setClipRect(r.adjusted(kBoxPad, 0, -kBoxPad, 0), Qt::IntersectClip);
                piece.para->paint(p, at - QPoint(offset, 0), {fg, accent, true});
                p.restore();
                continue;
            }
            piece.para->paint(p, at, {fg, accent, revealed}, piece.lines, piece.cutWidth);
            if (piece.foldable) {
                const QRectF chevron(r.right() - kChevron - 4, r.bottom() - kChevron - 2, kChevron, kChevron);
                paintChevron(p, chevron, accent, piece.open);
            }
        }
    }

    RowHit hit(const QPoint& local) const override {
        const bool revealed = states_ && states_->revealed(msgID_);
        for (const BotPiece& piece : pieces_) {
            if (!piece.box.contains(local)) continue;
            // A code block answers as a whole with its start and overflow, for example 42:120, the
            // values scrollCode takes to find the block and limit the move.
            if (piece.kind == BotBlockKind::pre)
                return RowHit{true, {}, kCodeAction, QStringLiteral("%1:%2").arg(piece.start).arg(piece.overflow)};
            if (const BotSpan* s = piece.para->spanAt(local - piece.textAt, piece.lines)) {
                // The hidden spoiler comes first, so a click on a link inside it reveals the text
                // instead of opening the link.
                if (s->has("spoiler") && !revealed) return RowHit{true, {}, kSpoilerAction, msgID_};
                if (!s->link.isEmpty()) return RowHit{true, {}, kLinkAction, s->link};
                if (!s->bare.isEmpty()) return RowHit{true, s->bare, {}, {}};
            }
            // Reached when no span claimed the click, so links inside the quote keep working and
            // the rest of its box folds it.
            if (piece.foldable) return RowHit{true, {}, kQuoteToggleAction, QString::number(piece.start)};
            break;
        }
        return RowHit{true, {}, {}, {}};
    }

private:
    static QString headerOf(const BotPiece& piece) {
        return piece.language.isEmpty() ? i18n::t("bot.code") : piece.language;
    }

    QString msgID_;
    // Not owned and may be null: then nothing is revealed, open or scrolled.
    const BotViewStates* states_;
    std::vector<BotPiece> pieces_;
    QSize size_;
};

}  // namespace

std::unique_ptr<rows::ContentBlock> makeBotText(const BotPayload& payload, const QString& msgID,
                                                const BotViewStates* states, int maxWidth, int tailGap) {
    return std::make_unique<BotTextBlock>(payload, msgID, states, maxWidth, tailGap);
}

std::unique_ptr<rows::ContentBlock> makeBotContent(const BotPayload& payload, const QString& msgID,
                                                   const BotViewStates* states, int maxWidth, int tailGap) {
    auto column = std::make_unique<rows::ColumnBlock>();
    if (payload.reply)
        column->add(rows::makeQuoteBlock(payload.reply->senderName, payload.reply->text,
                                         payload.reply->clientMsgID, maxWidth));
    // The text goes last and alone gets tailGap, since the meta line sits at the bottom of the
    // column.
    column->add(makeBotText(payload, msgID, states, maxWidth, tailGap));
    return column;
}

}  // namespace fenk::ui::chat::botui
