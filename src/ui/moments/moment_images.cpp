/*
 * Paints remote pictures from a memory cache and fetches those it lacks. A paint that finds no
 * picture draws a placeholder and starts a load; the load downloads and decodes, files the result
 * under the checked link as loaded or failed, and calls the owner's callback so that a later paint
 * can show it. Each link that passes the check is in the cache, loading, failed or in none of
 * these, and only the last state starts a download.
 */
#include "ui/moments/moment_images.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "media/cached_image.h"
#include "media/image_file.h"
#include "media/media_rules.h"

namespace fenk::ui::moments {

namespace {

// The picture at path decoded at the least width that still covers box
// (cropped as painted), upright; never wider than it is stored.
QImage decodeCovering(const QString& path, QSize box) {
    // Only the size and orientation are read here. A 4000x3000 picture for a 300x300 box scales to
    // 400x300, so it is decoded 400 wide; at 300 wide it would be 225 high and leave a gap.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize shown = reader.size();
    // The stored size ignores orientation, so quarter turns swap the sides. The 90 degree bit is
    // also set for 270 degrees.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) shown.transpose();
    const int width = shown.isEmpty() || box.isEmpty()
                          ? box.width()
                          : shown.scaled(box, Qt::KeepAspectRatioByExpanding).width();
    return media::decodeFileAt(path, std::max(1, width));
}

}  // namespace

MomentImages::MomentImages(std::function<void()> onLoaded, QObject* parent)
    : QObject(parent), onLoaded_(std::move(onLoaded)) {}

void MomentImages::load(const QString& safeUrl, QSize boxPx) {
    loading_.insert(safeUrl);
    // The lambda captures nothing: its arguments are copied into the coroutine, which outlives
    // both this call and the caller's reference.
    [](QPointer<MomentImages> self, QString url, QSize box) -> QCoro::Task<> {
        QImage image;
        try {
            auto job = media::downloadedImage(url);
            const QString path = co_await std::move(job);
            image = decodeCovering(path, box);
        } catch (...) {
        }
        if (!self) co_return;
        self->loading_.remove(url);
        if (image.isNull()) {
            self->failed_.insert(url);
        } else {
            // Measured before the move empties image. The cache owns the copy and counts its
            // bytes, so it can drop older pictures; a dropped one is loaded again when next
            // painted.
            const qsizetype bytes = image.sizeInBytes();
            self->images_.insert(url, new QImage(std::move(image)), int(std::max<qsizetype>(1, bytes)));
        }
        if (self->onLoaded_) self->onLoaded_();
    }(this, safeUrl, boxPx);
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
        // Centred, with the overflow clipped: a 400x300 picture in a 100x100 box is drawn 133x100.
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
            // The box is in logical pixels and the decode needs device pixels: 101 wide at a ratio
            // of 1.5 becomes 152.
            const qreal dpr = p.device()->devicePixelRatioF();
            load(*safe, QSize(int(box.width() * dpr + 0.5), int(box.height() * dpr + 0.5)));
        }
    }
    p.restore();
}

}  // namespace fenk::ui::moments

#include "moc_moment_images.cpp"
