/*
 * Lays out one paragraph of styled bot text and paints it, whole or cut to some lines. The
 * constructor joins the runs into one string with spans of offsets into it, and layOut() turns the
 * spans into formats and places the lines. Every line takes exactly step_ in height, and height(),
 * paint() and spanAt() all count on that. Colours are part of the formats, so paint() lays out
 * again when they differ from the last ones.
 */
#include "ui/chat/bot/bot_markup_para.h"

#include "ui/chat/rows/row_paint.h"
#include "ui/chat/rows/row_rules.h"

#include <QFontMetricsF>

#include <cmath>
#include <QPainter>
#include <QTextOption>

namespace fenk::ui::chat::botui {
namespace {

// Appends each run's text to *text and gives spans in offsets of the joined text. A plain run of
// 12 characters starting at 10, with a link found at 4 of length 4, becomes 10-14, 14-18 and
// 18-22. This needs linkSpans to report its links in order and without overlap.
QList<BotSpan> botSpansOf(const QList<BotRun>& runs, QString* text) {
    QList<BotSpan> out;
    for (const BotRun& run : runs) {
        const int at = int(text->size());
        text->append(run.text);
        const bool code = run.styles.contains(QLatin1String("code"));
        if (!run.url.isEmpty() || code) {
            // Code and runs that already have a link are kept whole, so no address inside them is
            // split off.
            out.append({at, int(run.text.size()), run.styles, run.url, {}});
            continue;
        }
        // Bare addresses in plain runs become links of their own.
        int pos = 0;
        for (const rows::LinkSpan& l : rows::linkSpans(run.text)) {
            if (l.start > pos) out.append({at + pos, l.start - pos, run.styles, {}, {}});
            out.append({at + l.start, l.length, run.styles, {}, l.url});
            pos = l.start + l.length;
        }
        if (pos < run.text.size()) out.append({at + pos, int(run.text.size()) - pos, run.styles, {}, {}});
    }
    return out;
}

}  // namespace

QFont botCodeFont(qreal px) {
    QFont f = rows::rowFont(px);
    f.setFamilies({QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                   QStringLiteral("Courier New"), QStringLiteral("Roboto Mono")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

BotMarkupPara::BotMarkupPara(const QList<BotRun>& runs, qreal px, qreal lineFactor, int wrapWidth,
                             bool plainCode)
    : wrapWidth_(wrapWidth), plainCode_(plainCode), px_(px), step_(px * lineFactor) {
    spans_ = botSpansOf(runs, &text_);
    // A layout breaks lines only at line separators; same length, so offsets hold.
    text_.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_.setText(text_);
    layout_.setFont(plainCode ? botCodeFont(px) : rows::rowFont(px));
    QTextOption option;
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout_.setTextOption(option);
    // A first layout with stand-by colours, so the line count and widths are known before any
    // paint.
    layOut(Colors{QColor(Qt::black), QColor(Qt::blue), false});
}

void BotMarkupPara::layOut(const Colors& c) const {
    laidFor_ = c;
    QColor codeBack = c.fg;
    codeBack.setAlphaF(0.08);
    QColor veil = c.fg;
    veil.setAlphaF(0.35);
    QList<QTextLayout::FormatRange> looks;
    for (const BotSpan& s : spans_) {
        QTextCharFormat f;
        // The code font comes first so that bold and italic, set next, still apply over it. With
        // plainCode_ the whole layout has that font already.
        if (s.has("code") && !plainCode_)
            f.setFont(botCodeFont(px_ - 1.5), QTextCharFormat::FontPropertiesSpecifiedOnly);
        if (s.has("bold")) f.setFontWeight(700);
        if (s.has("italic")) f.setFontItalic(true);
        const bool linked = !s.link.isEmpty() || !s.bare.isEmpty();
        f.setForeground(linked ? c.link : c.fg);
        if (s.has("code")) f.setBackground(codeBack);
        f.setFontUnderline(linked || s.has("underline"));
        f.setUnderlineColor(linked ? c.link : c.fg);
        f.setFontStrikeOut(s.has("strikethrough"));
        // Comes last to override the link colour, underline and strike set above. The hidden text
        // keeps its font and thus its width, so revealing it does not move the lines.
        if (s.has("spoiler") && !c.revealed) {
            f.setForeground(QColor(Qt::transparent));
            f.setBackground(veil);
            f.setFontUnderline(false);
            f.setFontStrikeOut(false);
        }
        looks.append({s.start, s.length, f});
    }
    layout_.setFormats(looks);
    widest_ = last_ = 0;
    layout_.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout_.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(wrapWidth_ > 0 ? wrapWidth_ : 1e6);
        line.setPosition(QPointF(0, y + (step_ - line.height()) / 2));
        y += step_;
        widest_ = std::max(widest_, line.naturalTextWidth());
        last_ = line.naturalTextWidth();
    }
    layout_.endLayout();
}

// A negative count means all lines. The result is at least one step, so an empty paragraph still
// takes up room.
int BotMarkupPara::height(int lines) const {
    const int n = lines < 0 ? lineCount() : std::min(lines, lineCount());
    return int(std::ceil(std::max(1, n) * step_));
}

void BotMarkupPara::paint(QPainter& p, QPointF at, const Colors& c, int lines, int cutWidth) const {
    if (!(c == laidFor_)) layOut(c);
    p.save();
    p.setPen(c.fg);
    const int shown = lines < 0 ? lineCount() : std::min(lines, lineCount());
    if (shown < lineCount() || cutWidth >= 0) {
        // Only the shown lines; the last one cut short for its ellipsis.
        QRegion clip(QRectF(at, QSizeF(1e6, std::max(0, shown - 1) * step_)).toAlignedRect());
        // With 3 lines shown, the first two are clipped only by height and the third also by
        // cutWidth; a negative cutWidth leaves its width free.
        const qreal lastTop = at.y() + std::max(0, shown - 1) * step_;
        const qreal room = cutWidth >= 0 ? cutWidth : 1e6;
        clip += QRectF(at.x(), lastTop, room, step_).toAlignedRect();
        p.setClipRegion(clip, Qt::IntersectClip);
    }
    layout_.draw(&p, at);
    if (cutWidth >= 0 && shown > 0) {
        // The ellipsis may begin right at cutWidth, outside the clip that cut the text, so
        // clipping has to be off to draw it.
        p.setClipping(false);
        p.setFont(rows::rowFont(px_));
        p.setPen(c.fg);
        const qreal top = at.y() + (shown - 1) * step_;
        // Right after the cut line's text when it ends before the cut.
        const qreal x = std::min<qreal>(cutWidth, layout_.lineAt(shown - 1).naturalTextWidth() + 2);
        p.drawText(QRectF(at.x() + x, top, 40, step_), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("…"));
    }
    p.restore();
}

const BotSpan* BotMarkupPara::spanAt(QPointF local, int lines) const {
    const int shown = lines < 0 ? lineCount() : std::min(lines, lineCount());
    const int index = int(local.y() / step_);
    if (local.y() < 0 || index >= shown) return nullptr;
    const QTextLine line = layout_.lineAt(index);
    if (local.x() < 0 || local.x() > line.naturalTextWidth()) return nullptr;
    // CursorOnCharacter gives the character under the point; the nearest gap between characters
    // could already belong to the next span.
    const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    for (const BotSpan& s : spans_)
        if (at >= s.start && at < s.start + s.length) return &s;
    return nullptr;
}

}  // namespace fenk::ui::chat::botui
