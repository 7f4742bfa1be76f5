/*
 * Pure calculations for the viewer, with no state kept between calls: names for saved files, the
 * frame's size, zoom transforms and swipes. The zoom functions read the scale back from the
 * transform, so that transform is the only record of how far the view is zoomed.
 */
#include "ui/media/viewer_rules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace fenk::ui::media_pages {

bool isWebUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString mediaSaveName(const QString& source, bool isVideo, qint64 nowMs) {
    QString path = source;
    // Taking only the path drops a query or fragment, which would otherwise hide the extension at
    // the end.
    if (isWebUrl(source)) path = QUrl(source).path();
    const QString last = path.split(QRegularExpression(R"([/\\])")).last();
    static const QRegularExpression kExtension(R"(\.([A-Za-z0-9]{1,5})$)");
    // A stored name made of an id ("1797326067941000.jpg") tells the user
    // nothing: such files get a readable name with the time instead.
    static const QRegularExpression kIdOnly(R"(^[0-9a-fA-F_-]{8,}$)");
    const auto ext = kExtension.match(last);
    // "cafe.jpg" keeps its name, since its stem is under eight characters; "added_face.png" has
    // ten, all hex letters or underscores, and is taken for an id. A source ending in a slash has
    // an empty last part and gets the dated name too.
    if (ext.hasMatch() && !kIdOnly.match(last.left(ext.capturedStart())).hasMatch()) return last;
    const QString suffix = ext.hasMatch() ? ext.captured(0) : QString(isVideo ? ".mp4" : ".jpg");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(nowMs);
    return QStringLiteral("Zolva ") + at.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) + suffix;
}

QSizeF mediaBoxSize(std::optional<QSizeF> natural, QSizeF window) {
    const double maxW = 0.85 * window.width(), maxH = 0.85 * window.height();
    if (natural && natural->width() > 0 && natural->height() > 0) {
        const double w = natural->width(), h = natural->height();
        // A 1920 x 1080 video in a 1000 x 800 window has limits of 850 x 680, so k is 850 / 1920,
        // about 0.44, and the frame is 850 x 526 with the 48 for the bar. A 100 x 100 picture
        // keeps k at 1 and is lifted to 420 x 280.
        const double k = std::min({1.0, maxW / w, (maxH - kBarHeight) / h});
        return {std::min(maxW, std::max(420.0, w * k)), std::min(maxH, std::max(280.0, h * k + kBarHeight))};
    }
    return {std::min(maxW, 720.0), std::min(maxH, 540.0)};
}

double largestScale(const QTransform& t) {
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QTransform zoomStep(const QTransform& current, double factor, QPointF centre) {
    const double s = largestScale(current);
    // The clamp acts on the resulting scale, not on the factor: from 4x, a factor of 1.5 aims at
    // 6, stops at 5 and multiplies by 1.25.
    const double target = std::clamp(factor * s, 1.0, kMaxZoom);
    // The margin absorbs rounding, and the identity also drops any shift left from panning. A
    // scale of 0 ends here as well, so the divisions below never see it.
    if (target <= 1.001) return {};
    // Qt composes left to right: current first, then the zoom about the centre.
    QTransform about;
    about.translate(centre.x(), centre.y());
    about.scale(target / s, target / s);
    about.translate(-centre.x(), -centre.y());
    return current * about;
}

QString zoomLabel(const QTransform& t) {
    return QString::number(std::lround(largestScale(t) * 100)) + "%";
}

int swipeStep(double dx) {
    // Dragging right goes back, dragging left goes on; exactly 60 either way is still no swipe.
    if (dx > kSwipeDistance) return -1;
    if (dx < -kSwipeDistance) return 1;
    return 0;
}

}  // namespace fenk::ui::media_pages
