/*
 * Finds a picture's file, measures it and decodes it off the interface thread, no wider than
 * needed. start() runs from the constructor and settles file_ and natural_, while want() raises
 * the wanted width; both end in decodeNext(), which does nothing until file and width are known.
 * The coroutines hold the loader by QPointer and test it after a wait, because the viewer may
 * close meanwhile.
 */
#include "ui/media/picture_loader.h"

#include <qcoro/qcorofuture.h>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "im/session/im_async.h"
#include "media/cached_image.h"
#include "media/download_cache.h"
#include "media/media_rules.h"

namespace fenk::ui::media_pages {
namespace {

QSize uprightSizeOf(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize s = reader.size();
    // The rotate-by-90 bit is also set for 270 degrees and for the mirrored quarter turns, so one
    // test covers them: a file stored as 4000 x 3000 with such a turn counts as 3000 x 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) s.transpose();
    return s;
}

}  // namespace

PictureLoader::PictureLoader(std::optional<QString> localPath, std::optional<QString> url, QObject* parent)
    : QObject(parent), localPath_(std::move(localPath)), url_(std::move(url)) {
    start();
}

void PictureLoader::start() {
    // Captures would die with the lambda at the end of this statement; a parameter is kept by the
    // coroutine, so the loader is passed in as one.
    im_async::spawn([](QPointer<PictureLoader> self) -> QCoro::Task<> {
        QString file;
        if (self->localPath_) {
            file = *self->localPath_;
        } else if (self->url_) {
            const auto safe = fenk::media::safeMediaUrl(*self->url_);
            if (safe) {
                try {
                    auto fetching = fenk::media::cachedDownload(*safe, QStringLiteral("image"));
                    file = co_await std::move(fetching);
                } catch (...) {
                }
                if (!self) co_return;
            }
        }
        // A refused address, a failed download and a loader given no source all arrive here with
        // an empty name.
        if (file.isEmpty()) {
            self->state_ = State::failed;
            emit self->changed();
            co_return;
        }
        self->file_ = file;
        self->natural_ = uprightSizeOf(file);
        if (self->natural_.isEmpty()) {
            self->state_ = State::failed;
            emit self->changed();
            co_return;
        }
        self->decodeNext();
    }(QPointer<PictureLoader>(this)));
}

void PictureLoader::want(int widthPx) {
    // The width only grows, so zooming out again keeps the full size copy. A width asked for
    // during a decode is just recorded; the running decode calls decodeNext() when it ends.
    if (widthPx <= wanted_) return;
    wanted_ = widthPx;
    decodeNext();
}

void PictureLoader::decodeNext() {
    // Nothing is decoded before the first paint says how wide it is shown.
    if (decoding_ || file_.isEmpty() || state_ == State::failed || wanted_ <= 0) return;
    // A file 4000 wide and wanted at 900 is decoded at 900, then at 4000 once zoomed. One 800 wide
    // is decoded at 800, and a larger wish changes nothing.
    const int target = std::min(wanted_, natural_.width());
    if (state_ == State::ready && decodedAt_ >= target) return;
    decoding_ = true;
    im_async::spawn([](QPointer<PictureLoader> self, QString file, int width) -> QCoro::Task<> {
        QFuture<QImage> decoding = QtConcurrent::run([file, width] { return fenk::media::decodeFileAt(file, width); });
        QImage image = co_await decoding;
        if (!self) co_return;
        self->decoding_ = false;
        if (image.isNull()) {
            if (self->state_ != State::ready) self->state_ = State::failed;
        } else {
            self->image_ = std::move(image);
            self->decodedAt_ = width;
            self->state_ = State::ready;
        }
        emit self->changed();
        self->decodeNext();
    }(QPointer<PictureLoader>(this), file_, target));
}

}  // namespace fenk::ui::media_pages

#include "moc_picture_loader.cpp"
