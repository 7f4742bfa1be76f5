/*
 * Draws a map from two values, centre_ and a fractional zoom_, and turns mouse input into changes
 * of them. Dragging, the wheel and fitTo() all go through moveTo(), which limits the values, asks
 * for a repaint and emits cameraMoved(). Each paint works out the visible tiles anew, asks the
 * source for them, and puts the markers on top through toScreen().
 */
#include "ui/map/tile_map_view.h"

#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace fenk::map {

namespace {
// Luminance with the Rec. 709 weights, alpha kept.
QImage pausedFaceGrey(const QImage& face) {
    // This format gives each pixel 32 bits with colour not multiplied by alpha, which the QRgb
    // cast and the weights below rely on.
    QImage out = face.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // The 0.5 rounds to the nearest level: pure red gives 54.2 + 0.5, cut to 54, and white
            // stays 255.
            const int l = int(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c) + 0.5);
            line[x] = qRgba(l, l, l, qAlpha(c));
        }
    }
    return out;
}
}  // namespace

TileMapView::TileMapView(QWidget* parent) : QWidget(parent) {
    setObjectName("tile-map");
    setMinimumSize(200, 200);
    setCursor(Qt::OpenHandCursor);
}

void TileMapView::setTileSource(TileSource* source) {
    source_ = source;
    // A source has a single changed callback, so one shared by two views would repaint only the
    // view set last.
    if (source_) source_->changed = [this] { update(); };
    update();
}

void TileMapView::setMarkers(QList<MapMarker> markers) {
    markers_ = std::move(markers);
    update();
}

void TileMapView::moveTo(GeoPoint centre, double zoom) {
    // The remainder brings the longitude into -180..180, so panning east past the date line to 190
    // continues at -170. Latitude has no such wrap and stops at the limit.
    centre_ = {std::clamp(centre.lat, -kMaxLatitude, kMaxLatitude), std::remainder(centre.lng, 360.0)};
    zoom_ = std::clamp(zoom, double(kMinZoom), double(kMaxZoom));
    update();
    emit cameraMoved();
}

void TileMapView::fitTo(const QList<GeoPoint>& points, double padding, int maxZoom) {
    if (points.isEmpty()) return;
    // The fit uses the widget's present size, so a call before the layout has settled fits the
    // wrong area; wait for becameReady().
    moveTo(fitCentre(points), fitZoom(points, size(), padding, maxZoom));
}

QPointF TileMapView::toScreen(GeoPoint p) const {
    const QPointF c = worldPixel(centre_, zoom_);
    return worldPixel(p, zoom_) - c + QPointF(width() / 2.0, height() / 2.0);
}

void TileMapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTiles(p);
    paintMarkers(p);
    if (!ready_) {
        ready_ = true;
        // Queued so that a handler that moves the camera runs after this paint event, not inside
        // it. ready_ is set first, which keeps this to one signal.
        QMetaObject::invokeMethod(this, &TileMapView::becameReady, Qt::QueuedConnection);
    }
}

