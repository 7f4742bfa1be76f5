// The pane's playback plan: players, neighbour permission, downloads ahead,
// the music of the current post and its watch events.
#include "ui/videos/videos_pane.h"

#include "feed/feed_events.h"
#include "feed/feed_music.h"
#include "media/media_rules.h"
#include "media/net_watch.h"
#include "ui/feed/note_lists.h"
#include "ui/theme/video_nav_theme.h"
#include "ui/videos/video_page_rules.h"
#include "ui/videos/video_preload.h"
#include "util/detach.h"

#include <QTimer>

namespace fenk::ui::videos {

using fenk::feed::FeedMusic;
using fenk::feed::FeedVideo;
using fenk::feed::NoteMusic;
using fenk::moments::MomentPost;

namespace {

const QString& musicOwner() {
    static const QString owner = QString::fromLatin1(VideosPane::kMusicOwner);
    return owner;
}

QCoro::Task<> ignoringFailure(QCoro::Task<> job) {
    try {
        co_await std::move(job);
    } catch (...) {
    }
}

std::optional<NoteMusic> musicOf(const MomentPost& post) {
    if (!post.music) return std::nullopt;
    return NoteMusic::fromJson(*post.music);
}

}  // namespace

// index_ counts in this filtered list, not in list_->posts(). Before init there is no list and the
// result is empty.
QList<MomentPost> VideosPane::posts() const {
    return list_ ? shownPosts(list_->posts()) : QList<MomentPost>{};
}

void VideosPane::init() {
    started_ = true;
    list_ = ui::feed::notesList(env_.fetch, this);
    // Connected before the seed or refresh below, so no signal from either is missed.
    connect(list_, &ui::moments::PostList::changed, this, [this](int) { listChanged(); });
    connect(list_, &ui::moments::PostList::appended, this, [this](int, int) { listChanged(); });
    connect(list_, &ui::moments::PostList::stateChanged, this, [this] { showPage(); });
    // A neighbour that sync passed over because the cache held nothing of it can get its player on
    // the pass queued here.
    env_.cache->fetched().watch(this, [this](const int&) {
        if (active_) queueSync();
    });
    std::optional<ui::moments::PostPage> page;
    if (env_.preload) {
        // Takes the warmed page if it is still fresh, then reports the pane as up so that a
        // pending warm-up no longer starts.
        page = env_.preload->takePage();
        env_.preload->paneUp();
    }
    if (page)
        list_->seed(*page);
    else if (!list_->loaded() && !list_->loading())
        fenk::detach(list_->refresh(), "videos first page");
}

// Going active waits out the fade time, if there is one, before syncing; going inactive syncs at
// once, which pauses the players.
void VideosPane::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active)
        media::NetWatch::I().read();
    else if (env_.preload)
        env_.preload->idle();
    fadeTimer_.cancel();
    const int fade = active ? videoFadeOf(this) : 0;
    if (fade > 0)
        fadeTimer_ = Clock::I().singleShot(fade, this, [this] {
            if (active_) sync(true);
        });
    else
        sync(true);
}

void VideosPane::listChanged() {
    const int count = int(posts().size());
    // Index 7 with 5 posts left becomes 4; with none left it becomes 0, which sync treats as
    // nothing to show.
    if (index_ >= count) index_ = std::max(0, count - 1);
    sync();
}

// Brings players, music, watch events and downloads in line with index_ and active_, and may be
// called repeatedly. An unchanged post is not told to play again unless resume is set, so a list
// change or a finished download does not undo a pause made through togglePlay.
void VideosPane::sync(bool resume) {
    const QList<MomentPost> shown = posts();
    if (!(active_ && index_ < shown.size())) {
        // This closes the current viewing but current_ stays, which is why setActive passes resume
        // to get the same post playing again.
        watch_.leave(false);
        for (FeedVideo* p : std::as_const(players_)) p->pause();
        if (!active_) warm(shown);
        showPage();
        return;
    }
    media::VideoCache& cache = *env_.cache;
    const int count = int(shown.size());
    const media::PreloadPlan plan = media::preloadPlan(index_, count, cache.ahead());
    QSet<QString> keep;
    for (int i : plan.keep) keep << shown[i].id;
    for (auto it = players_.begin(); it != players_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        dropPlayer(it.value());
        it = players_.erase(it);
    }
    const MomentPost post = shown[index_];
    const bool changed = current_ != post.id;
    if (changed) {
        // A new post goes first: no neighbour gets a player until onVideo sees this one settled or
        // the timer runs out.
        neighbours_ = false;
        neighbourTimer_.cancel();
        neighbourTimer_ = Clock::I().singleShot(kNeighbourWaitMs, this, [this] {
            neighbours_ = true;
            sync();
        });
    }
    for (int i : neighbours_ ? plan.keep : QList<int>{index_}) {
        const auto url = videoUrlOf(shown[i]);
        if (!url || players_.contains(shown[i].id)) continue;
        // A neighbour starts only from what the cache already holds of it.
        if (i == index_ || cache.entry(*url)) make(shown[i], *url);
    }
    watch_.show(post.id, index_);
    if (changed) {
        // Set before joinMusic starts, because joinMusic gives up when current_ is not its id.
        current_ = post.id;
        follower_.reset();
        FeedMusic::I().stop(musicOwner());
        if (const auto music = musicOf(post)) fenk::detach(joinMusic(post.id, *music), "videos music");
    }
    for (auto it = players_.cbegin(); it != players_.cend(); ++it)
        if (it.key() != post.id) it.value()->pause();
    if (FeedVideo* player = players_.value(post.id); player && (changed || resume)) player->play();

    QStringList urls;
    QList<qint64> heads;
    const media::NetState net = media::NetWatch::I().current();
    for (int i : plan.fetch) {
        // A refused address leaves an empty entry, so urls and heads keep matching by index.
        urls << videoUrlOf(shown[i]).value_or(QString());
        heads << media::NetPolicy::headBytes(net, i == index_ + 1);
    }
    cache.want(urls, heads, neighbours_);
    if (neighbours_) {
        for (int i : plan.fetch) {
            if (const auto cover = media::safeMediaUrl(coverOf(shown[i])); cover && env_.warmImage)
                fenk::detach(ignoringFailure(env_.warmImage(*cover)), "video cover warm");
            if (const auto music = musicOf(shown[i])) fenk::detach(FeedMusic::I().fetchAhead(*music), "video music warm");
        }
    }
    // With 10 posts the next page is asked for from index 7 on.
    if (index_ >= count - 3) fenk::detach(list_->more(), "videos next page");
    showPage();
}

