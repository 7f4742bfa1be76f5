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

FeedMusic*& musicInstalled() {
    static FeedMusic* music = nullptr;
    return music;
}

// Starts a download nobody waits for; its failure only means streaming goes on.
QCoro::Task<> downloadQuietly(std::function<QCoro::Task<QString>(QString)> download, QString url) {
    try {
        co_await download(std::move(url));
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
    if (musicInstalled() == this) musicInstalled() = nullptr;
}

QCoro::Task<> FeedMusic::load(std::shared_ptr<QPromise<Loaded>> promise) {
    QPointer<FeedMusic> self(this);
    Loaded result;
    try {
        result.tracks = co_await env_.loadTracks();
    } catch (...) {
        result.error = std::current_exception();
    }
    if (self) {
        if (!result.error) tracks_ = result.tracks;
        loading_.reset();  // a failed load is not remembered
    }
    promise->addResult(std::move(result));
    promise->finish();
}

QCoro::Task<QList<Track>> FeedMusic::tracks() {
    if (tracks_) co_return *tracks_;
    if (!loading_) {
        auto promise = std::make_shared<QPromise<Loaded>>();
        promise->start();
        loading_ = promise->future();
        load(promise);  // stored first: a second caller shares it
    }
    QFuture<Loaded> pending = *loading_;
    const Loaded done = co_await pending;
    if (done.error) std::rethrow_exception(done.error);
    co_return done.tracks;
}

QCoro::Task<std::optional<QString>> FeedMusic::addressOf(QString trackID) {
    QList<Track> list;
    try {
        list = co_await tracks();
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
    const quint64 gen = ++gen_;
    if (player_) player_->pause();

    const auto address = co_await addressOf(music.id);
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
            downloadQuietly(env_.download, *address);
            source = co_await env_.resolve(*address);
            if (!self || !current(owner, gen)) co_return false;
        }
        media::MusicPlayer* player = player_.get();
        QPointer<media::MusicPlayer> alive(player);
        const bool loaded = co_await player->setSource(source);
        if (!self || !alive || !current(owner, gen) || !loaded) co_return false;
        player->setLooping(true);
        player->seek(music.start);
        player->setVolume(muted.get() ? 0.0 : volumeOf(music.mvol));
    } catch (...) {
        co_return false;
    }
    co_return self && current(owner, gen);
}

QCoro::Task<> FeedMusic::play(QString owner, NoteMusic music) {
    QPointer<FeedMusic> self(this);
    const bool ready = co_await prepare(owner, music);
    if (self && ready && player_) player_->play();
}

QCoro::Task<> FeedMusic::preview(Track track, qint64 startMs, qint64 mvol) {
    return play(QStringLiteral("picker"), NoteMusic{track.id, track.title, startMs, 100, mvol});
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
    if (owner_ == owner && player_) player_->seek(startMs_ + positionMs);
}

void FeedMusic::setMuted(bool on, qint64 mvol) {
    muted.set(on);
    if (player_) player_->setVolume(on ? 0.0 : volumeOf(mvol));
}

QCoro::Task<> FeedMusic::fetchAhead(NoteMusic music) {
    try {
        const auto address = co_await addressOf(music.id);
        if (!address) co_return;
        std::optional<QString> cached;
        try {
            cached = env_.cachedFile(*address);
        } catch (...) {
        }
        if (!cached) co_await env_.download(*address);
    } catch (...) {
    }
}

}  // namespace fenk::feed
