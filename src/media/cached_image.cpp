/*
 * Decodes pictures under a pixel limit and keeps the results in two in-memory caches, one by URL
 * at full size and one by URL and width. On a miss both coroutines await downloadedImage for a
 * local path, decode that file, store a copy and return the picture. The caches have no lock, so
 * their callers must share one thread.
 */
#include "media/cached_image.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QImageReader>

#include <climits>

#include "api/errors.h"
#include "media/image_file.h"

namespace fenk::media {
namespace {
QCache<QString, QImage>& decoded() {
    static QCache<QString, QImage> cache(64 * 1024 * 1024);  // cost: bytes
    return cache;
}

// Pictures at their shown width: rows ask for one or two widths per picture.
QCache<QString, QImage>& urlImagesAtWidth() {
    static QCache<QString, QImage> cache(48 * 1024 * 1024);  // cost: bytes
    return cache;
}

// QCache drops an entry costlier than its whole budget at once: 5000 x 4000 pixels at 4 bytes are
// 80,000,000, above the 67,108,864 of decoded(). Callers therefore return their own image, not the
// cached one.
int cachedImageCost(const QImage& image) {
    return int(std::min<qint64>(std::max<qint64>(image.sizeInBytes(), 1), INT_MAX));
}
}  // namespace

QImage decodeLimited(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the size before any pixels are decoded, so an oversized picture is refused without
    // allocating it.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels) return {};
    reader.setAutoTransform(true);
    return reader.read();
}

QCoro::Task<QImage> cachedUrlImage(QString url) {
    if (const QImage* hit = decoded().object(url)) co_return *hit;
    auto download = downloadedImage(url);
    const QString path = co_await std::move(download);
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    if (bytes.isEmpty()) throw api::Error("unreadable image");
    const QImage image = decodeLimited(bytes);
    if (image.isNull()) throw api::Error("undecodable image");
    decoded().insert(url, new QImage(image), cachedImageCost(image));
    co_return image;
}

QImage decodeFileAt(const QString& path, int width) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return {};
    if (qint64(stored.width()) * stored.height() > kMaxImagePixels) return {};
    // The reader scales before it turns the picture, so the target is given
    // in the stored orientation: a quarter turn swaps the sides.
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = quarterTurn ? stored.transposed() : stored;
    if (width > 0 && shown.width() > width) {
        // The huge height leaves width as the only limit. Stored 4000 x 3000 with a quarter turn
        // shows as 3000 x 4000; at width 300 the target is 300 x 400, passed on as 400 x 300. A
        // 10000 x 10 strip would get height 0, hence the minimum of 1.
        const QSize target = shown.scaled(width, INT_MAX / 2, Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1));
        reader.setScaledSize(quarterTurn ? target.transposed() : target);
    }
    return reader.read();
}

QCoro::Task<QImage> cachedUrlImageAt(QString url, int width) {
    const QString key = url + QLatin1Char('@') + QString::number(width);
    if (const QImage* hit = urlImagesAtWidth().object(key)) co_return *hit;
    auto download = downloadedImage(url);
    const QString path = co_await std::move(download);
    const QImage image = decodeFileAt(path, width);
    if (image.isNull()) throw api::Error("undecodable image");
    urlImagesAtWidth().insert(key, new QImage(image), cachedImageCost(image));
    co_return image;
}

}  // namespace fenk::media
