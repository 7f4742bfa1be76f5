/*
 * Draws the parts that row kinds share and measures them with the same helpers, so the space a
 * layout reserves is the space the painting fills. MetaLine and PillLine come in such pairs:
 * size() or height() gives the extent, and paint() recomputes the same boxes from the same
 * constants. Clipped text works alike, with clippedHeight and paintClipped both going through
 * clippedLines. Colours come from the current theme on each call, apart from a few fixed ones for
 * marks on pictures and icons. Fonts and zone offsets are kept in static tables without a lock, so
 * these functions belong on one thread.
 */
#include "ui/chat/rows/row_paint.h"

#include "ui/chat/rows/text_measure.h"
#include "ui/kit/shaped_text.h"

#include "engine/clock.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "services/timeline.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"
#include "util/text/text_util.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::chat::rows {

// The side picks the fill, text, meta, link and tick colours; accent and error are the same for
// both sides.
SideColors sideColors(bool own) {
    const Tg& tg = TgX::tg();
    SideColors c;
    c.fill = own ? tg.bubbleOut : tg.bubbleIn;
    // Others' bubbles must stand out from the chat's background even where
    // the theme gives them nearly its colour (white on off-white).
    if (!own && std::abs(c.fill.lightnessF() - tg.chatBg.lightnessF()) < 0.04)
        c.fill = mixColor(tg.bubbleIn, tg.textMain, 0.07);
    c.text = own ? tg.bubbleOutText : tg.bubbleInText;
    c.secondary = own ? tg.bubbleOutMeta : tg.bubbleInMeta;
    c.link = own ? tg.bubbleOutMeta : tg.accent;
    c.accent = tg.accent;
    c.error = tg.danger;
    c.readTick = own ? tg.readTickOut : tg.readTick;
    return c;
}

QFont rowFont(qreal px, int weight) {
    // Rows ask for a handful of fonts thousands of times; build each once.
    static QHash<quint64, QFont> fonts;
    // The size is rounded to quarter pixels in the upper half of the key and the weight fills the
    // lower half: 12.5 px at 600 gives 50 and 600. Sizes that round to the same quarter share the
    // font built first.
    const quint64 key = (quint64(qRound(px * 4)) << 32) | quint32(weight);
    auto it = fonts.constFind(key);
    if (it == fonts.constEnd()) it = fonts.insert(key, uiFont(px, weight));
    return *it;
}

QString rowTimeLabel(qint64 ms) {
    // The local offset is asked once per hour of time (zones change offset on
    // whole hours at most that often); asking per message reads the zone file.
    static QHash<qint64, int> offsets;
    // Rounds down for times before 1970 as well, where plain division would round towards zero: -1
    // ms gives hour -1, not 0.
    const qint64 hour = ms >= 0 ? ms / 3'600'000 : (ms - 3'599'999) / 3'600'000;
    auto it = offsets.constFind(hour);
    if (it == offsets.constEnd()) {
        // 4096 hours are about 170 days of history; past that the table starts afresh, which costs
        // new look-ups but keeps it small.
        if (offsets.size() > 4096) offsets.clear();
        it = offsets.insert(hour, QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc());
    }
    const qint64 local = ms + qint64(*it) * 1000;
    const qint64 wholeMinutes = local >= 0 ? local / 60'000 : (local - 59'999) / 60'000;
    // The double modulo keeps the result in 0..1439 for negative times: -30 minutes becomes 1410,
    // shown as 23:30.
    const qint64 minutes = (wholeMinutes % 1440 + 1440) % 1440;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Traces the outline clockwise from the top edge. Qt counts arc angles counter-clockwise from
