#include "ui/moments/moment_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "media/cached_image.h"
#include "media/media_rules.h"

namespace fenk::ui::moments {

MomentImages::MomentImages(std::function<void()> onLoaded, QObject* parent)
    : QObject(parent), onLoaded_(std::move(onLoaded)) {}

void MomentImages::load(const QString& safeUrl, int widthPx) {
    loading_.insert(safeUrl);
    [](QPointer<MomentImages> self, QString url, int width) -> QCoro::Task<> {
        QImage image;
        try {
            auto job = media::cachedUrlImageAt(url, width);
            image = co_await job;
        } catch (...) {
        }
        if (!self) co_return;
        self->loading_.remove(url);
        if (image.isNull()) {
            self->failed_.insert(url);
        } else {
            const qsizetype bytes = image.sizeInBytes();
            self->images_.insert(url, new QImage(std::move(image)), int(std::max<qsizetype>(1, bytes)));
        }
        if (self->onLoaded_) self->onLoaded_();
    }(this, safeUrl, widthPx);
}

void MomentImages::paint(QPainter& p, const QRect& box, const QString& url, const QColor& line,
                         const QColor& muted, qreal radius) {
    p.save();
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), radius, radius);
        p.setClipPath(clip, Qt::IntersectClip);
    }
    const auto safe = media::safeMediaUrl(url);
    const QImage* image = safe ? images_.object(*safe) : nullptr;
    if (image) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize cover = image->size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.setClipRect(box, Qt::IntersectClip);
        p.drawImage(QRect(box.center() - QPoint(cover.width() / 2, cover.height() / 2), cover), *image);
    } else {
        QColor fill = line;
        fill.setAlphaF(line.alphaF() * 0.5);
        p.fillRect(box, fill);
        if (safe && failed_.contains(*safe)) {
            // A broken picture: a framed square with a slash.
            const int s = std::min(24, std::min(box.width(), box.height()) / 2);
            const QRect mark(box.center() - QPoint(s / 2, s / 2), QSize(s, s));
            p.setPen(QPen(muted, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(mark, 3, 3);
            p.drawLine(mark.bottomLeft(), mark.topRight());
        } else if (safe && !loading_.contains(*safe)) {
            load(*safe, int(std::max(box.width(), box.height()) * p.device()->devicePixelRatioF()));
        }
    }
    p.restore();
}

}  // namespace fenk::ui::moments
