/*
 * Draws stickers from vector shapes rather than image files. stickerPixmap() looks up a face and a
 * mark by the sticker's id, paints the mascot's body, then the face around the centre that the
 * body returned, then the mark. All coordinates are on a 100 x 100 canvas with y growing downward,
 * which the painter scales to the wanted side. Finished pixmaps are kept in a cache.
 */
#include "ui/widgets/sticker_art.h"

#include "services/stickers.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace fenk::ui::sticker_art {

namespace {

enum class Face { joy, smile, sad, cross, shock, love, sleep, calm };
enum class Mark { none, heart, tear, zz, sweat, question, bang, dots, star, cross, check, sun, moon, wave, bowl, house };

struct ArtLook {
    Face face;
    Mark mark;
};

// The table is built on the first call and shared afterwards. Ids must match exactly; an unknown
// one gets a smile without a mark.
ArtLook artLookOf(const QString& id) {
    static const QHash<QString, ArtLook> looks = {
        {"hello", {Face::smile, Mark::wave}},   {"morning", {Face::joy, Mark::sun}},
        {"night", {Face::sleep, Mark::moon}},   {"bye", {Face::smile, Mark::wave}},
        {"ok", {Face::smile, Mark::check}},     {"got", {Face::calm, Mark::check}},
        {"okay", {Face::joy, Mark::check}},     {"no", {Face::cross, Mark::cross}},
        {"wait", {Face::calm, Mark::dots}},     {"what", {Face::shock, Mark::question}},
        {"thanks", {Face::joy, Mark::heart}},   {"sorry", {Face::sad, Mark::sweat}},
        {"haha", {Face::joy, Mark::none}},      {"great", {Face::joy, Mark::star}},
        {"snicker", {Face::smile, Mark::none}}, {"shy", {Face::love, Mark::none}},
        {"proud", {Face::smile, Mark::star}},   {"cry", {Face::sad, Mark::tear}},
        {"hmph", {Face::cross, Mark::none}},    {"wronged", {Face::sad, Mark::tear}},
        {"angry", {Face::cross, Mark::bang}},   {"speechless", {Face::calm, Mark::dots}},
        {"shocked", {Face::shock, Mark::bang}}, {"tired", {Face::sleep, Mark::sweat}},
        {"hug", {Face::love, Mark::heart}},     {"kiss", {Face::love, Mark::heart}},
        {"miss", {Face::sad, Mark::heart}},     {"love", {Face::love, Mark::heart}},
        {"cheer", {Face::joy, Mark::star}},     {"toil", {Face::calm, Mark::sweat}},
        {"doing", {Face::calm, Mark::sweat}},   {"eat", {Face::joy, Mark::bowl}},
        {"busy", {Face::cross, Mark::sweat}},   {"home", {Face::smile, Mark::house}},
    };
    return looks.value(id, ArtLook{Face::smile, Mark::none});
}

// The mascot's body on a 100 x 100 canvas; returns the face centre.
QPointF paintMascotBody(QPainter& p, const QString& mascot) {
    const QPen outline(QColor(70, 60, 60), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    if (mascot == "mao") {
        p.setBrush(QColor(247, 176, 92));
        // Both ears are open triangles whose feet lie inside the head. They are painted first, so
        // the head's ellipse covers the missing base lines.
        QPainterPath ears;
        ears.moveTo(22, 38); ears.lineTo(26, 12); ears.lineTo(44, 28);
        ears.moveTo(78, 38); ears.lineTo(74, 12); ears.lineTo(56, 28);
        p.drawPath(ears);
        p.drawEllipse(QRectF(14, 22, 72, 66));
        p.setPen(QPen(QColor(70, 60, 60), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The sign mirrors the whiskers about x = 50: they run from 28 to 14 on the left and from
        // 72 to 86 on the right.
        for (int side : {-1, 1}) {
            p.drawLine(QPointF(50 + side * 22, 62), QPointF(50 + side * 36, 58));
            p.drawLine(QPointF(50 + side * 22, 66), QPointF(50 + side * 36, 68));
        }
        return {50, 56};
    }
    if (mascot == "yun") {
        p.setBrush(QColor(176, 214, 250));
        QPainterPath cloud;
        cloud.addEllipse(QRectF(10, 40, 40, 40));
        cloud.addEllipse(QRectF(26, 20, 50, 50));
        cloud.addEllipse(QRectF(52, 38, 40, 42));
        cloud.addRoundedRect(QRectF(16, 56, 70, 28), 14, 14);
        // Merges the four overlapping shapes into one outline. Without it the inner contours would
        // be stroked, and the default odd-even fill would leave holes where two shapes overlap.
        p.drawPath(cloud.simplified());
        return {51, 58};
    }
    // tuanzi: a rice ball with a strip of seaweed.
    p.setBrush(QColor(255, 250, 244));
    // Any mascot name other than the two above ends up here. The path is mirrored about x = 50 and
    // closes at its starting point.
    QPainterPath ball;
    ball.moveTo(50, 14);
    ball.cubicTo(78, 14, 92, 62, 88, 76);
    ball.cubicTo(84, 90, 16, 90, 12, 76);
    ball.cubicTo(8, 62, 22, 14, 50, 14);
    p.drawPath(ball);
    p.setBrush(QColor(48, 84, 62));
    p.drawRoundedRect(QRectF(36, 70, 28, 17), 3, 3);
    return {50, 52};
}

// Everything is placed relative to c, so one set of faces fits all the bodies.
void paintArtFace(QPainter& p, Face face, QPointF c) {
    const QColor ink(60, 50, 50);
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // For a centre of (50, 56) the eyes sit at (38, 52) and (62, 52).
    const QPointF le = c + QPointF(-12, -4), re = c + QPointF(12, -4);
    auto arcEyes = [&](bool up) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. A
        // start of 0 with a span of 180 therefore draws the upper half, an arched eye, and a start
        // of 180 the lower half, a closed one.
        for (QPointF e : {le, re}) p.drawArc(QRectF(e.x() - 5, e.y() - 4, 10, 8), up ? 0 : 180 * 16, 180 * 16);
    };
    auto dotEyes = [&](qreal r) {
        p.setBrush(ink);
        for (QPointF e : {le, re}) p.drawEllipse(e, r, r);
        // Clears the fill again, so that shapes drawn after the eyes start out hollow.
        p.setBrush(Qt::NoBrush);
    };
    switch (face) {
    case Face::joy:
        arcEyes(true);
        p.setBrush(QColor(232, 98, 98));
        // A chord closes the arc with a straight line and fills it, which gives an open mouth with
        // a flat top.
        p.drawChord(QRectF(c.x() - 9, c.y() + 1, 18, 14), 180 * 16, 180 * 16);
        break;
    case Face::smile:
        dotEyes(2.8);
        p.drawArc(QRectF(c.x() - 7, c.y() + 1, 14, 9), 180 * 16, 180 * 16);
        break;
    case Face::sad:
        dotEyes(2.6);
        // Starting at 0 draws the upper half, so the mouth bends down where the smile's bends up.
        p.drawArc(QRectF(c.x() - 7, c.y() + 8, 14, 8), 0, 180 * 16);
        p.drawLine(le + QPointF(-5, -8), le + QPointF(4, -6));
        p.drawLine(re + QPointF(5, -8), re + QPointF(-4, -6));
        break;
    case Face::cross:
        // The brows drop towards the middle, from 9 above the eye's centre at the outer end to 5
        // at the inner one.
        p.drawLine(le + QPointF(-6, -9), le + QPointF(4, -5));
        p.drawLine(re + QPointF(6, -9), re + QPointF(-4, -5));
        dotEyes(2.6);
        p.drawLine(c + QPointF(-6, 10), c + QPointF(6, 10));
        break;
    case Face::shock:
        // No brush is set at this point, so eyes and mouth are rings.
        for (QPointF e : {le, re}) p.drawEllipse(e, 4.5, 4.5);
        p.drawEllipse(QRectF(c.x() - 4, c.y() + 5, 8, 10));
        break;
    case Face::love:
        arcEyes(true);
        p.drawArc(QRectF(c.x() - 6, c.y() + 2, 12, 8), 180 * 16, 180 * 16);
        break;
    case Face::sleep:
        arcEyes(false);
        p.drawEllipse(QRectF(c.x() - 3, c.y() + 6, 6, 6));
        break;
    case Face::calm:
        p.drawLine(le + QPointF(-4, 0), le + QPointF(4, 0));
        p.drawLine(re + QPointF(-4, 0), re + QPointF(4, 0));
        p.drawLine(c + QPointF(-5, 9), c + QPointF(5, 9));
        break;
    }
    // Cheeks.
    p.setPen(Qt::NoPen);
    // Painted last and without an outline, as a translucent tint; the love face gets the stronger
    // one.
    p.setBrush(QColor(255, 130, 140, face == Face::love ? 190 : 110));
    p.drawEllipse(le + QPointF(-6, 9), 5, 3);
    p.drawEllipse(re + QPointF(6, 9), 5, 3);
}

void paintHeart(QPainter& p, QPointF at, qreal s, const QColor& color) {
    QPainterPath h;
    h.moveTo(at + QPointF(0, s * 0.35));
    h.cubicTo(at + QPointF(-s, -s * 0.4), at + QPointF(-s * 0.35, -s), at + QPointF(0, -s * 0.35));
    h.cubicTo(at + QPointF(s * 0.35, -s), at + QPointF(s, -s * 0.4), at + QPointF(0, s * 0.35));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(h);
}

void paintArtMark(QPainter& p, Mark mark) {
    const QColor ink(60, 50, 50);
    // Centre for most marks, in the upper right corner beside the body.
    const QPointF at(84, 18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QFont f;
    // Counted in canvas units, so the letters scale with the sticker just as the shapes do.
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    switch (mark) {
    case Mark::none: break;
    case Mark::heart: paintHeart(p, at, 11, QColor(240, 84, 110)); break;
    case Mark::tear:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 170, 240));
        // The tears have fixed canvas positions, whatever centre the body returned for the face.
        p.drawEllipse(QRectF(26, 54, 7, 11));
        p.drawEllipse(QRectF(67, 54, 7, 11));
        break;
    case Mark::zz: p.drawText(QRectF(70, 4, 28, 24), Qt::AlignCenter, "Zz"); break;
    case Mark::sweat:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 170, 240));
        p.drawEllipse(QRectF(78, 24, 8, 12));
        break;
    case Mark::question: p.setPen(QColor(90, 120, 230)); p.drawText(QRectF(72, 2, 24, 28), Qt::AlignCenter, "?"); break;
    case Mark::bang: p.setPen(QColor(230, 80, 60)); p.drawText(QRectF(72, 2, 24, 28), Qt::AlignCenter, "!"); break;
    case Mark::dots: p.drawText(QRectF(68, 2, 30, 24), Qt::AlignCenter, "…"); break;
    case Mark::star: {
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between radius 11 and 4.5. The first is turned
        // to -90 degrees, straight up, and lands at (84, 7); the odd ones form the inner corners.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4.5 : 11;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt = at + QPointF(r * std::cos(a), r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 196, 40));
        p.drawPath(star);
        break;
    }
    case Mark::cross:
        p.setPen(QPen(QColor(230, 80, 60), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at + QPointF(-7, -7), at + QPointF(7, 7));
        p.drawLine(at + QPointF(7, -7), at + QPointF(-7, 7));
        break;
    case Mark::check:
        p.setPen(QPen(QColor(60, 170, 90), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({at + QPointF(-8, 0), at + QPointF(-2, 6), at + QPointF(9, -7)}));
        break;
    case Mark::sun:
        p.setPen(QPen(QColor(255, 170, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(255, 196, 40));
        p.drawEllipse(at, 6, 6);
        // Eight rays, 45 degrees apart, run from radius 9 to 13, which leaves a gap around the
        // disc of radius 6.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(at + QPointF(9 * std::cos(a), 9 * std::sin(a)), at + QPointF(13 * std::cos(a), 13 * std::sin(a)));
        }
        break;
    case Mark::moon: {
        QPainterPath moon;
        moon.addEllipse(at, 10, 10);
        QPainterPath bite;
        // Cutting a slightly smaller circle, shifted right and up, out of the disc leaves a
        // crescent that opens to the upper right.
        bite.addEllipse(at + QPointF(5, -4), 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 80));
        p.drawPath(moon.subtracted(bite));
        break;
    }
    case Mark::wave:
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(255, 232, 200));
        p.drawEllipse(at + QPointF(0, 6), 8, 8);
        // Spans 20 to 80 degrees, a short stroke above and to the right of the round shape.
        p.drawArc(QRectF(at.x() - 16, at.y() - 14, 32, 28), 20 * 16, 60 * 16);
        break;
    case Mark::bowl:
        p.setBrush(QColor(235, 120, 90));
        // The lower half of the ellipse, with its flat rim at y = 19; the two sticks below end
        // just above it.
        p.drawChord(QRectF(68, 6, 30, 26), 180 * 16, 180 * 16);
        p.drawLine(QPointF(76, 4), QPointF(84, 18));
        p.drawLine(QPointF(82, 2), QPointF(88, 18));
        break;
    case Mark::house: {
        p.setBrush(QColor(255, 220, 160));
        p.drawRect(QRectF(74, 16, 20, 14));
        QPainterPath roof;
        // Painted after the walls and one unit over their top edge, with eaves 4 units wider on
        // either side.
        roof.moveTo(70, 17); roof.lineTo(84, 4); roof.lineTo(98, 17); roof.closeSubpath();
        p.setBrush(QColor(220, 90, 70));
        p.drawPath(roof);
        break;
    }
    }
}

}  // namespace

QPixmap stickerPixmap(const Sticker& sticker, int side, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    // Size and pixel ratio belong to the key because each pixmap is rendered for one exact
    // resolution.
    const QString key = sticker.asset() + '@' + QString::number(side) + 'x' + QString::number(dpr);
    if (auto it = cache.constFind(key); it != cache.cend()) return *it;
    // A side of 96 at a ratio of 1.5 gives 144 x 144 device pixels. The painter still counts 96
    // units across, and the scale of 0.96 below turns those into the canvas's 100.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(side / 100.0, side / 100.0);
    const ArtLook look = artLookOf(sticker.id);
    const QPointF face = paintMascotBody(p, stickers::validMascot(sticker.mascot));
    paintArtFace(p, look.face, face);
    paintArtMark(p, look.mark);
    // Painting must be over before the pixmap is shared with the cache and the caller.
    p.end();
    // Drops everything at once rather than the oldest entries, so the cache never holds more than
    // 601. Pixmaps already handed out stay valid, since their data is shared by reference count.
    if (cache.size() > 600) cache.clear();
    cache.insert(key, pm);
    return pm;
}

}  // namespace fenk::ui::sticker_art
