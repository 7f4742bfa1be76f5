/*
 * Runs a timed warm-up of the video feed and keeps its result for the videos pane. start arms a
 * timer that launches run, which fetches a page, stores it for takePage and passes the picked
 * addresses to the video cache. The generation number ties these together: after its awaits, run
 * compares its own number with gen_ and gives up if start or stop has moved on.
 */
#include "ui/videos/video_preload.h"

#include "api/biz_api.h"
#include "engine/app_lifecycle.h"
#include "feed/feed_music.h"
#include "im/session/im.h"
#include "ui/chats/chats_env.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "media/video_cache.h"
#include "util/detach.h"

#include <QPointer>

namespace fenk::ui::videos {
namespace {

// A warm-up nobody waits for: its failure costs only the warm-up.
QCoro::Task<> warmQuietly(QCoro::Task<> job) {
    try {
        co_await std::move(job);
    } catch (...) {
    }
}

// The checked address of the post's first video item; none when it has no
// video or that item's address is refused (a later item does not stand in).
std::optional<QString> firstVideoUrl(const fenk::moments::MomentPost& post) {
    for (const auto& m : post.media)
        if (m.isVideo()) return media::safeMediaUrl(m.url);
    return std::nullopt;
}

}  // namespace

VideoPreload::Env VideoPreload::Env::standard() {
    Env env;
    env.fetch = []() -> QCoro::Task<PostPage> {
        auto job = ui::chats::im().biz().notesVideos(QString());
        const Json reply = co_await std::move(job);
        co_return ui::moments::readPostPage(reply);
    };
    env.net = []() -> QCoro::Task<media::NetState> { co_return media::NetWatch::I().read(); };
    env.signedIn = [] { return ui::chats::im().signedIn.get() && ui::chats::im().userID.get().has_value(); };
    env.onScreen = &VideoPreload::onScreenNow;
    env.cacheImage = [](QString url) -> QCoro::Task<> {
        auto job = media::cachedDownload(std::move(url), QStringLiteral("image"));
        co_await std::move(job);
    };
    env.fetchMusic = [](fenk::feed::NoteMusic music) { return fenk::feed::FeedMusic::I().fetchAhead(std::move(music)); };
    env.cacheReady = [] { return media::VideoCache::I().ready(); };
    env.want = [](const QStringList& urls, const QList<qint64>& heads) { media::VideoCache::I().want(urls, heads); };
    return env;
}

VideoPreload& VideoPreload::I() {
    static VideoPreload* preload = new VideoPreload(Env::standard());  // lives for the process
    return *preload;
}

VideoPreload::VideoPreload(Env env) : env_(std::move(env)) {}

bool VideoPreload::onScreenNow() {
    const AppLifecycle& life = AppLifecycle::I();
    if (life.state() == AppLifecycleState::Resumed) return true;
    // Nothing has reported a state yet (no watched window): counted as on screen.
    return !life.watchedWindow() && life.state() == AppLifecycleState::Detached;
}

// Raising gen_ makes a run still in progress give up, and the returned number lets the caller stop
// just this start. shouldRun is asked when the timer fires, not now; an empty function means
// nothing runs.
qint64 VideoPreload::start(std::function<bool()> shouldRun) {
    timer_.cancel();
    paneUp_ = false;
    const qint64 g = ++gen_;
    timer_ = Clock::I().singleShot(delay, this, [this, g, shouldRun = std::move(shouldRun)] {
        timer_ = {};
        // The inner lambda captures nothing and takes its values as parameters, because those are
        // copied into the coroutine frame while captures would vanish with the temporary lambda.
        if (shouldRun && shouldRun()) fenk::detach([](VideoPreload* self, qint64 gen) -> QCoro::Task<> {
            auto running = self->run(gen);
            co_await std::move(running);
        }(this, g), "video preload");
    });
    return g;
}

QCoro::Task<int> VideoPreload::run(qint64 g) {
    if (!env_.signedIn() || !env_.onScreen() || paneUp_) co_return 0;
    QPointer<VideoPreload> self(this);
    {
        auto reading = env_.net();
        co_await std::move(reading);  // the plan does not depend on it
    }
    // self is tested before gen_, since this object may be gone after an await.
    if (!self || gen_ != g) co_return 0;
    PostPage page;
    try {
        auto fetching = env_.fetch();
        page = co_await std::move(fetching);
    } catch (...) {
        co_return 0;
    }
    if (!self || gen_ != g) co_return 0;
    // A sign-out or a call to paneUp during the fetch leaves gen_ unchanged unless stop was called
    // too, so both are checked again before the page is stored.
    if (!env_.signedIn() || paneUp_) co_return 0;
    page_ = page;
    pageAt_ = Clock::I().nowMs();

    // These pointers refer to the local page, which lives in the coroutine frame, so a stop or
    // takePage that empties page_ does not invalidate them.
    QList<const fenk::moments::MomentPost*> picked;
    QStringList urls;
    for (const auto& post : page.posts) {
        if (picked.size() >= kMaxVideos) break;
        // A post without an accepted address is passed over and does not use up one of the five
        // places.
        if (const auto url = firstVideoUrl(post)) {
            picked << &post;
            urls << *url;
        }
    }
    if (picked.isEmpty()) co_return 0;
    urls_ = urls;
    heads_.clear();
    // heads_ runs parallel to urls_: three videos give 2 MiB, 1 MiB and 1 MiB.
    for (int i = 0; i < urls_.size(); ++i) heads_ << (i == 0 ? kFirstHead : kOtherHead);
    {
        auto indexing = env_.cacheReady();
        co_await std::move(indexing);
    }
    if (!self || gen_ != g) co_return 0;
    env_.want(urls_, heads_);
    int withMusic = 0;
    for (const auto* post : picked) {
        for (const auto& m : post->media) {
            if (!m.isVideo()) continue;
            if (const auto cover = media::safeMediaUrl(m.thumb)) fenk::detach(warmQuietly(env_.cacheImage(*cover)), "cover warm");
            break;
        }
        if (post->music && withMusic < kMaxVideos) {
            ++withMusic;
            fenk::detach(warmQuietly(env_.fetchMusic(fenk::feed::NoteMusic::fromJson(*post->music))), "music warm");
        }
    }
    co_return int(urls_.size());
}

void VideoPreload::stop(std::optional<qint64> g) {
    // A stop holding an old number is ignored: if start returned 1 and then 2, stop(1) leaves the
    // second warm-up running.
    if (g && *g != gen_) return;
    paneUp_ = false;
    ++gen_;
    timer_.cancel();
    timer_ = {};
    page_.reset();
    pageAt_.reset();
    // With no addresses picked there is nothing to withdraw, so the cache is left alone.
    if (!urls_.isEmpty()) env_.want({}, {});
    urls_.clear();
    heads_.clear();
}

// gen_ stays as it is, so a run in the middle of its fetch notices paneUp_ instead; urls_ and
// heads_ are kept for idle().
void VideoPreload::paneUp() {
    paneUp_ = true;
    timer_.cancel();
    timer_ = {};
}

std::optional<PostPage> VideoPreload::takePage() {
    // Both values are taken out first, so a page is given once and a stale one is dropped as well.
    // An age of exactly 600,000 ms still passes.
    auto page = std::exchange(page_, std::nullopt);
    const auto at = std::exchange(pageAt_, std::nullopt);
    if (!page || !at || Clock::I().nowMs() - *at > kPageKeptMs) return std::nullopt;
    return page;
}

// Sends the last plan to the cache again; both lists are empty before a run has picked videos and
// after stop.
void VideoPreload::idle() {
    env_.want(urls_, heads_);
}

}  // namespace fenk::ui::videos