// Requests made before the timer fires collapse into one pass. A player callback may arrive while
// sync is walking players_, and a nested sync could change that map under it.
void VideosPane::queueSync() {
    // After the change at hand has been told everywhere, not inside it.
    if (syncQueued_) return;
    syncQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        syncQueued_ = false;
        if (active_) sync();
    });
}

void VideosPane::make(const MomentPost& post, const QString& url) {
    const QString id = post.id;
    // The callback holds the id rather than the player, so after a drop the lookup in onVideo
    // finds nothing.
    auto* player = new FeedVideo(url, [this, id] { onVideo(id); }, env_.video);
    const auto music = musicOf(post);
    player->volume = music ? fenk::feed::volumeOf(music->vol) : 1.0;
    // Entered in the map before open(), so a callback during opening finds the player.
    players_.insert(id, player);
    fenk::detach(ignoringFailure(player->open()), "video open");
}

void VideosPane::dropPlayer(FeedVideo* player) {
    // The caller must take the player out of players_ itself. deleteLater puts the deletion off to
    // the event loop, as a call into the player may still be running.
    player->dispose();
    player->deleteLater();
}

QCoro::Task<> VideosPane::joinMusic(QString id, NoteMusic music) {
    QPointer<VideosPane> self(this);
    auto preparing = FeedMusic::I().prepare(musicOwner(), std::move(music));
    const bool ready = co_await std::move(preparing);
    // Moved on meanwhile, or the music cannot be had: the video plays alone.
    if (!self || !ready || current_ != id) co_return;
    FeedVideo* player = players_.value(id);
    if (!player) co_return;
    // The video may have played on while the music was prepared, so the music joins at the video's
    // position.
    FeedMusic::I().seekFrom(musicOwner(), player->controller() ? player->controller()->positionMs() : 0);
    follower_ = MusicFollower::of(musicOwner());
    // Feeds the new follower the present state at once; otherwise the music would wait for the
    // video's next callback.
    onVideo(id);
}

void VideosPane::onVideo(const QString& id) {
    FeedVideo* player = players_.value(id);
    if (!player || !player->controller()) return;
    media::VideoPlayer* c = player->controller();
    if (current_ == id) {
        watch_.progress(id, c->positionMs(), c->durationMs());
        if (follower_) follower_->update(c->buffering(), c->playing(), c->positionMs());
        // A failed video counts as settled too, so it need not hold the neighbours back for the
        // full wait.
        const bool settled = (player->initialized() && !c->buffering()) ||
                             player->watch.get() == fenk::feed::VideoLoad::failed;
        if (!neighbours_ && settled) {
            neighbours_ = true;
            neighbourTimer_.cancel();
            queueSync();
        }
    }
    if (player->initialized() && !ready_.contains(id)) {
        ready_.insert(id);
        showPage();  // the page now knows the video's real size
    }
}

// While the pane is inactive this readies the post it would open on; the player is opened but not
// told to play. lastCover_ avoids warming the same cover on each sync.
void VideosPane::warm(const QList<MomentPost>& shown) {
    if (index_ >= shown.size()) return;
    const MomentPost& post = shown[index_];
    if (const auto cover = media::safeMediaUrl(coverOf(post)); cover && cover != lastCover_) {
        lastCover_ = *cover;
        if (env_.warmImage) fenk::detach(ignoringFailure(env_.warmImage(*cover)), "video cover warm");
    }
    if (const auto url = videoUrlOf(post); url && !players_.contains(post.id)) make(post, *url);
}

void VideosPane::refresh() {
    if (!list_) return;
    watch_.reset();
    // Forgotten so that the next active sync treats the first post as new, even if it is the same
    // one.
    current_.reset();
    index_ = 0;
    refreshing_ = true;
    fenk::detach(list_->refresh(), "videos refresh");
}

void VideosPane::goTo(int i) {
    // With 5 posts, -1 and 5 are ignored, so index_ stays within the list.
    if (i < 0 || i >= posts().size() || i == index_) return;
    index_ = i;
    sync();
}

void VideosPane::togglePlay() {
    if (!current_) return;
    FeedVideo* player = players_.value(*current_);
    if (!player) return;
    player->wantPlay() ? player->pause() : player->play();
    showPage();
}

VideosPane::~VideosPane() {
    watch_.leave(false);
    FeedMusic::I().stop(musicOwner());
    // A pane whose init never ran leaves the cache alone.
    if (env_.cache && started_) env_.cache->stop();
    fadeTimer_.cancel();
    neighbourTimer_.cancel();
    for (FeedVideo* p : std::as_const(players_)) dropPlayer(p);
    players_.clear();
}

}  // namespace fenk::ui::videos

#include "moc_videos_pane.cpp"
