#pragma once
// The one background-music player of the application. Every screen that
// plays music (short videos "videos", the note page "note", the story viewer
// "story", the music picker "picker") names itself as the owner of each
// call: preparing music takes the ownership at once and pauses the previous
// owner's music; any other call of a non-owner is ignored. It also keeps the
// music library for the process and fetches a note's track ahead of time.
//
// Overlapping prepares of one owner: each prepare has its own generation and
// only the newest may set the source or report success.
#include "feed/feed_records.h"
#include "media/music_player.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace fenk::feed {

class FeedMusic : public QObject {
public:
    // What the player reaches outside itself; tests replace any of it.
    struct Env {
        std::function<QCoro::Task<QList<Track>>()> loadTracks;
        // The loadable form of a track's address, or nothing.
        std::function<std::optional<QString>(const QString& url)> safeUrl;
        // The cached "music.m4a" of an address, when there is one.
        std::function<std::optional<QString>(const QString& url)> cachedFile;
        // Downloads the address into the cache as "music.m4a"; throws on failure.
        std::function<QCoro::Task<QString>(QString url)> download;
        // The address to stream from.
        std::function<QCoro::Task<QString>(QString url)> resolve;
        std::function<std::unique_ptr<media::MusicPlayer>()> makePlayer;
        // The app's own: the signed-in session's REST client and the media layer.
        static Env standard();
    };

    static FeedMusic& I();
    // Tests: make I() answer this instance (nullptr: the app's own again).
    static void setInstance(FeedMusic* music);
    explicit FeedMusic(Env env);
    ~FeedMusic() override;

    Observable<bool> muted{false};

    QCoro::Task<QList<Track>> tracks();
    QCoro::Task<bool> prepare(QString owner, NoteMusic music);
    QCoro::Task<> play(QString owner, NoteMusic music);
    // The picker's preview; false when it could not start (no such track, a
    // source the player refuses, no sound output, or replaced meanwhile).
    QCoro::Task<bool> preview(Track track, qint64 startMs, qint64 mvol);
    void stop(const QString& owner);
    void pause(const QString& owner);
    void resume(const QString& owner);
    void restart(const QString& owner);
    void seekFrom(const QString& owner, qint64 positionMs);
    void setMuted(bool muted, qint64 mvol);
    QCoro::Task<> fetchAhead(NoteMusic music);

    std::optional<QString> owner() const { return owner_; }
    media::MusicPlayer* player() const { return player_.get(); }

private:
    struct Loaded {
        QList<Track> tracks{};
        std::exception_ptr error{};
    };
    QCoro::Task<> load(std::shared_ptr<QPromise<Loaded>> promise);
    QCoro::Task<std::optional<QString>> addressOf(QString trackID);
    bool current(const QString& owner, quint64 gen) const { return owner_ == owner && gen_ == gen; }

    Env env_;
    std::optional<QList<Track>> tracks_;
    // The load in flight, shared by every caller while it runs.
    std::optional<QFuture<Loaded>> loading_;
    std::unique_ptr<media::MusicPlayer> player_;
    std::optional<QString> owner_;
    qint64 startMs_ = 0;
    quint64 gen_ = 0;
};

}  // namespace fenk::feed
