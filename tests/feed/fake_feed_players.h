/*
 * Stands in for real players by keeping their state in public fields, which tests set beforehand
 * or read afterwards. Loading and initialising are coroutines that wait on the shared clock only
 * for a delay above zero, so with the default of 0 they finish without suspending. In the video
 * player, play, pause and the two test setters emit changed() after updating the state, while
 * seek, volume and looping only store their value.
 */
#pragma once
// Players without a media back end, on the injectable clock: a source loads
// after loadMs of clock time (or fails for a source containing "broken"); a
// video initialises after initMs and reports buffering and errors as told.
#include "engine/clock.h"
#include "media/music_player.h"
#include "media/video_player.h"

#include <qcoro/qcorosignal.h>
#include <QPointer>
#include <QStringList>

namespace fenk::test {

class FakeMusicPlayer : public media::MusicPlayer {
public:
    qint64 loadMs = 0;
    QString source{};
    QStringList sources{};  // every source set, in order
    bool looping = false, isPlaying = false, stopped = false;
    double volume = 1.0;
    QList<qint64> seeks{};

    QCoro::Task<bool> setSource(QString s) override {
        source = s;
        sources << s;
        // The player may be destroyed during the delay. The pointer then reads null, and the
        // coroutine has to return before it touches a member.
        QPointer<QObject> alive(this);
        if (loadMs > 0) co_await Clock::I().delay(loadMs);
        if (!alive) co_return false;
        // Another setSource() during the delay overwrites source, so the older load reports
        // failure: with "a" and then "b" set, only the load of "b" can succeed.
        const bool same = source == s;
        co_return same && !s.contains("broken");
    }
    void setLooping(bool endless) override { looping = endless; }
    void seek(qint64 ms) override { seeks << ms; }
    void setVolume(double level) override { volume = level; }
    void play() override {
        isPlaying = true;
        stopped = false;
    }
    void pause() override { isPlaying = false; }
    void stop() override {
        isPlaying = false;
        stopped = true;
    }
    bool playing() const override { return isPlaying; }
};

class FakeFeedPlayer : public media::VideoPlayer {
public:
    explicit FakeFeedPlayer(QString source) : source(std::move(source)) {}
    QString source;
    qint64 initMs = 0;
    bool initOk = true;
    bool isInitialized = false, isPlaying = false, isBuffering = false, looping = false;
    // Stays at -1 until setVolume() is called, unlike the music player's 1.0.
    double volume = -1;
    qint64 position = 0;
    qint64 duration = 6'000;
    QImage picture{};  // the frame it shows
    QString error{};
    int plays = 0;

    QCoro::Task<bool> initialize() override {
        QPointer<QObject> alive(this);
        if (initMs > 0) co_await Clock::I().delay(initMs);
        if (!alive) co_return false;
        isInitialized = initOk && !source.contains("broken");
        const bool ok = isInitialized;
        co_return ok;
    }
    void play() override {
        isPlaying = true;
        // Counts calls, so playing twice without a pause adds two.
        ++plays;
        emit changed();
    }
    void pause() override {
        isPlaying = false;
        emit changed();
    }
    void seek(qint64 ms) override { position = ms; }
    bool playing() const override { return isPlaying; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    QSize videoSize() const override { return {360, 640}; }
    QImage frame() const override { return picture; }
    bool initialized() const override { return isInitialized; }
    void setLooping(bool endless) override { looping = endless; }
    void setVolume(double level) override { volume = level; }
    bool buffering() const override { return isBuffering; }
    QString errorText() const override { return error; }

    void setBuffering(bool b) {
        isBuffering = b;
        emit changed();
    }
    void setError(QString e) {
        error = std::move(e);
        emit changed();
    }
};

}  // namespace fenk::test
