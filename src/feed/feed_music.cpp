/*
 * Plays one background track at a time for the owner that asked last. Preparing claims the player,
 * finds the track in the library, chooses a cached file or a stream address and sets position and
 * volume; play and preview start the sound only if that succeeded. Since another screen can take
 * over during any wait, a prepare compares owner and generation again before it touches the
 * player. The library list is kept after one successful load, and callers that arrive during a
 * load share its result.
 */
#include "feed/feed_music.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "media/download_cache.h"
#include "media/media_links.h"
#include "media/media_rules.h"

#include <QCoroFuture>
#include <QPointer>

namespace fenk::feed {
namespace {

// Returns a reference to the slot, so I(), setInstance and the destructor all read and write the
// same pointer.
FeedMusic*& musicInstalled() {
    static FeedMusic* music = nullptr;
    return music;
}

// Starts a download nobody waits for; its failure only means streaming goes on.
QCoro::Task<> downloadQuietly(std::function<QCoro::Task<QString>(QString)> download, QString url) {
    // Function and address are taken by value, so this coroutine's frame keeps them alive after
    // the caller has moved on.
    try {
        auto job = download(std::move(url));
        co_await std::move(job);
    } catch (...) {
    }
}

}  // namespace

FeedMusic::Env FeedMusic::Env::standard() {
    Env env;
    env.loadTracks = [] { return Im::I().biz().musicTracks(); };
    env.safeUrl = [](const QString& url) { return media::safeMediaUrl(url); };
    env.cachedFile = [](const QString& url) { return media::cachedFileOf(url); };
    env.download = [](QString url) { return media::cachedDownload(std::move(url), QStringLiteral("music.m4a")); };
    env.resolve = [](QString url) { return media::MediaLinks::I().resolve(std::move(url)); };
    env.makePlayer = [] { return media::MusicPlayer::factory()(); };
    return env;
}

FeedMusic& FeedMusic::I() {
    if (musicInstalled()) return *musicInstalled();
    static FeedMusic* own = new FeedMusic(Env::standard());  // lives for the process
    return *own;
}

void FeedMusic::setInstance(FeedMusic* music) {
    musicInstalled() = music;
}

FeedMusic::FeedMusic(Env env) : env_(std::move(env)) {}

FeedMusic::~FeedMusic() {
    // Clears the slot only when it holds this object, so destroying an instance that was already
    // replaced leaves its successor installed.
    if (musicInstalled() == this) musicInstalled() = nullptr;
}

QCoro::Task<> FeedMusic::load(std::shared_ptr<QPromise<Loaded>> promise) {
    QPointer<FeedMusic> self(this);
    Loaded result;
    try {
        auto job = env_.loadTracks();
        result.tracks = co_await std::move(job);
    } catch (...) {
        result.error = std::current_exception();
    }
    // The members are updated before the promise finishes, because finishing can wake callers that
    // ask again: they must find either the stored list or a cleared loading_ that permits a new
    // try. The promise is fulfilled even if this object is gone, so nobody waits forever.
    if (self) {
        if (!result.error) tracks_ = result.tracks;
        loading_.reset();  // a failed load is not remembered
    }
    promise->addResult(std::move(result));
    promise->finish();
}

QCoro::Task<QList<Track>> FeedMusic::tracks() {
    // A copy: QCoro moves a non-const lvalue it is handed by co_return.
    if (tracks_) co_return QList<Track>(*tracks_);
    // A local copy of the future, since load can clear loading_ before the wait below begins.
    QFuture<Loaded> pending;
    if (loading_) {
        pending = *loading_;
    } else {
        auto promise = std::make_shared<QPromise<Loaded>>();
        promise->start();
        pending = promise->future();
        loading_ = pending;  // stored first: a second caller shares it
        load(promise);       // may finish (and clear loading_) at once
    }
    const Loaded done = co_await pending;
    if (done.error) std::rethrow_exception(done.error);
    co_return done.tracks;
}

// A failed library load leaves the list empty and so ends in nullopt, just like an unknown track
// or an address that safeUrl rejects.
QCoro::Task<std::optional<QString>> FeedMusic::addressOf(QString trackID) {
    QList<Track> list;
    try {
        auto job = tracks();
        list = co_await std::move(job);
    } catch (...) {
    }
    for (const Track& t : list)
        if (t.id == trackID) co_return env_.safeUrl(t.url);
    co_return std::nullopt;
}

QCoro::Task<bool> FeedMusic::prepare(QString owner, NoteMusic music) {
    QPointer<FeedMusic> self(this);
    owner_ = owner;
    startMs_ = music.start;
    // Claimed before the first wait. If one prepare holds generation 5 and a second raises it to
    // 6, the first finds 5 != 6 when it resumes and returns false, even for the same owner.
    const quint64 gen = ++gen_;
    if (player_) player_->pause();

    auto finding = addressOf(music.id);
    const auto address = co_await std::move(finding);
    // self is tested first because current() reads members, which are gone if the object was
    // destroyed during the wait.
    if (!self || !current(owner, gen) || !address) co_return false;
    try {
        if (!player_) player_ = env_.makePlayer();
        std::optional<QString> cached;
        try {
            cached = env_.cachedFile(*address);
        } catch (...) {
        }
        if (!current(owner, gen)) co_return false;
        QString source;
        if (cached) {
            source = *cached;
        } else {
            // Streaming starts now while the file is fetched alongside, so a later prepare of this
            // track can use the cache.
            downloadQuietly(env_.download, *address);
            auto resolving = env_.resolve(*address);
            source = co_await std::move(resolving);
            if (!self || !current(owner, gen)) co_return false;
        }
        media::MusicPlayer* player = player_.get();
        // The raw pointer is used again after a wait in which the player may have been destroyed,
        // so a guarded pointer watches it.
        QPointer<media::MusicPlayer> alive(player);
        auto loading = player->setSource(source);
        const bool loaded = co_await std::move(loading);
        if (!self || !alive || !current(owner, gen) || !loaded) co_return false;
        player->setLooping(true);
        player->seek(music.start);
        // The mute flag is read after the source has loaded, so a change made during the wait
        // counts.
        player->setVolume(muted.get() ? 0.0 : volumeOf(music.mvol));
    } catch (...) {
        co_return false;
    }
    co_return self && current(owner, gen);
}

QCoro::Task<> FeedMusic::play(QString owner, NoteMusic music) {
    QPointer<FeedMusic> self(this);
    auto preparing = prepare(owner, music);
    const bool ready = co_await std::move(preparing);
    if (self && ready && player_) player_->play();
}

QCoro::Task<bool> FeedMusic::preview(Track track, qint64 startMs, qint64 mvol) {
    QPointer<FeedMusic> self(this);
    // The 100 fills vol, which prepare does not read; only the id, start and mvol matter here.
    auto preparing = prepare(QStringLiteral("picker"), NoteMusic{track.id, track.title, startMs, 100, mvol});
    const bool ready = co_await preparing;
    if (!self || !ready || !player_) co_return false;
    player_->play();
    co_return true;
}

void FeedMusic::stop(const QString& owner) {
    if (owner_ != owner) return;
    owner_.reset();
    ++gen_;  // a prepare still running for it must not start the music again
    if (player_) player_->stop();
}

void FeedMusic::pause(const QString& owner) {
    if (owner_ == owner && player_) player_->pause();
}

void FeedMusic::resume(const QString& owner) {
    if (owner_ == owner && player_) player_->play();
}

void FeedMusic::restart(const QString& owner) {
    if (owner_ == owner && player_) player_->seek(startMs_);
}

void FeedMusic::seekFrom(const QString& owner, qint64 positionMs) {
    // The position counts from the note's start point: start 30000 and position 5000 seek to
    // 35000.
    if (owner_ == owner && player_) player_->seek(startMs_ + positionMs);
}

void FeedMusic::setMuted(bool on, qint64 mvol) {
    // Stored even when there is no player yet, since prepare reads it later. There is no owner
    // check: muting applies to whoever is playing.
    muted.set(on);
    if (player_) player_->setVolume(on ? 0.0 : volumeOf(mvol));
}

// Leaves owner, generation and player alone, so music that is playing goes on undisturbed; a
// failure is swallowed and the track is simply not cached.
QCoro::Task<> FeedMusic::fetchAhead(NoteMusic music) {
    try {
        auto finding = addressOf(music.id);
        const auto address = co_await std::move(finding);
        if (!address) co_return;
        std::optional<QString> cached;
        try {
            cached = env_.cachedFile(*address);
        } catch (...) {
        }
        if (!cached) {
            auto job = env_.download(*address);
            co_await std::move(job);
        }
    } catch (...) {
    }
}

}  // namespace fenk::feed
