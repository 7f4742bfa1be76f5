#pragma once
// The one sound player behind voice playback: a small interface so tests can
// drive it without a sound device; the real one uses Qt Multimedia.
#include <QObject>
#include <QString>

namespace fenk::media {

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Loads a local file; a playback still running ends (ended is emitted for it).
    virtual void setSource(const QString& path) = 0;
    virtual void play() = 0;
    // Stops; ended is emitted for the playback that was running.
    virtual void stop() = 0;
    // Which load the player holds now; each setSource makes a new one.
    quint64 generation() const { return generation_; }

signals:
    // Playback of that load is over: completed, failed, stopped or replaced.
    void ended(quint64 generation);

protected:
    quint64 nextGeneration() { return ++generation_; }

private:
    quint64 generation_ = 0;
};

// The Qt Multimedia player.
AudioPlayer* makeQtAudioPlayer(QObject* parent = nullptr);

}  // namespace fenk::media