void TileMapView::paintTiles(QPainter& p) {
    const ui::Tg& tg = ui::TgX::tg(this);
    p.fillRect(rect(), tg.bgGrouped);
    // Tiles exist for whole levels only, so the level below is stretched: zoom 4.5 uses level 4 at
    // scale 1.41, and a 256-pixel tile covers about 362 pixels.
    const int z = int(std::floor(zoom_));
    const double scale = std::pow(2.0, zoom_ - z);
    const double tile = kTileSize * scale;
    const QPointF c = worldPixel(centre_, z) * scale;
    const QPointF origin = QPointF(width() / 2.0, height() / 2.0) - c;  // screen point of world (0,0)
    const int tiles = 1 << z;
    // Columns are left unlimited because the world repeats sideways. Rows are cut to 0..tiles - 1,
    // and the background filled above shows beyond them.
    const int firstX = int(std::floor(-origin.x() / tile)), lastX = int(std::floor((width() - origin.x()) / tile));
    const int firstY = std::max(0, int(std::floor(-origin.y() / tile)));
    const int lastY = std::min(tiles - 1, int(std::floor((height() - origin.y()) / tile)));
    QFont small = font();
    small.setPixelSize(11);  // the widget font may be sized in pixels: no point size to scale
    p.setFont(small);
    for (int ty = firstY; ty <= lastY; ++ty)
        for (int tx = firstX; tx <= lastX; ++tx) {
            // The second % is needed because C++ keeps the sign: with 8 tiles, column -1 becomes 7
            // and column 8 becomes 0. The cell itself is still placed by the unwrapped tx.
            const int wrapped = ((tx % tiles) + tiles) % tiles;
            const QRectF cell(origin.x() + tx * tile, origin.y() + ty * tile, tile, tile);
            const QImage img = source_ ? source_->tile(z, wrapped, ty) : QImage();
            if (!img.isNull()) {
                p.drawImage(cell, img);
                continue;
            }
            // Offline: the grid and each tile's top-left coordinate.
            p.setPen(QPen(tg.line, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
            const GeoPoint corner = geoAt(QPointF(wrapped * kTileSize, ty * kTileSize), z);
            p.setPen(tg.textMuted);
            p.drawText(cell.adjusted(6, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("%1/%2/%3\n%4, %5")
                           .arg(z)
                           .arg(wrapped)
                           .arg(ty)
                           .arg(corner.lat, 0, 'f', 4)
                           .arg(corner.lng, 0, 'f', 4));
        }
    p.setPen(tg.textMuted);
    p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("%1, %2  z%3").arg(centre_.lat, 0, 'f', 5).arg(centre_.lng, 0, 'f', 5).arg(zoom_, 0, 'f', 1));
}

void TileMapView::paintMarkers(QPainter& p) {
    const ui::Tg& tg = ui::TgX::tg(this);
    for (const MapMarker& m : markers_) {
        const QPointF at = toScreen(m.at);
        if (!m.face.isNull()) {
            paintFaceMarker(p, m, at);
            continue;
        }
        p.setPen(QPen(tg.bg, 3));
        p.setBrush(m.color);
        p.drawEllipse(at, 10, 10);
        if (m.label.isEmpty()) continue;
        // Measured with the painter's own font, which is still the 11-pixel one set in
        // paintTiles(). The plate ends 18 pixels above the point, clear of the dot and its
        // outline.
        const QRectF box = p.fontMetrics().boundingRect(m.label).adjusted(-8, -4, 8, 4);
        const QRectF plate(at.x() - box.width() / 2, at.y() - 18 - box.height(), box.width(), box.height());
        p.setPen(Qt::NoPen);
        p.setBrush(tg.bg);
        p.drawRoundedRect(plate, 8, 8);
        p.setPen(tg.textMain);
        p.drawText(plate, Qt::AlignCenter, m.label);
    }
}

void TileMapView::mousePressEvent(QMouseEvent* e) {
    dragFrom_ = e->position();
}

void TileMapView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPointF delta = e->position() - dragFrom_;
    dragFrom_ = e->position();
    // The centre moves against the pointer, so the ground under it follows the drag. dragFrom_
    // advances with each event, which makes delta the step since the last one.
    moveTo(geoAt(worldPixel(centre_, zoom_) - delta, zoom_), zoom_);
}

void TileMapView::wheelEvent(QWheelEvent* e) {
    // One wheel notch is 120 units and changes the zoom by half a level; a fine step of 30 gives
    // 0.125. Sideways scrolling has y 0 and leaves the camera alone.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps != 0) moveTo(centre_, zoom_ + steps * 0.5);
}

void TileMapView::paintFaceMarker(QPainter& p, const MapMarker& m, QPointF at) {
    constexpr double kFace = 44, kRing = 3;
    // Opacity, clip and font change below; without save and restore they would carry over to the
    // markers drawn next.
    p.save();
    if (m.paused) p.setOpacity(0.7);
    const double r = kFace / 2 + kRing;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));  // soft shadow
    p.drawEllipse(at + QPointF(0, 2), r + 1, r + 1);
    p.setBrush(Qt::white);
    p.drawEllipse(at, r, r);
    QImage face = m.face;
    if (m.paused) face = pausedFaceGrey(face);
    QPainterPath clip;
    const QRectF box(at.x() - kFace / 2, at.y() - kFace / 2, kFace, kFace);
    clip.addEllipse(box);
    p.setClipPath(clip);
    p.drawImage(box, face);
    // The note starts 28 pixels below the centre, outside the face's 22-pixel radius, so the clip
    // would hide it.
    p.setClipping(false);
    if (m.paused && !m.pausedNote.isEmpty()) {
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        const QRectF text = QFontMetricsF(small).boundingRect(m.pausedNote).adjusted(-6, -2, 6, 2);
        const QRectF plate(at.x() - text.width() / 2, at.y() + r + 3, text.width(), text.height());
        p.setOpacity(1);
        p.setBrush(QColor(0, 0, 0, 190));
        p.drawRoundedRect(plate, 6, 6);
        p.setPen(Qt::white);
        p.drawText(plate, Qt::AlignCenter, m.pausedNote);
    }
    p.restore();
}

}  // namespace fenk::map

#include "moc_tile_map_view.cpp"
