// The desktop is grabbed screen by screen into one picture of the virtual
// desktop. Where grabbing is not allowed (Wayland), the grabs come back empty
// and the capture answers nothing.
#include "runner/region_capture.h"

#include "runner/region_selector.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace fenk::runner {
namespace {

// Set just before the selector opens and cleared when it answers.
bool gOpen = false;

// Sets geometry to the union of all screens and returns a picture of that size times the first
// screen's pixel ratio. A null image means no screen, or no grab that worked; a screen that fails
// alone stays black.
QImage grabDesktop(QRect& geometry) {
    geometry = {};
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens) geometry |= screen->geometry();
    if (geometry.isEmpty()) return {};
    const qreal dpr = screens.isEmpty() ? 1 : screens.first()->devicePixelRatio();
    QImage desktop(geometry.size() * dpr, QImage::Format_RGB32);
    desktop.fill(Qt::black);
    QPainter painter(&desktop);
    bool any = false;
    for (QScreen* screen : screens) {
        const QPixmap shot = screen->grabWindow(0);
        if (shot.isNull()) continue;
        any = true;
        // Placed relative to the union's corner, which can be negative: with screens at x -1920
        // and 0 and ratio 1, the second is drawn at 1920.
        painter.drawPixmap(QRect((screen->geometry().topLeft() - geometry.topLeft()) * dpr,
                                 screen->geometry().size() * dpr),
                           shot);
    }
    return any ? desktop : QImage();
}

std::string encodePng(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return png.toStdString();
}

}  // namespace

bool RegionCapture::Start(Callback callback) {
    if (gOpen) return false;
    QRect geometry;
    QImage desktop = grabDesktop(geometry);
    if (desktop.isNull()) {
        // gOpen is still false here, so the callback may start another capture.
        callback({});
        return true;
    }
    gOpen = true;
    auto* selector = new RegionSelector(std::move(desktop), geometry,
                                        [callback = std::move(callback)](QImage picture) {
                                            // Cleared before the callback for the same reason. A
                                            // null picture encodes to an empty string.
                                            gOpen = false;
                                            callback(encodePng(picture));
                                        });
    selector->open();
    return true;
}

bool RegionCapture::isOpen() {
    return gOpen;
}

}  // namespace fenk::runner
