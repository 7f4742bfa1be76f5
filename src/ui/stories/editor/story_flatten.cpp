/*
 * Turns a picture with its filter and overlays into one JPEG for sending to a chat.
 * flattenTarget() picks the pixel size from the canvas box, flattenNow() draws at that size, and
 * flattenToJpeg() runs the drawing and writing on a worker, then returns the path of a temporary
 * file or throws.
 */
#include "ui/stories/editor/story_flatten.h"

#include "feed/story_filters.h"
#include "media/temp_path.h"
#include "ui/stories/editor/editor_state.h"
#include "ui/stories/story_paint.h"

#include <qcoro/qcorofuture.h>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <stdexcept>

namespace fenk::ui::stories::editor {

QSize flattenTarget(QSizeF media, QSizeF box) {
    // An unknown medium size falls back to the box. With a ratio of 6.4 a 400x300 box gives
    // 2560x1920; a side that rounds to 0 becomes 1, so the target is never empty.
    if (media.width() <= 0 || media.height() <= 0) media = box;
    const double r = flattenRatio(media, box.width());
    return {std::max(1, int(std::lround(box.width() * r))), std::max(1, int(std::lround(box.height() * r)))};
}

QImage flattenNow(const FlattenJob& job) {
    if (job.target.isEmpty()) return {};
    QImageReader reader(job.picture);
    reader.setAutoTransform(true);
    // Decoded at the final size: a large JPEG is scaled while it is read.
    reader.setScaledSize(job.target);
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    // A quarter turn swaps the sides after scaling; stretching to the target restores the
    // proportions.
    if (picture.size() != job.target)
        picture = picture.scaled(job.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    // Applied before the overlays are painted, so text and emoji keep their own colours.
    if (auto filter = fenk::filters::storyColorFilter(job.filter)) filter->apply(out);
    if (out.format() != QImage::Format_RGB32) out = out.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(job.target));
    p.setClipRect(box);
    for (const auto& o : job.overlays) paintOverlay(p, box, o);
    // The painter must release the image before it is returned.
    p.end();
    return out;
}

QCoro::Task<QString> flattenToJpeg(FlattenJob job) {
    const QString target = media::tempPath(QStringLiteral("jpg"));
    // The captures are copies, so the worker depends on neither the page nor this coroutine.
    QFuture<bool> work = QtConcurrent::run([job, target] {
        const QImage image = flattenNow(job);
        if (image.isNull()) return false;
        QImageWriter writer(target, "jpg");
        writer.setQuality(90);
        return writer.write(image);
    });
    const bool ok = co_await std::move(work);
    if (!ok) throw std::runtime_error("the picture could not be flattened");
    co_return target;
}

}  // namespace fenk::ui::stories::editor
