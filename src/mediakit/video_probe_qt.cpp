// A video's first frame and length, read by playing it muted.
#include "media/temp_path.h"
#include "media/video_probe.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QImageWriter>
#include <QMediaPlayer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace fenk::mediakit {

using namespace fenk::media;

namespace {

// Plays the file muted until its first frame arrives, then stops.
class FirstFrameJob : public QObject {
public:
    // Handlers are connected before setSource() and play(), so an error or status raised while the
    // file is being opened is not missed. Frame, error, end of media and timer all lead to
    // finish(), and the first to get there decides the result.
    explicit FirstFrameJob(const QString& path) {
        promise_.start();
        player_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
            if (done_ || !f.isValid()) return;
            const QImage image = f.toImage();
            if (!image.isNull()) finish(image);
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { finish({}); });
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            // A file with sound but no picture reaches its end without a frame and finishes here
            // with a null image.
            if (s == QMediaPlayer::InvalidMedia || s == QMediaPlayer::EndOfMedia) finish({});
        });
        // A file that never yields a frame must not hold the send for long.
        QTimer::singleShot(8000, this, [this] { finish({}); });
        player_.setSource(QUrl::fromLocalFile(path));
        player_.play();
    }
    // Result fields, to be read once future() has finished; a null frame means that no picture was
    // obtained.
    QImage frame;
    qint64 durationMs = 0;
    bool done_ = false;
    QFuture<void> future() { return promise_.future(); }

private:
    void finish(const QImage& image) {
        if (done_) return;
        // Set before stop(), which can raise further signals: a late frame or error then finds the
        // job done and cannot replace the result. The promise is finished last, when frame and
        // length are already in place.
        done_ = true;
        frame = image;
        durationMs = player_.duration();
        player_.stop();
        promise_.finish();
    }
    QPromise<void> promise_;
    QMediaPlayer player_;
    QVideoSink sink_;
};

}  // namespace

QCoro::Task<std::optional<VideoProbe>> kitProbeVideo(QString path) {
    auto job = std::make_unique<FirstFrameJob>(path);
    QFuture<void> waiting = job->future();
    co_await std::move(waiting);
    if (job->frame.isNull()) co_return std::nullopt;
    QImage thumb = job->frame;
    // Fits the picture into a 720 by 720 box and keeps its shape: 1920x1080 becomes 720x405, while
    // 640x480 stays as it is.
    if (thumb.width() > 720 || thumb.height() > 720)
        thumb = thumb.scaled(720, 720, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString target = tempPath(QStringLiteral("jpg"));
    QImageWriter writer(target, "jpg");
    writer.setQuality(80);
    if (!writer.write(thumb.convertToFormat(QImage::Format_RGB32))) co_return std::nullopt;
    // Whole seconds, rounded down: 5900 ms gives 5, and a clip under a second gives 0.
    co_return VideoProbe{target, std::max<qint64>(0, job->durationMs / 1000)};
}

}  // namespace fenk::mediakit
