/*
 * Turns a picked picture into a bounded JPEG off the calling thread. encodePicked() chooses the
 * target name, runs encodePickedNow() on a worker with copies of both paths and awaits the path it
 * answers with.
 */
#include "media/picture_encode.h"

#include "media/temp_path.h"

#include <qcoro/qcorofuture.h>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace fenk::media {

QString encodePickedNow(const QString& path, const QString& target) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (reader.format().toLower() == "gif") return path;
    const QSize full = reader.size();
    // The box is square, so it fits whether or not the orientation swaps the sides: 4000 x 3000 is
    // read as 2560 x 1920. Smaller pictures are not enlarged.
    if (full.isValid() && (full.width() > kPickedMaxSide || full.height() > kPickedMaxSide))
        reader.setScaledSize(full.scaled(kPickedMaxSide, kPickedMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return path;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: flatten onto white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        p.end();
        image = flat;
    }
    QImageWriter writer(target, "jpg");
    writer.setQuality(kPickedQuality);
    return writer.write(image) ? target : path;
}

QCoro::Task<QString> encodePicked(QString path) {
    // tempPath() keeps a plain static counter, so it is called before the worker starts and not on
    // it.
    const QString target = tempPath(QStringLiteral("jpg"));
    QFuture<QString> work = QtConcurrent::run([path, target] { return encodePickedNow(path, target); });
    co_return co_await std::move(work);
}

}  // namespace fenk::media