// three o'clock, so each corner sweeps by -90. The radii are used as given, so two radii on one
// side must fit within that side of r.
void paintBubble(QPainter& p, const QRectF& r, const QColor& fill, const Corners& k) {
    if (fill.alpha() == 0) return;
    QPainterPath path;
    const qreal tl = k.topLeft, tr = k.topRight, br = k.bottomRight, bl = k.bottomLeft;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

MetaLine metaOf(const imsdk::ImMessage& m, const RowState& state, bool onMedia) {
    MetaLine meta;
    // A message without a send time shows its creation time; the clamp below turns a negative time
    // into 0.
    const qint64 t = m.sendTime() > 0 ? m.sendTime() : m.createTime();
    meta.time = rowTimeLabel(std::max<qint64>(t, 0));
    meta.edited = state.edited;
    meta.pinned = state.pinned;
    meta.onMedia = onMedia;
    meta.delivery = state.delivery;
    return meta;
}

namespace {

// The side of the square tick box in pixels. size() and paint() both take it from here, so the
// reserved width matches the icon drawn.
int metaTickSize(Delivery d) {
    switch (d) {
    case Delivery::sending: return 14;
    case Delivery::failed: return 15;
    case Delivery::none: return 0;
    default: return 16;
    }
}

QString metaText(const MetaLine& m) {
    return (m.edited ? i18n::t("chat.edited") + QLatin1Char(' ') : QString()) + m.time;
}

}  // namespace

// Adds up the same parts that paint() walks through from left to right. A text 30 px wide with a
// sent tick on a picture takes 30 + 3 + 16 + 12 = 61 px.
QSize MetaLine::size() const {
    const QFontMetrics fm(rowFont(12));
    int w = rowTextAdvance(12, 400, metaText(*this));
    if (pinned) w += 12 + 2;
    if (delivery != Delivery::none) w += 3 + metaTickSize(delivery);
    // At least 16, the side of the largest tick, so a small font cannot make the line lower than
    // its icon.
    int h = std::max(fm.height(), 16);
    // Six pixels on the left and right and two above and below, the same margins paint() takes off
    // its box.
    if (onMedia) {
        w += 12;
        h += 4;
    }
    return {w, h};
}

void MetaLine::paint(QPainter& p, QPoint topLeft, const SideColors& c, bool) const {
    const QSize s = size();
    QRect box(topLeft, s);
    p.save();
    if (onMedia) {
        p.setPen(Qt::NoPen);
        // Translucent black at 115 of 255, so white text stays readable over light and dark
        // pictures alike.
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(box, 10, 10);
        box.adjust(6, 2, -6, -2);
    }
    const QColor color = onMedia ? QColor(Qt::white) : c.secondary;
    int x = box.left();
    const int mid = box.center().y();
    if (pinned) {
        paintIcon(p, Icon::pin, QRectF(x, mid - 6, 12, 12), color);
        // The 12 px icon and the 2 px gap that size() counted.
        x += 14;
    }
    const QFont font = rowFont(12);
    // Set again here because the capsule above leaves the painter without a pen, and text needs
    // one.
    p.setPen(color);
    const QString text = metaText(*this);
    const int advance = shapedWidth(font, text);
    drawShapedText(p, QRect(x, box.top(), advance + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, font, text);
    x += advance + 3;
    if (delivery != Delivery::none) {
        const int n = metaTickSize(delivery);
        const QRectF tick(x, mid - n / 2.0, n, n);
        switch (delivery) {
        case Delivery::sending: paintIcon(p, Icon::clock, tick, color); break;
        case Delivery::sent: paintIcon(p, Icon::check, tick, color); break;
        case Delivery::read: paintIcon(p, Icon::checks, tick, color); break;
        case Delivery::allRead:
            // The capsule on a picture does not follow the theme, so the highlighted checks have a
            // fixed colour there.
            paintIcon(p, Icon::checks, tick, onMedia ? QColor::fromRgb(0x1AA0F0) : c.readTick);
            break;
        case Delivery::failed: paintIcon(p, Icon::error, tick, c.error); break;
        case Delivery::none: break;
        }
    }
    p.restore();
}

namespace {
// Pixels: the space above and below the pill, the padding inside it at the sides and at top and
// bottom, and the gap between text and action.
constexpr int kPillMargin = 8, kPillPadH = 12, kPillPadV = 4, kPillActionGap = 6;
constexpr qreal kPillPx = 12.5;
constexpr int kPillActionWeight = 600;  // the action is painted DemiBold: measured so too
QFont pillFont() {
    return rowFont(kPillPx);
}
int pillActionAdvance(const QString& label) {
    return rowTextAdvance(kPillPx, kPillActionWeight, label);
}
// Only the size of this box matters to its callers. The text wraps in the row's width less 80 and
// the action, but never in less than 40: a row of 400 with a 50 px action leaves 400 - 80 - 56 =
// 264. height() and pillRect() both use it, so they wrap the text alike.
QRect pillTextBox(const PillLine& pill, int width) {
    const int actionW = pill.actionLabel.isEmpty()
                            ? 0
                            : kPillActionGap + pillActionAdvance(pill.actionLabel);
    const int room = std::max(40, width - 80 - actionW);
    return centredWrappedBox(kPillPx, pill.text, room);
}
}  // namespace

// Text of 18 px makes a row of 18 + 8 + 16 = 42: the padding inside the pill, then the margins
// outside it.
int PillLine::height(int width) const {
    return pillTextBox(*this, width).height() + 2 * kPillPadV + 2 * kPillMargin;
}

// The row must have the width that was given to height(), otherwise the text may wrap into other
// lines than the row has room for.
QRect PillLine::pillRect(const QRect& row) const {
    const QRect text = pillTextBox(*this, row.width());
    const int actionW = actionLabel.isEmpty() ? 0 : kPillActionGap + pillActionAdvance(actionLabel);
    const int w = text.width() + actionW + 2 * kPillPadH;
    return {row.center().x() - w / 2, row.top() + kPillMargin, w, text.height() + 2 * kPillPadV};
}

// Larger than the label itself: it has the pill's full height and takes in the padding on the
// right. Without an action it is an empty rectangle.
QRect PillLine::actionRect(const QRect& row) const {
    if (actionLabel.isEmpty()) return {};
    const QRect pill = pillRect(row);
    const int w = pillActionAdvance(actionLabel);
    return {pill.right() - kPillPadH - w, pill.top(), w + kPillPadH, pill.height()};
}

void PillLine::paint(QPainter& p, const QRect& row) const {
    const Tg& tg = TgX::tg();
    const QRect pill = pillRect(row);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(tg.capsule);
    // A low pill gets fully round ends; one of several lines keeps corners of 12.
    const qreal radius = std::min(pill.height() / 2.0, 12.0);
    p.drawRoundedRect(pill, radius, radius);
    p.setFont(pillFont());
    p.setPen(onColor(tg.capsule));
    QRect textBox = pill.adjusted(kPillPadH, kPillPadV, -kPillPadH, -kPillPadV);
    if (!actionLabel.isEmpty()) {
        const QRect action = actionRect(row);
        // Leaves the text exactly its measured width. With text 100 and action 40 the pill is 170
        // wide; from its left edge the action starts at 117 and the text runs from 12 to 111,
        // which is 100 pixels.
        textBox.setRight(action.left() - kPillActionGap);
        QFont f = rowFont(kPillPx, kPillActionWeight);
        f.setUnderline(true);
        p.save();
        p.setFont(f);
        // Takes the right padding off again, so the label is drawn in the width measured for it.
        p.drawText(action.adjusted(0, 0, -kPillPadH, 0), Qt::AlignVCenter | Qt::AlignLeft, actionLabel);
        p.restore();
    }
    p.drawText(textBox, Qt::AlignCenter | Qt::TextWordWrap, text);
    p.restore();
}

// Shapes are given in fractions of the box and scaled by pt, while circles and strokes follow the
// shorter side s, so they stay round in an oblong box. Pen, brush and render hint are restored at
// the end, which lets callers keep their own across the call.
void paintIcon(QPainter& p, Icon icon, const QRectF& b, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(b.width(), b.height());
    const QPointF c = b.center();
    // A tenth of the size, but not under 1.4, below which small icons would look faint: 16 px
    // gives 1.6 and 12 px gives 1.4.
    QPen pen(color, std::max<qreal>(1.4, s / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto pt = [&](qreal x, qreal y) { return QPointF(b.left() + x * b.width(), b.top() + y * b.height()); };
    switch (icon) {
    case Icon::check: {
        QPainterPath path(pt(0.16, 0.52));
        path.lineTo(pt(0.4, 0.74));
        path.lineTo(pt(0.86, 0.28));
        p.drawPath(path);
        break;
    }
    case Icon::checks: {
        QPainterPath a(pt(0.04, 0.52));
        a.lineTo(pt(0.26, 0.74));
        a.lineTo(pt(0.68, 0.28));
        // The second check starts partway down its short arm, past the point where it would cross
        // the first one.
        QPainterPath d(pt(0.42, 0.66));
        d.lineTo(pt(0.5, 0.74));
        d.lineTo(pt(0.96, 0.28));
        p.drawPath(a);
        p.drawPath(d);
        break;
    }
    case Icon::clock:
        p.drawEllipse(c, s * 0.4, s * 0.4);
        p.drawLine(c, c + QPointF(0, -s * 0.24));
        p.drawLine(c, c + QPointF(s * 0.18, 0));
        break;
    case Icon::error:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, s * 0.46, s * 0.46);
        p.setPen(QPen(Qt::white, s / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(0, -s * 0.22), c + QPointF(0, s * 0.06));
        // A point drawn with the wide round-capped pen comes out as the dot of the exclamation
        // mark.
        p.drawPoint(c + QPointF(0, s * 0.22));
        break;
    case Icon::play: {
        QPainterPath tri(pt(0.34, 0.22));
        tri.lineTo(pt(0.8, 0.5));
        tri.lineTo(pt(0.34, 0.78));
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(tri);
        break;
    }
    case Icon::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(pt(0.28, 0.22), pt(0.43, 0.78)), 1.5, 1.5);
        p.drawRoundedRect(QRectF(pt(0.57, 0.22), pt(0.72, 0.78)), 1.5, 1.5);
        break;
    case Icon::file: {
        QPainterPath page(pt(0.28, 0.16));
        page.lineTo(pt(0.58, 0.16));
        page.lineTo(pt(0.74, 0.32));
        page.lineTo(pt(0.74, 0.84));
        page.lineTo(pt(0.28, 0.84));
        page.closeSubpath();
        p.drawPath(page);
        p.drawLine(pt(0.58, 0.16), pt(0.58, 0.32));
        p.drawLine(pt(0.58, 0.32), pt(0.74, 0.32));
        break;
    }
    case Icon::picture:
    // Both draw the same frame, hills and sun; the broken one adds a diagonal stroke across them.
    case Icon::brokenPicture: {
        p.drawRoundedRect(QRectF(pt(0.14, 0.2), pt(0.86, 0.8)), s * 0.06, s * 0.06);
        QPainterPath hill(pt(0.18, 0.74));
        hill.lineTo(pt(0.42, 0.48));
        hill.lineTo(pt(0.58, 0.64));
        hill.lineTo(pt(0.68, 0.54));
        hill.lineTo(pt(0.82, 0.74));
        p.drawPath(hill);
        p.drawEllipse(pt(0.66, 0.34), s * 0.05, s * 0.05);
        if (icon == Icon::brokenPicture) p.drawLine(pt(0.1, 0.1), pt(0.9, 0.9));
        break;
    }
    case Icon::pin: {
        p.setBrush(color);
        p.drawEllipse(pt(0.5, 0.3), s * 0.2, s * 0.2);
        p.drawLine(pt(0.5, 0.5), pt(0.5, 0.92));
        break;
    }
    case Icon::locationPin: {
        QPainterPath drop;
        drop.moveTo(pt(0.5, 0.92));
        drop.cubicTo(pt(0.14, 0.52), pt(0.18, 0.1), pt(0.5, 0.1));
        drop.cubicTo(pt(0.82, 0.1), pt(0.86, 0.52), pt(0.5, 0.92));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(drop);
        // A translucent dark spot in the head of the drop stands for its hole, whatever the icon's
        // colour is.
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(pt(0.5, 0.4), s * 0.12, s * 0.12);
        break;
    }
    }
    p.restore();
}

void paintRing(QPainter& p, const QRectF& box, const QColor& color, double fraction,
               bool indeterminate, qreal stroke) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half the stroke is taken off each side to keep the ring
    // within box.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (indeterminate) {
        // The arc's start follows the app clock, so a repaint shows it turning.
        const int start = int((Clock::I().nowMs() / 4) % 360);
        // Qt takes arc angles in sixteenths of a degree, and negative ones run clockwise. The
        // start moves one degree every 4 ms, a full turn in 1440 ms; the arc covers 100 degrees.
        // Nothing here asks for the next frame, so the caller has to keep repainting.
        p.drawArc(r, -start * 16, -100 * 16);
    } else {
        // Starts at twelve o'clock and runs clockwise: a fraction of 0.25 spans -1440 sixteenths,
        // a quarter turn. Values outside 0..1 are clamped.
        p.drawArc(r, 90 * 16, -int(std::clamp(fraction, 0.0, 1.0) * 360 * 16));
    }
    p.restore();
}

namespace {

// The most characters one clipped line can need.
constexpr int kClippedLineUnits = 400;

// Lays text out in at most maxLines lines; the last one cut with an ellipsis.
QStringList clippedLines(const QFont& font, const QString& whole, int width, int maxLines) {
    QStringList out;
    // A few lines never show more than this; shaping the rest would cost
    // time growing with the text's length.
    const QString text = text_util::headOf(whole, std::max(1, maxLines) * kClippedLineUnits);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // Only the last allowed line with text left over is elided. It gets all of the remaining
        // text, not just its own part, because elidedText adds the ellipsis only when the text is
        // too wide; simplified() turns line breaks in it into spaces.
        if (n == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(),
                                                 Qt::ElideRight, width);
        } else {
            out << part.trimmed();
        }
    }
    layout.endLayout();
    return out;
}

}  // namespace

// Agrees with paintClipped only for the same font, width and maxLines, since both count the lines
// that clippedLines returns. Empty text takes no height.
int clippedHeight(const QFont& font, const QString& text, int width, int maxLines) {
    if (text.isEmpty()) return 0;
    return int(clippedLines(font, text, width, maxLines).size()) * QFontMetrics(font).height();
}

// Only the left, top and width of box are used. Lines go down from its top by the font's height,
// and a box that is too low does not cut them off.
int paintClipped(QPainter& p, const QRect& box, const QFont& font, const QColor& color,
                 const QString& text, int maxLines) {
    if (text.isEmpty()) return 0;
    const QFontMetrics fm(font);
    const QStringList lines = clippedLines(font, text, box.width(), maxLines);
    p.save();
    p.setFont(font);
    p.setPen(color);
    int y = box.top();
    for (const QString& line : lines) {
        p.drawText(QRect(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   line);
        y += fm.height();
    }
    p.restore();
    return y - box.top();
}

}  // namespace fenk::ui::chat::rows
