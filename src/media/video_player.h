#pragma once
// The player behind the video viewer: a small interface so tests drive it
// without a media back end; the real one uses Qt Multimedia and hands out
// each decoded frame as an image.
#include <qcoro/qcorotask.h>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace fenk::media {

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the source (a local path or a web address); false when it cannot play.
    virtual QCoro::Task<bool> initialize() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual bool playing() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual QSize videoSize() const = 0;
    virtual QImage frame() const = 0;

    using Factory = std::function<std::unique_ptr<VideoPlayer>(QString source)>;
    // Makes players (default: the Qt Multimedia one); tests replace it.
    static Factory& factory();

signals:
    // Position, buffering, play state or the frame changed.
    void changed();
};

std::unique_ptr<VideoPlayer> makeQtVideoPlayer(QString source);

}  // namespace fenk::media
