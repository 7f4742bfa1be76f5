/*
 * Fetches a picture through the download cache and passes its path on only once the file is known
 * to hold at least one byte.
 */
#include "media/image_file.h"

#include "api/errors.h"
#include "media/download_cache.h"

#include <QFile>
#include <QFileInfo>

namespace fenk::media {

QCoro::Task<QString> downloadedImage(QString url) {
    auto download = cachedDownload(url, QStringLiteral("image"));
    const QString path = co_await std::move(download);
    if (QFileInfo(path).size() <= 0) {
        QFile::remove(path);
        throw api::Error("empty image");
    }
    co_return path;
}

}  // namespace fenk::media
