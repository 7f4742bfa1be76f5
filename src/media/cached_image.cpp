#include "media/cached_image.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QImageReader>

#include "api/errors.h"
#include "media/download_cache.h"

namespace fenk::media {
namespace {
QCache<QString, QImage>& decoded() {
    static QCache<QString, QImage> cache(64 * 1024 * 1024);  // cost: bytes
    return cache;
}
}  // namespace

QImage decodeLimited(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels) return {};
    reader.setAutoTransform(true);
    return reader.read();
}

QCoro::Task<QImage> cachedUrlImage(QString url) {
    if (const QImage* hit = decoded().object(url)) co_return *hit;
    auto download = cachedDownload(url, "image");
    const QString path = co_await download;
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    if (bytes.isEmpty()) {
        QFile::remove(path);
        throw api::Error("empty image");
    }
    const QImage image = decodeLimited(bytes);
    if (image.isNull()) throw api::Error("undecodable image");
    decoded().insert(url, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
    co_return image;
}

}  // namespace fenk::media
