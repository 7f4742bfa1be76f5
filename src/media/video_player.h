#pragma once
// The player behind the video viewer and the feed's videos: a small
// interface so tests drive it without a media back end; the real one uses Qt
// Multimedia and hands out each decoded frame as an image.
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
    // Set after a successful initialize().
    virtual bool initialized() const { return false; }
    // Starts over at the end (default: plays once).
    virtual void setLooping(bool endless) { (void)endless; }
    virtual void setVolume(double level) { (void)level; }  // 0..1
    // Waiting for data while it should play.
    virtual bool buffering() const { return false; }
    // What went wrong, empty while nothing did.
    virtual QString errorText() const { return {}; }

    using Factory = std::function<std::unique_ptr<VideoPlayer>(QString source)>;
    // Makes players (default: the Qt Multimedia one); tests replace it.
    static Factory& factory();

signals:
    // Position, buffering, play state, an error or the frame changed.
    void changed();
};

std::unique_ptr<VideoPlayer> makeQtVideoPlayer(QString source);

}  // namespace fenk::media
