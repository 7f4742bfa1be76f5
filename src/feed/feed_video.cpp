/*
 * Opens a video's player on demand and turns its changes into a load state for the screen. An open
 * picks the cached file or a resolved stream, installs the player and initialises it; from then on
 * the player's changed signal runs tick, which feeds the load watch and informs listeners. The
 * wish to play is stored apart from the player, so it outlasts a player that is missing or being
 * replaced. Each open remembers a generation number, and a retry or disposal makes it stale, so a
 * late result is discarded.
 */
#include "feed/feed_video.h"

#include "media/media_links.h"
#include "media/video_cache.h"

namespace fenk::feed {
namespace {

// An open nobody waits for: its failure shows through the load watch.
QCoro::Task<> openQuietly(QCoro::Task<> opening) {
    // The task is held by value, so this frame owns it until it ends although the caller does not
    // wait.
    try {
        co_await std::move(opening);
    } catch (...) {
    }
}

}  // namespace

QString toString(VideoLoad load) {
    switch (load) {
    case VideoLoad::ok: return QStringLiteral("VideoLoad.ok");
    case VideoLoad::spinner: return QStringLiteral("VideoLoad.spinner");
    case VideoLoad::slow: return QStringLiteral("VideoLoad.slow");
    case VideoLoad::failed: return QStringLiteral("VideoLoad.failed");
    }
    return {};
}

void LoadWatch::stopTimers() {
    spinnerTimer_.cancel();
    slowTimer_.cancel();
}

void LoadWatch::waiting(bool buffering) {
    // Failure stays until reset. A repeated state is ignored so that the timers keep running:
    // waiting reported at 0 ms and again at 400 ms still shows the spinner at 500 ms.
    if (value.get() == VideoLoad::failed || buffering == buffering_) return;
    buffering_ = buffering;
    stopTimers();
    if (!buffering) {
        value.set(VideoLoad::ok);
        return;
    }
    // Both delays run from the start of the wait, not one after the other; data arriving earlier
    // cancels whichever is left.
    spinnerTimer_ = Clock::I().singleShot(spinnerAfter, this, [this] { value.set(VideoLoad::spinner); });
    slowTimer_ = Clock::I().singleShot(slowAfter, this, [this] { value.set(VideoLoad::slow); });
}

void LoadWatch::fail() {
    stopTimers();
    value.set(VideoLoad::failed);
}

void LoadWatch::reset() {
    stopTimers();
    // Must be cleared, or the next waiting(true) would look like a repeat and start no timers.
    buffering_ = false;
    value.set(VideoLoad::ok);
}

FeedVideo::Env FeedVideo::Env::standard() {
    Env env;
    env.cacheReady = [] { return media::VideoCache::I().ready(); };
    env.wholeFile = [](const QString& url) { return media::VideoCache::I().fileFor(url); };
    env.touch = [](const QString& url) { media::VideoCache::I().touch(url); };
    env.resolve = [](QString url) { return media::MediaLinks::I().resolve(std::move(url)); };
    env.makePlayer = [](QString source) { return media::VideoPlayer::factory()(std::move(source)); };
    return env;
}

FeedVideo::FeedVideo(QString url, std::function<void()> onChange, Env env)
    : url(std::move(url)), env_(std::move(env)), onChange_(std::move(onChange)) {}

FeedVideo::~FeedVideo() {
    if (!disposed_) dispose();
}

QCoro::Task<> FeedVideo::open() {
    // A second call during an open returns at once; it does not wait for the first to end.
    if (disposed_ || controller_ || opening_) co_return;
    QPointer<FeedVideo> self(this);
    opening_ = true;
    const quint64 gen = ++gen_;
    // Only the newest open may clear the flag; a stale one would otherwise unlock it while its
    // successor is still running.
    const auto finish = [&] {
        if (self && gen_ == gen) opening_ = false;
    };
    std::unique_ptr<media::VideoPlayer> player;
    try {
        auto indexing = env_.cacheReady();
        co_await std::move(indexing);
        if (!self || stale(gen)) co_return finish();
        const auto whole = env_.wholeFile(url);
        if (stale(gen)) co_return finish();
        if (whole) {
            env_.touch(url);
            player = env_.makePlayer(*whole);
        } else {
            auto resolving = env_.resolve(url);
            const QString stream = co_await std::move(resolving);
            if (!self || stale(gen)) co_return finish();
            player = env_.makePlayer(stream);
        }
    } catch (...) {
        // Releases the flag before the error leaves, so a later play can open again.
        finish();
        throw;
    }
    if (stale(gen)) co_return finish();  // the new player goes with this frame
    controller_ = std::move(player);
    media::VideoPlayer* mine = controller_.get();
    QPointer<media::VideoPlayer> alive(mine);
    // Connected before initialize, so buffering and errors reported during the start already reach
    // tick.
    connect(mine, &media::VideoPlayer::changed, this, &FeedVideo::tick);
    tick();
    bool ok = false;
    try {
        auto initializing = mine->initialize();
        ok = co_await std::move(initializing);
    } catch (...) {
        ok = false;
    }
    // A retry or disposal took this player away during the wait. The flag is left alone because
    // retry has cleared it and a newer open may hold it.
    if (!self || !alive || disposed_ || controller_.get() != mine) co_return;
    if (ok) {
        mine->setLooping(looping);
        mine->setVolume(volume);
        // The wish is read only now, so a pause made during initialisation keeps the video still.
        if (wantPlay_) mine->play();
    } else {
        watch.fail();
    }
    tick();
    finish();
}

void FeedVideo::tick() {
    if (disposed_) return;
    if (controller_ && !controller_->errorText().isEmpty()) {
        watch.fail();
    } else {
        bool waitingForData = false;
        // While playing is wanted, a missing player counts as waiting too, so the spinner delay
        // covers the cache and link lookups. A video opened without playing never counts as
        // waiting.
        if (wantPlay_) waitingForData = !controller_ || !controller_->initialized() || controller_->buffering();
        watch.waiting(waitingForData);
    }
    emit changed();
    if (onChange_) onChange_();
}

void FeedVideo::play() {
    // Set before opening, because an open already under way reads it once its player is
    // initialised.
    wantPlay_ = true;
    if (!controller_) {
        openQuietly(open());  // a failure leaves the watch waiting
    } else if (controller_->initialized() && controller_->errorText().isEmpty()) {
        controller_->play();
    }
    tick();
}

void FeedVideo::pause() {
    wantPlay_ = false;
    if (controller_) controller_->pause();
    tick();
}

void FeedVideo::dropPlayer() {
    if (!controller_) return;
    // Cut off first, so the old player's remaining signals cannot drive tick while it awaits
    // deletion.
    disconnect(controller_.get(), nullptr, this, nullptr);
    // Deleted later: the player may be inside its own signal right now.
    controller_.release()->deleteLater();
}

QCoro::Task<> FeedVideo::retry() {
    QPointer<FeedVideo> self(this);
    dropPlayer();
    // Makes any running open stale; clearing opening_ then lets the new open pass its own guard.
    // The watch is reset before tick because a failed watch ignores waiting.
    ++gen_;
    opening_ = false;
    watch.reset();
    tick();  // still wanted: the watch waits again, so a failing open ends in "slow"
    auto opening = open();
    co_await std::move(opening);
    if (self && wantPlay_) play();
}

bool FeedVideo::showing() const {
    if (!controller_ || !controller_->initialized()) return false;
    return controller_->positionMs() > 0 || (controller_->playing() && !controller_->buffering());
}

void FeedVideo::dispose() {
    if (disposed_) return;
    // Set first, so an open that resumes later drops its player and tick does nothing more.
    disposed_ = true;
    dropPlayer();
    watch.dispose();
}

}  // namespace fenk::feed

#include "moc_feed_video.cpp"
