#pragma once
// Line icons of the media screens, painted (no icon files) so they take any
// colour; a button's disabled state shows them dimmed.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;
class QToolButton;

namespace fenk::ui::media_pages {

enum class MediaIcon {
    zoomIn, zoomOut, grid, download, close, chevronLeft, chevronRight, back,
    play, pause, playCircle, brokenPicture, picture,
    rect, ellipse, arrow, brush, title, mosaic, undo,
    chatBubble, file, link, voice,
};

void paintMediaIcon(QPainter& p, MediaIcon icon, const QRectF& box, const QColor& color);
QIcon mediaIcon(MediaIcon icon, const QColor& color, int size = 22);

// A flat icon button with a tooltip and an object name for tests.
QToolButton* mediaButton(MediaIcon icon, const QString& tooltip, const QString& objectName,
                         const QColor& color = Qt::white, int size = 22);

}  // namespace fenk::ui::media_pages
