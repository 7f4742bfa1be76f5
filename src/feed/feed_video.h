#pragma once
// One feed video (a short video, a note's video, a story video): opens its
// player lazily (the video cache's whole file when there is one, else the
// resolved stream), applies looping and volume once it has initialised,
// follows play and pause wishes made before the player exists, and drops an
// open made stale by a retry or disposal. LoadWatch turns waiting for data
// into what the user sees: a spinner after 500 ms, "slow" after 10 s, or
// "failed".
#include "media/video_player.h"
#include "engine/clock.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace fenk::feed {

enum class VideoLoad { ok, spinner, slow, failed };
// "VideoLoad.ok", ...
QString toString(VideoLoad load);

class LoadWatch : public QObject {
public:
    Observable<VideoLoad> value{VideoLoad::ok};
    qint64 spinnerAfter = 500;
    qint64 slowAfter = 10'000;

    // The player waits for data (true) or has it (false).
    void waiting(bool buffering);
    void fail();
    void reset();
    void dispose() { stopTimers(); }
    VideoLoad get() const { return value.get(); }

private:
    void stopTimers();
    TimerHandle spinnerTimer_, slowTimer_;
    bool buffering_ = false;
};

class FeedVideo : public QObject {
    Q_OBJECT
public:
    struct Env {
        std::function<QCoro::Task<>()> cacheReady;
        // The cache's whole file of the address (a head alone does not count).
        std::function<std::optional<QString>(const QString& url)> wholeFile;
        std::function<void(const QString& url)> touch;
        std::function<QCoro::Task<QString>(QString url)> resolve;
        std::function<std::unique_ptr<media::VideoPlayer>(QString source)> makePlayer;
        // The video cache, the link resolver and the Qt Multimedia player.
        static Env standard();
    };

    // url: already checked as a loadable media address by the creator.
    FeedVideo(QString url, std::function<void()> onChange, Env env = Env::standard());
    ~FeedVideo() override;

    const QString url;
    LoadWatch watch;
    // Applied when the player has initialised; set them before play().
    bool looping = true;
    double volume = 1.0;

    media::VideoPlayer* controller() const { return controller_.get(); }
    bool initialized() const { return controller_ && controller_->initialized(); }
    // Opens without playing; a cache or link failure is thrown to the caller.
    QCoro::Task<> open();
    void play();
    void pause();
    // Drops the player and opens anew (playing again when it was wanted).
    QCoro::Task<> retry();
    // The picture may replace the cover: initialised and moved past zero, or
    // playing and not waiting for data.
    bool showing() const;
    void dispose();
    bool disposed() const { return disposed_; }
    bool wantPlay() const { return wantPlay_; }

signals:
    void changed();

private:
    void tick();
    void dropPlayer();
    bool stale(quint64 gen) const { return disposed_ || gen_ != gen; }

    Env env_;
    std::function<void()> onChange_;
    std::unique_ptr<media::VideoPlayer> controller_;
    bool wantPlay_ = false;
    bool disposed_ = false;
    bool opening_ = false;
    quint64 gen_ = 0;
};

}  // namespace fenk::feed
