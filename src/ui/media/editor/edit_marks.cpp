/*
 * Paints a picture and the marks on it, for the screen and the export alike. paintAll() draws the
 * picture and then passes each mark to paintMark(), which picks the painter by the mark's type;
 * exportPng() runs the same path on an image of full size and encodes the result. Mosaic strokes
 * reveal the small copy made by pixelate(), and both sides take the block size from mosaicBlock(),
 * so that the stretched copy lies over the matching part of the picture.
 */
#include "ui/media/editor/edit_marks.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::media_pages {
namespace {

QPen markPen(QRgb colour, double width) {
    return QPen(QColor::fromRgba(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void paintShapeMark(QPainter& p, const ShapeMark& m) {
    // A drag up or to the left gives a negative size, which normalized() turns round. The arrow
    // takes the raw points instead, since its direction matters.
    const QRectF box = QRectF(m.start, m.end).normalized();
    p.setPen(markPen(m.colour, m.width));
    p.setBrush(Qt::NoBrush);
    switch (m.tool) {
    case EditTool::rect: p.drawRect(box); break;
    case EditTool::ellipse: p.drawEllipse(box); break;
    case EditTool::arrow: paintArrow(p, m.start, m.end, QColor::fromRgba(m.colour), m.width); break;
    default: break;
    }
}

void paintMosaicMark(QPainter& p, const PathMark& m, const QImage& mosaic, QSize pictureSize) {
    if (mosaic.isNull()) return;
    // The pixelated copy shows only where the stroke went: the stroke's
    // outline clips one unfiltered stretch of the small copy.
    QPainterPathStroker stroker;
    stroker.setWidth(m.width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath area = stroker.createStroke(strokePath(m.points));
    // The block is worked out from pictureSize, so the copy lines up only if it was made from a
    // picture of that size.
    const int block = mosaicBlock(pictureSize.width(), pictureSize.height());
    p.save();
    // Intersecting keeps a clip that the caller has already set; restore() then removes the
    // stroke's outline again.
    p.setClipPath(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0, 0, double(block) * mosaic.width(), double(block) * mosaic.height()), mosaic);
    p.restore();
}

void paintTextMark(QPainter& p, const TextMark& m, QSize pictureSize) {
    QFont font;
    // A font's pixel size must be above zero, so tiny sizes are raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(m.fontSize))));
    font.setWeight(QFont::DemiBold);
    QTextLayout layout(m.text, font);
    // Text wraps at the right edge of the picture but gets at least two font sizes of room. At x =
    // 790 in a picture 800 wide, size 22 wraps at 44 and not at 10.
    const double wrap = std::max(2 * m.fontSize, pictureSize.width() - m.position.x());
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the next line
        // is created.
        line.setLineWidth(wrap);
        line.setPosition(QPointF(0, y));
        y += 1.2 * m.fontSize;
    }
    layout.endLayout();
    p.setPen(QColor::fromRgba(m.colour));
    layout.draw(&p, m.position);
}

void paintMark(QPainter& p, const Mark& mark, const QImage& mosaic, QSize pictureSize) {
    if (const auto* shape = std::get_if<ShapeMark>(&mark)) {
        paintShapeMark(p, *shape);
    } else if (const auto* path = std::get_if<PathMark>(&mark)) {
        if (path->tool == EditTool::mosaic) {
            paintMosaicMark(p, *path, mosaic, pictureSize);
        } else {
            p.setPen(markPen(path->colour, path->width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(strokePath(path->points));
        }
    } else if (const auto* text = std::get_if<TextMark>(&mark)) {
        paintTextMark(p, *text, pictureSize);
    }
}

}  // namespace

int mosaicBlock(int width, int height) {
    // A side of 1920 gives 21.3, so 21; a side of 400 gives 4.4, which is raised to 6.
    return std::max(6, int(std::lround(std::max(width, height) / 90.0)));
}

QImage pixelate(const QImage& picture) {
    if (picture.isNull()) return {};
    const int block = mosaicBlock(picture.width(), picture.height());
    // Rounding up makes the stretched copy reach past the edges and not fall short. For 1000 x 500
    // the block is 11 and the copy 91 x 46, which covers 1001 x 506.
    const QSize small(std::max(1, int(std::ceil(double(picture.width()) / block))),
                      std::max(1, int(std::ceil(double(picture.height()) / block))));
    return picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPainterPath strokePath(const QList<QPointF>& points) {
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    // A path with only a move strokes nothing; the round cap of the pen turns this short segment
    // into a dot.
    if (points.size() == 1) path.lineTo(points.first() + QPointF(0.01, 0));
    for (int i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    return path;
}

void paintArrow(QPainter& p, QPointF start, QPointF end, const QColor& colour, double width) {
    const QPointF v = end - start;
    const double length = std::hypot(v.x(), v.y());
    // This also keeps the division below away from a zero length.
    if (length < 1) return;
    const QPointF u = v / length;
    const QPointF n(-u.y(), u.x());
    // The head grows with the stroke but takes at most 60 percent of a short arrow. At width 3 the
    // limit is 20: an arrow of 100 gets a head of 20, one of 20 gets 12.
    const double head = std::min(0.6 * length, 4 * width + 8);
    p.save();
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops inside the head, past its base but short of the tip, so there is no gap and
    // the round cap does not blunt the point.
    p.drawLine(start, end - u * (0.7 * head));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPointF base = end - u * head;
    p.drawPolygon(QPolygonF({end, base + n * (head / 2), base - n * (head / 2)}));
    p.restore();
}

bool shapeKept(const ShapeMark& mark, double scale) {
    // Lengths are in picture pixels, so the scale converts them to screen pixels: at 0.5 a drag of
    // 8 counts as 4 and is dropped, while one of 9 counts as 4.5 and is kept.
    const QPointF d = mark.end - mark.start;
    // The margin keeps a drag of exactly 4 screen pixels out despite rounding.
    return std::hypot(d.x(), d.y()) * scale > kMinShapeScreenPx + 1e-6;
}

void paintAll(QPainter& p, const QImage& picture, QSize pictureSize, const QImage& mosaic,
              const QList<Mark>& marks, const Mark* current) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(pictureSize)), picture);
    // List order is stacking order, so later marks cover earlier ones and the mark still being
    // drawn lies on top.
    for (const Mark& mark : marks) paintMark(p, mark, mosaic, pictureSize);
    if (current) paintMark(p, *current, mosaic, pictureSize);
}

QByteArray exportPng(const QImage& picture, const QImage& mosaic, const QList<Mark>& marks) {
    QByteArray png;
    {
        QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Clearing them also lets transparent parts of the
        // picture stay transparent in the PNG.
        out.fill(Qt::transparent);
        QPainter p(&out);
        paintAll(p, picture, picture.size(), mosaic, marks);
        // Painting has to be finished before the image is encoded.
        p.end();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        out.save(&buffer, "PNG");
    }
    return png;
}

}  // namespace fenk::ui::media_pages
