#pragma once
// The marks of the image editor and how they are painted. All geometry is in
// picture pixels, so the screen (scaled) and the export (full size) draw the
// same marks.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <array>
#include <variant>

class QPainter;

namespace fenk::ui::media_pages {

enum class EditTool { rect, ellipse, arrow, pen, text, mosaic };

struct ShapeMark {
    EditTool tool = EditTool::rect;  // rect, ellipse or arrow
    QRgb colour = 0;
    double width = 3;
    QPointF start{}, end{};
};
struct PathMark {
    EditTool tool = EditTool::pen;  // pen or mosaic
    QRgb colour = 0;
    double width = 3;
    QList<QPointF> points{};  // at least one
};
struct TextMark {
    QPointF position{};
    QString text{};
    QRgb colour = 0;
    double fontSize = 22;
};
using Mark = std::variant<ShapeMark, PathMark, TextMark>;

inline constexpr std::array<QRgb, 6> kEditorColours = {0xFFF5222D, 0xFFFADB14, 0xFF52C41A,
                                                      0xFF1890FF, 0xFFFFFFFF, 0xFF000000};
// Strokes are this wide on screen whatever the zoom.
constexpr double kStrokeScreenPx = 3;
constexpr double kMosaicScreenPx = 22;
constexpr double kTextScreenPx = 22;
// A shape dragged over this many screen pixels or less is dropped.
constexpr double kMinShapeScreenPx = 4;

// The mosaic's block: the larger of 6 and the longer side / 90, rounded.
int mosaicBlock(int width, int height);
// The picture scaled down by its block (each side at least 1 pixel).
QImage pixelate(const QImage& picture);
// Through every point; one point gets a tiny segment so a click leaves a dot.
QPainterPath strokePath(const QList<QPointF>& points);
// A line with a filled head from start to end; nothing under 1 pixel long.
void paintArrow(QPainter& p, QPointF start, QPointF end, const QColor& colour, double width);
// Whether a finished shape drag is kept at this screen scale.
bool shapeKept(const ShapeMark& mark, double scale);

// The picture (drawn into its own size, whatever the copy's resolution) and
// the marks in order.
void paintAll(QPainter& p, const QImage& picture, QSize pictureSize, const QImage& mosaic,
              const QList<Mark>& marks, const Mark* current = nullptr);
// The edited picture at full size as PNG.
QByteArray exportPng(const QImage& picture, const QImage& mosaic, const QList<Mark>& marks);

}  // namespace fenk::ui::media_pages
