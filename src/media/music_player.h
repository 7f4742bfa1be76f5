#pragma once
// The audio player behind the background music: a small interface so tests
// drive it on the injectable clock; the real one uses Qt Multimedia.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace fenk::media {

class MusicPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Loads a local path or an http(s) address; false when it cannot play it.
    virtual QCoro::Task<bool> setSource(QString source) = 0;
    virtual void setLooping(bool endless) = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void setVolume(double level) = 0;  // 0..1
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // Where the track is, in ms; -1 where the player cannot tell.
    virtual qint64 positionMs() const { return -1; }

    using Factory = std::function<std::unique_ptr<MusicPlayer>()>;
    // Makes players (default: the Qt Multimedia one); tests replace it.
    static Factory& factory();
};

std::unique_ptr<MusicPlayer> makeQtMusicPlayer();

}  // namespace fenk::media
