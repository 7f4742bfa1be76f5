/*
 * Paints two kinds of card, one for a pair and one for a year of rings, and turns a painted card
 * into an image and PNG bytes. The wording is worked out first, without a painter; the paint
 * functions then lay the paper and tagline, stack the text downward from the top and give the
 * chart or rings the height that remains. Coordinates are logical units of a fixed card size, so
 * the same painting code serves any scale. The export path sets that scale on the image before
 * calling the painter.
 */
#include "ui/us/cards/card_paint.h"

#include "im/pairs/pairs.h"
#include "services/i18n.h"
#include "ui/us/charts/chart_geometry.h"
#include "ui/us/charts/chart_painters.h"
#include "ui/us/charts/pair_chart_view.h"
#include "ui/widgets/avatar_painter.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace fenk::ui::us::cards {

using charts::CardPalette;
using i18n::t;
using pair_history::PairCardStyle;

namespace {

constexpr const char* kTagline = "Zolva · Speak freely. Stay private.";

// Sizes in logical pixels on any device.
QFont cardFont(const QPainter& p, const QFont& base, double size, int weight, double spacing = 0) {
    // The size is meant in logical pixels, but set in points so that the device's DPI cancels out:
    // 64 on a 96 dpi device becomes 48 pt, which draws at 64 again. Without a device, or with one
    // reporting no DPI, 96 is assumed.
    QFont f = base;
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    f.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 96));
    f.setWeight(QFont::Weight(weight));
    // Unhinted: the card is scaled on screen and rasterised at 3x for export,
    // and hinted advances would move centred text by what was painted before.
    f.setHintingPreference(QFont::PreferNoHinting);
    if (spacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// Ascent plus descent, without leading; the layouts add their own gaps between lines.
double cardLineHeight(const QFont& f) {
    return QFontMetricsF(f).height();
}

// The paper: a radial gradient from the top middle, and the tagline at the
// foot. Answers the content box above the tagline.
QRectF paintPaper(QPainter& p, bool square, const CardPalette& palette, const QFont& base) {
    const QSizeF box = cardSize(square);
    // On the square card the gradient reaches 1.25 * 360 = 450 units, on the tall one 1.7 * 360 =
    // 612.
    const double radius = (square ? 1.25 : 1.7) * std::min(box.width(), box.height());
    QRadialGradient g(QPointF(box.width() / 2, 0), radius);
    const QList<QColor>& bg = palette.background;
    if (bg.size() >= 3) {
        g.setColorAt(0, bg[0]);
        g.setColorAt(0.55, bg[1]);
        g.setColorAt(1, bg[2]);
    }
    p.fillRect(QRectF(QPointF(0, 0), box), g);
    const QFont foot = cardFont(p, base, square ? 9.5 : 11, QFont::Normal);
    const double footH = cardLineHeight(foot);
    const double bottom = square ? 12 : 18;
    const double footTop = box.height() - bottom - footH;
    charts::paintCardText(p, QString::fromUtf8(kTagline), foot, palette.faint, {box.width() / 2, footTop},
                          box.width() - 24);
    return QRectF(0, 0, box.width(), footTop - 6);
}

void paintHiddenFace(QPainter& p, const QRectF& inner, const CardPalette& palette) {
    p.setPen(Qt::NoPen);
    p.setBrush(palette.hiddenFill);
    p.drawEllipse(inner);
    // An outlined heart at 0.42 of the face.
    const double s = inner.width() * 0.42;
    const QPointF c = inner.center();
    QPainterPath heart;
    // The outline starts at the lower tip, climbs the left side to the notch above the centre and
    // returns down the mirrored right side. A face of 66 has an inner circle of 60, which makes s
    // 25.2 and the stroke about 2.5 wide.
    heart.moveTo(c.x(), c.y() + s * 0.42);
    heart.cubicTo(c.x() - s * 0.62, c.y() - s * 0.02, c.x() - s * 0.42, c.y() - s * 0.52, c.x(), c.y() - s * 0.2);
    heart.cubicTo(c.x() + s * 0.42, c.y() - s * 0.52, c.x() + s * 0.62, c.y() - s * 0.02, c.x(), c.y() + s * 0.42);
    p.setPen(QPen(palette.hiddenIcon, std::max(1.5, s * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(heart);
}

// Draws one round face inside a ring. The ring is a full disc of paper colour with the face inset
// by 3 on top, so it also separates overlapping faces. A null person gets the placeholder.
void paintFace(QPainter& p, const QRectF& ring, const CardPerson* person, const CardPalette& palette,
               AvatarPainter* faces, const QFont& base) {
    p.setPen(Qt::NoPen);
    p.setBrush(palette.paper);
    p.drawEllipse(ring);
    const QRectF inner = ring.adjusted(3, 3, -3, -3);
    if (!person) {
        paintHiddenFace(p, inner, palette);
        return;
    }
    // The circular clip must not reach later drawing, hence the save and restore around it.
    p.save();
    QPainterPath clip;
    clip.addEllipse(inner);
    p.setClipPath(clip);
    if (faces) {
        // The aligned rectangle is rounded outward to whole units, and the clip trims what sticks
        // out of the circle.
        faces->paint(p, inner.toAlignedRect(), person->id, person->name, person->face);
    } else {
        p.fillRect(inner, palette.accent);
        const QString initial = person->name.isEmpty() ? QStringLiteral("?") : person->name.left(1).toUpper();
        p.setFont(cardFont(p, base, inner.height() * 0.42, QFont::DemiBold));
        p.setPen(palette.paper);
        p.drawText(inner, Qt::AlignCenter, initial);
    }
    p.restore();
}

// Own face, and the peer's (or the placeholder) shifted left over it by 0.2 of the size.
double paintFaces(QPainter& p, QPointF topLeft, double size, const CardPerson& me, const CardPerson* peer,
                  const CardPalette& palette, AvatarPainter* faces, const QFont& base) {
    // Own face goes first: the second one then covers its right edge, paper ring included.
    paintFace(p, QRectF(topLeft, QSizeF(size, size)), &me, palette, faces, base);
    const QRectF second(topLeft.x() + size * 0.8, topLeft.y(), size, size);
    paintFace(p, second, peer, palette, faces, base);
    // Both faces with the overlap taken off: two of 50 take 90.
    return size * 1.8;
}

// The big numbers as outlines placed by their own bounds: large synthetic-bold
// glyphs otherwise take advances from a process-wide glyph cache whose state
// depends on what was painted before, and an export must not. Answers the
// width taken.
double paintBigNumber(QPainter& p, const QString& text, const QFont& font, const QColor& color, QPointF pos,
                      bool center) {
    const QFontMetricsF fm(font);
    QPainterPath path;
    // The baseline is set one ascent below pos.y, so pos.y means the top of the line, as for the
    // other card texts.
    path.addText(QPointF(0, pos.y() + fm.ascent()), font, text);
    const QRectF bounds = path.boundingRect();
    // Glyph ink rarely starts exactly at the origin, so its left offset is taken off. With ink 60
    // wide starting at 3 and a centre of 180, the shift is 180 - 30 - 3 = 147 and the ink covers
    // 150 to 210.
    const double left = center ? pos.x() - bounds.width() / 2 - bounds.left() : pos.x() - bounds.left();
    p.save();
    p.translate(left, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
    return bounds.width();
}

}  // namespace

QSizeF cardSize(bool square) {
    return square ? QSizeF(360, 360) : QSizeF(360, 640);
}

// Decides what the card says, apart from how it is laid out. Empty strings carry meaning for the
// painter: no days selects the layout without a big number, and no stats frees that line's height
// for the chart.
PairCardTexts pairCardTexts(const PairCardInput& in) {
    const api::PairRecord& r = in.record;
    PairCardTexts out;
    // The peer appears only if the option asks for it, the record allows it and the pair hasn't
    // ended. One failing condition hides both name and face.
    out.showPeer = in.options.showPeer && !r.ended && r.canShowPeer;
    if (out.showPeer) out.peerName = in.peer.name.isEmpty() ? r.peer : in.peer.name;
    // Ended outranks the kind, so a couple that has ended gets the ended heading.
    if (r.ended)
        out.heading = t("pairsHist.card.headEnded");
    else if (r.kind == QLatin1String("couple"))
        out.heading = t("pairsHist.card.headCouple");
    else
        out.heading = t("pairsHist.card.head", {{"kind", pairs::pairKindName(r.kind)}});
    const bool ring = in.options.style == PairCardStyle::ring;
    // The ring style omits the big number here and the days text from the date line below. A
    // negative count is shown as 0 in both places.
    if (!ring) out.days = QString::number(std::max<qint64>(0, r.days));
    QString date = r.ended ? pair_history::cardDate(r.since) + QStringLiteral(" – ") + pair_history::cardDate(r.endDate)
                           : t("pairsHist.card.since", {{"date", pair_history::cardDate(r.since)}});
    if (!ring) date = t("pairsHist.card.days", {{"n", std::max<qint64>(0, r.days)}}) + QStringLiteral(" · ") + date;
    out.dateLine = date;
    // Stats stay empty when the option is off or when statsOf has none for this record.
    if (in.options.stats)
        if (const auto stats = pair_history::statsOf(r)) out.stats = pair_history::statsText(*stats);
    return out;
}

// Lays out the card from the top down, with y as the next free line. The square form puts the
// texts beside the faces, the tall form centres them below; both then share the chart and stats
// code at the end.
void paintPairCard(QPainter& p, const PairCardInput& in, const CardPalette& palette, const QFont& base,
                   AvatarPainter* faces) {
    const bool square = in.options.square;
    const PairCardTexts texts = pairCardTexts(in);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = paintPaper(p, square, palette, base);
    const double side = square ? 18 : 24;
    const double width = content.width() - 2 * side;
    // A null peer makes paintFaces draw the placeholder, so hiding someone never passes their name
    // or picture to the face painter.
    const CardPerson* peer = texts.showPeer ? &in.peer : nullptr;
    double y = square ? 18 : 40;
    if (square) {
        const double face = 50;
        const double facesW = paintFaces(p, {side, y}, face, in.me, peer, palette, faces, base);
        // Faces of 50 take 90, so the texts start at 18 + 90 + 12 = 120 and have 360 - 18 - 120 =
        // 222 to the right margin.
        const double left = side + facesW + 12;
        const double textW = content.width() - side - left;
        QString heading = texts.heading;
        if (texts.showPeer) heading += QStringLiteral(" · ") + texts.peerName;
        const QFont headFont = cardFont(p, base, 13, QFont::DemiBold, 1);
        charts::paintCardText(p, heading, headFont, palette.strong, {left, y}, textW, false);
        const double lineTop = y + cardLineHeight(headFont) + 2;
        double x = left;
        if (!texts.days.isEmpty()) {
            const QFont daysFont = cardFont(p, base, 38, QFont::ExtraBold);
            x += paintBigNumber(p, texts.days, daysFont, palette.accent, {x, lineTop - 6}, false) + 8;
            const QFont dateFont = cardFont(p, base, 11, QFont::Normal);
            // The date stands to the right of the number, 0.62 of the way down its line. A very
            // long number can use up the row, so the width is kept at 10 or more.
            charts::paintCardText(p, texts.dateLine, dateFont, palette.muted,
                                  {x, lineTop - 6 + cardLineHeight(daysFont) * 0.62}, std::max(10.0, left + textW - x),
                                  false);
        } else {
            charts::paintCardText(p, texts.dateLine, cardFont(p, base, 11, QFont::Normal), palette.muted, {x, lineTop},
                                  textW, false);
        }
        // Only the face height counts here, so the chart starts at 18 + 50 + 10 = 78 whatever the
        // texts beside it take.
        y += face + 10;
    } else {
        const double face = 66;
        // Must match the width paintFaces uses, because the centring needs it before anything is
        // drawn.
        const double facesW = face * 1.8;
        paintFaces(p, {(content.width() - facesW) / 2, y}, face, in.me, peer, palette, faces, base);
        y += face + 10;
        const double mid = content.width() / 2;
        if (texts.showPeer) {
            const QFont nameFont = cardFont(p, base, 12, QFont::Normal);
            charts::paintCardText(p, texts.peerName, nameFont, palette.muted, {mid, y}, width);
            y += cardLineHeight(nameFont) + 4;
        }
        const QFont headFont = cardFont(p, base, 15, QFont::DemiBold, 3);
        charts::paintCardText(p, texts.heading, headFont, palette.strong, {mid, y}, width);
        y += cardLineHeight(headFont) + 4;
        if (!texts.days.isEmpty()) {
            const QFont daysFont = cardFont(p, base, 64, QFont::ExtraBold);
            paintBigNumber(p, texts.days, daysFont, palette.accent, {mid, y}, true);
            y += cardLineHeight(daysFont);
        } else {
            y += 8;
        }
        const QFont dateFont = cardFont(p, base, 12, QFont::Normal);
        charts::paintCardText(p, texts.dateLine, dateFont, palette.muted, {mid, y}, width);
        y += cardLineHeight(dateFont) + 22;
    }
    const QFont statsFont = cardFont(p, base, square ? 10 : 11.5, QFont::Normal);
    // The stats line is reserved before the chart is sized. Its 6 units of gap are the same 6
    // added below chart.bottom(), which makes the line end at the content's bottom.
    const double statsH = texts.stats.isEmpty() ? 0 : cardLineHeight(statsFont) + 6;
    const QRectF chart(side, y, width, std::max(0.0, content.bottom() - y - statsH));
    // With hardly any height left, the chart is skipped and the texts remain.
    if (chart.height() > 8) {
        p.save();
        // The chart painter receives a size but no position, so the origin is moved to the chart's
        // corner.
        p.translate(chart.topLeft());
        charts::paintPairChart(p, chart.size(), in.record, in.now, in.options.style, palette, base);
        p.restore();
    }
    if (!texts.stats.isEmpty())
        charts::paintCardText(p, texts.stats, statsFont, palette.muted, {content.width() / 2, chart.bottom() + 6},
                              width);
    p.restore();
}

// Builds the title, summary and legend of one year. Legend lines keep the order of year.entries;
// paintRingCard relies on this to give a ring and its legend line the same colour by index.
RingCardTexts ringCardTexts(const pair_history::RingYear& year) {
    RingCardTexts out;
    out.title = t("pairsHist.ring.title", {{"year", QString::number(year.year)}});
    if (year.entries.isEmpty()) {
        out.summary = t("pairsHist.ring.empty");
        return out;
    }
    out.summary = t("pairsHist.ring.count", {{"n", qint64(year.entries.size())}}) + QStringLiteral(" · ") +
                  t("pairsHist.ring.togetherDays", {{"n", qint64(year.days)}});
    for (const auto& e : year.entries)
        out.legend << pairs::pairEmoji(e.kind) + QLatin1Char(' ') + pairs::pairKindName(e.kind) +
                          QStringLiteral(" · ") + t("pairsHist.ring.days", {{"n", qint64(e.days)}});
    return out;
}

// Title and summary come first, then the legend is measured without being drawn, the rings take
// the largest square that fits between, and the legend is drawn last beneath them.
void paintRingCard(QPainter& p, const pair_history::RingYear& year, bool square, const CardPalette& palette,
                   const QFont& base) {
    const RingCardTexts texts = ringCardTexts(year);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = paintPaper(p, square, palette, base);
    const double side = 20;
    const double width = content.width() - 2 * side;
    const double mid = content.width() / 2;
    double y = square ? 18 : 44;
    const QFont titleFont = cardFont(p, base, square ? 14 : 17, QFont::Bold, 1.5);
    charts::paintCardText(p, texts.title, titleFont, palette.strong, {mid, y}, width);
    y += cardLineHeight(titleFont) + 4;
    const QFont summaryFont = cardFont(p, base, 12, QFont::Normal);
    charts::paintCardText(p, texts.summary, summaryFont, palette.muted, {mid, y}, width);
    y += cardLineHeight(summaryFont) + (square ? 8 : 22);

    // The legend wraps: lay it out first to know what is left for the rings.
    const QFont legendFont = cardFont(p, base, 11, QFont::Normal);
    const QFontMetricsF lfm(legendFont);
    struct Item {
        QString text{};
        QColor color{};
        double w = 0;
    };
    QList<QList<Item>> lines;
    double lineW = 0;
    // At least 1, so that an empty ring palette doesn't cause a division by zero in the modulo.
    // With more entries than colours, the colours repeat.
    const int colours = std::max<int>(1, int(palette.rings.size()));
    for (int i = 0; i < texts.legend.size(); ++i) {
        // An item is a dot 8 wide, a gap of 5 and the text; the 13 used when drawing is this 8 +
        // 5.
        Item item{texts.legend[i], palette.rings.value(i % colours), 8 + 5 + lfm.horizontalAdvance(texts.legend[i])};
        // A line breaks when the next item and its gap of 14 no longer fit. With 320 available,
        // two items of 150 take 314 and a third starts a new line. An item wider than the card
        // still gets a line to itself.
        if (lines.isEmpty() || (lineW > 0 && lineW + 14 + item.w > width)) {
            lines.append(QList<Item>());
            lineW = 0;
        }
        lineW += (lineW > 0 ? 14 : 0) + item.w;
        lines.back().append(item);
    }
    const double legendLineH = lfm.height() + 4;
    // Includes the gap between rings and legend, which must equal the one added to
    // ringBox.bottom() below, or the legend would run past the content box.
    const double legendH = lines.isEmpty() ? 0 : (square ? 6 : 18) + lines.size() * legendLineH;
    const double avail = std::max(0.0, content.bottom() - y - legendH);
    const double ringSide = std::min(width, avail);
    const QRectF ringBox(mid - ringSide / 2, y, ringSide, ringSide);
    if (ringSide > 8) {
        QList<charts::RingInput> rings;
        for (int i = 0; i < year.entries.size(); ++i)
            rings << charts::RingInput{palette.rings.value(i % colours), year.entries[i].from, year.entries[i].to};
        p.save();
        p.translate(ringBox.topLeft());
        charts::paintRings(p, ringBox.size(), rings, palette, false);
        p.restore();
        // The numbers scale with the rings: a side of 200 gives 32 for the days and 10 for the
        // unit. The unit stops shrinking at 7, reached below a side of 140.
        const QFont daysFont = cardFont(p, base, 0.16 * ringSide, QFont::ExtraBold);
        const QFont unitFont = cardFont(p, base, std::max(7.0, 0.05 * ringSide), QFont::Normal);
        const double block = cardLineHeight(daysFont) + cardLineHeight(unitFont);
        // Number and unit are centred as one block, so the number itself sits a little above the
        // middle.
        const double top = ringBox.center().y() - block / 2;
        paintBigNumber(p, QString::number(year.days), daysFont, palette.accent, {mid, top}, true);
        charts::paintCardText(p, t("pairsHist.card.days", {{"n", year.days}}), unitFont, palette.muted, {mid, top + cardLineHeight(daysFont)},
                              ringSide);
    }
    y = ringBox.bottom() + (square ? 6 : 18);
    for (const auto& line : lines) {
        double total = 0;
        for (const Item& it : line) total += it.w;
        total += 14 * (line.size() - 1);
        // A line wider than the card starts at the left margin instead of running off the left
        // edge.
        double x = mid - std::min(total, width) / 2;
        for (const Item& it : line) {
            p.setPen(Qt::NoPen);
            p.setBrush(it.color);
            // legendLineH holds 4 units of line gap; half of it minus 2 is the middle of the text
            // itself.
            p.drawEllipse(QPointF(x + 4, y + legendLineH / 2 - 2), 4, 4);
            charts::paintCardText(p, it.text, legendFont, palette.ink, {x + 13, y}, it.w - 13, false);
            x += it.w + 14;
        }
        y += legendLineH;
    }
    p.restore();
}

// Runs a card painter on an image of the export width. The device pixel ratio lets the painter
// keep using logical units: an export width of 1080 would give a ratio of 3 and a tall image of
// 1080 by 1920.
QImage renderCardImage(bool square, const std::function<void(QPainter&)>& paint) {
    const QSizeF logical = cardSize(square);
    const double ratio = kExportWidth / logical.width();
    QImage image(QSize(kExportWidth, int(std::lround(logical.height() * ratio))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    // Painting must be finished before the image is handed out.
    p.end();
    return image;
}

// Returns nothing when the encoder fails or writes no bytes, so a caller never gets an empty PNG.
std::optional<QByteArray> encodePng(QImage image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool ok = image.save(&buffer, "PNG");
    // Drops this function's hold on the pixels once they are encoded, as an export image is large.
    image = QImage();
    if (!ok || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

}  // namespace fenk::ui::us::cards
