/*
 * Loads one picture in a coroutine started by the constructor; image_ stays null until that
 * succeeds, which paintEvent takes as the sign to draw only the fill colour.
 */
#include "ui/widgets/cached_url_image.h"

#include <QPainter>
#include <QPointer>

#include "media/cached_image.h"
#include "media/media_rules.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {
QCoro::Task<> load(QPointer<CachedUrlImage> view, QString url, QImage* target) {
    try {
        auto job = media::cachedUrlImage(url);
        const QImage image = co_await job;
        // The widget may be destroyed during the await, and target points into it, so this check
        // must come before the write.
        if (!view) co_return;
        *target = image;
        view->update();
    } catch (...) {
        // The placeholder stays.
    }
}
}  // namespace

CachedUrlImage::CachedUrlImage(const QString& url, QWidget* parent) : QWidget(parent) {
    setObjectName("cachedUrlImage");
    if (const auto safe = media::safeMediaUrl(url)) load(this, *safe, &image_);
}

void CachedUrlImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (image_.isNull()) {
        p.fillRect(rect(), TgX::tg(this).fill);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    // A 200x100 image in a 100x100 box stays 200x100 and is drawn from x = -50, cropping both
    // sides.
    const QSize cover = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(
        QRect(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover),
        image_);
}

}  // namespace fenk::ui

#include "moc_cached_url_image.cpp"
