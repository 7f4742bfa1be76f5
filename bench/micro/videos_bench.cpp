// What a user waits for in the square's videos pane: a swipe to the next
// video until its first frame shows, for 50 swipes over videos whose files
// the video cache already holds, each after watching until the next video
// is ready behind it (at most 3 s) (real Qt Multimedia players when the demo
// media of the build are there, else fake players). Reported: first frame
// p50/p95/max, the most players alive at once, and resident memory growth.
#include "api/origin.h"
#include "feed/feed_events.h"
#include "feed/feed_music.h"
#include "media/video_cache.h"
#include "media/video_player.h"
#include "ui/videos/videos_pane.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using fenk::Json;
using fenk::ui::videos::VideosPane;

// Drives one VideosPane through 50 swipes in a single benchmark iteration and keeps the
// milliseconds from each goTo until the current video has a non-null frame. What the pane asks for
// comes from the lambdas in its Env: pages of made-up notes, files put into a temporary cache
// beforehand, and players that are real or fake depending on whether demo files were found.
// Waiting is done by polling loops that pump Qt events up to a time limit. The sorted waits, the
// highest player count and two memory readings become the counters that the goals at the end refer
// to.
constexpr int kSwipes = 50;
constexpr const char* kOrigin = "http://127.0.0.1:1";

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmRSS:   51200 kB" loses its six-character label and padding, and the part
    // before the next space gives 51200. Without such a line the result is 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QStringList demoVideos() {
    QString dir = qEnvironmentVariable("FENK_DEMO_MEDIA");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + "/data/demo-media";
    QStringList out;
    // Sorting by name keeps the pairing of video number and demo file the same from run to run.
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.webm")}, QDir::Files, QDir::Name))
        out << QDir(dir).filePath(name);
    return out;
}

Json videoNote(int i) {
    const std::string url = std::string(kOrigin) + "/media/v" + std::to_string(i) + ".webm";
    return Json{{"id", "p" + std::to_string(i)}, {"author", "u1"}, {"title", "clip " + std::to_string(i)},
                {"media", Json::array({Json{{"type", "video"}, {"url", url}, {"w", 360}, {"h", 640}}})}};
}

// A fake player for machines without the demo media: a frame at once.
class InstantPlayer : public fenk::media::VideoPlayer {
public:
    QCoro::Task<bool> initialize() override {
        ready_ = true;
        co_return true;
    }
    void play() override {
        playing_ = true;
        emit changed();
    }
    void pause() override { playing_ = false; }
    void seek(qint64) override {}
    bool playing() const override { return playing_; }
    qint64 positionMs() const override { return playing_ ? 40 : 0; }
    qint64 durationMs() const override { return 6'000; }
    QSize videoSize() const override { return {360, 640}; }
    // The pixels are never filled in; a non-null image is all the benchmark's first-frame test
    // needs.
    QImage frame() const override { return frame_; }
    bool initialized() const override { return ready_; }

private:
    bool ready_ = false, playing_ = false;
    QImage frame_{360, 640, QImage::Format_RGB32};
};

void BM_VideoSwipeFirstFrame(benchmark::State& state) {
    fenk::api::Origin::set(QUrl(QString::fromLatin1(kOrigin)));
    QTemporaryDir dir;
    fenk::media::VideoCache cache(dir.path(), [](QString, QString, qint64, std::shared_ptr<fenk::media::CancelToken>)
                                                  -> QCoro::Task<fenk::media::FetchResult> {
        throw std::runtime_error("everything is cached");
        // Never reached, but the co_return makes this lambda a coroutine, so the exception is
        // carried by the returned task instead of leaving the call itself.
        co_return fenk::media::FetchResult{};
    });
    const QStringList files = demoVideos();
    const bool real = !files.isEmpty();
    // Runs from 0 to 55, one file for each of the 56 notes that env.fetch serves, so the last
    // swipe, to 50, still has videos after it.
    for (int i = 0; i <= kSwipes + 5; ++i) {
        const QString url = QString::fromLatin1(kOrigin) + QStringLiteral("/media/v%1.webm").arg(i);
        // The key is taken from the same URL text that videoNote builds; if the two differed, the
        // cache would not find the file under the note's URL.
        const QString target = QDir(dir.path()).filePath(fenk::media::VideoCache::keyOf(url) + ".mp4");
        if (real) QFile::copy(files[i % files.size()], target);
        else {
            QFile f(target);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(4096, 'x'));
        }
    }
    fenk::feed::FeedEvents events({[](QList<Json>) -> QCoro::Task<> { co_return; },
                                   []() -> QCoro::Task<bool> { co_return true; }});
    fenk::feed::FeedEvents::setInstance(&events);

    VideosPane::Env env;
    // The cursor is the number of the first note wanted. No cursor gives notes 0 to 19 and next
    // "20", then come 20 to 39 and next "40"; the last page holds 40 to 55 and has no next, since
    // 60 is past the end.
    env.fetch = [](std::optional<QString> cursor) -> QCoro::Task<Json> {
        const int from = cursor ? cursor->toInt() : 0;
        Json page{{"posts", Json::array()}};
        for (int i = from; i < std::min(from + 20, kSwipes + 6); ++i) page["posts"].push_back(videoNote(i));
        if (from + 20 < kSwipes + 6) page["next"] = std::to_string(from + 20);
        co_return page;
    };
    env.cache = &cache;
    env.video.cacheReady = [&cache] { return cache.ready(); };
    env.video.wholeFile = [&cache](const QString& url) { return cache.fileFor(url); };
    env.video.touch = [](const QString&) {};
    env.video.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; };
    env.video.makePlayer = [real](QString source) -> std::unique_ptr<fenk::media::VideoPlayer> {
        if (real) return fenk::media::VideoPlayer::factory()(std::move(source));
        return std::make_unique<InstantPlayer>();
    };
    env.me = [] { return QStringLiteral("me"); };

    QList<double> waits;
    int most = 0, failed = 0;
    qint64 rssBefore = 0, rssAfter = 0;
    for (auto _ : state) {
        VideosPane pane(env);
        pane.resize(420, 760);
        pane.show();
        // True once the current post's video is showing and its controller holds a frame. It is
        // false while the first page is still loading, which also guards the index into an empty
        // list.
        const auto shows = [&pane] {
            const auto posts = pane.posts();
            if (posts.isEmpty()) return false;
            const auto* video = pane.player(posts[pane.index()].id);
            return video && video->showing() && video->controller() && !video->controller()->frame().isNull();
        };
        // The app's event loop deletes what was let go; bare processEvents does not.
        const auto spin = [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // The user watches until the next video is ready behind this one, at most 3 s.
        const auto watchOn = [&pane, &spin](int next) {
            QElapsedTimer watching;
            watching.start();
            while (watching.elapsed() < 3'000) {
                const auto posts = pane.posts();
                // A post that is not loaded yet counts as not ready, so the loop keeps pumping
                // events and gives the next page a chance to arrive.
                const auto* ahead = next < posts.size() ? pane.player(posts[next].id) : nullptr;
                if (ahead && ahead->initialized()) break;
                spin();
            }
        };
        QElapsedTimer wait;
        wait.start();
        while (!shows() && wait.elapsed() < 10'000) spin();
        watchOn(1);
        // Read only after the first video has had its chance to show and the second to get ready,
        // so start-up cost stays out of the growth figure.
        rssBefore = residentKiB();
        for (int swipe = 1; swipe <= kSwipes; ++swipe) {
            QElapsedTimer t;
            // Started before goTo, so work the pane does inside that call counts towards the wait.
            t.start();
            pane.goTo(swipe);
            while (!shows() && t.elapsed() < 5'000) {
                spin();
                most = std::max<int>(most, int(pane.playerIds().size()));
            }
            // A swipe that runs out of time is counted here and still adds its wait of about 5000
            // ms, so it pulls the percentiles up instead of vanishing from them.
            if (!shows()) ++failed;
            waits << double(t.nsecsElapsed()) / 1e6;
            // Counted again because the loop above may not run at all when the frame is there at
            // once.
            most = std::max<int>(most, int(pane.playerIds().size()));
            watchOn(swipe + 1);
        }
        // Lets pending events and deferred deletions run before the closing memory reading.
        for (int i = 0; i < 50; ++i) spin();
        rssAfter = residentKiB();
    }
    std::sort(waits.begin(), waits.end());
    // Picks from the sorted list by rank: with 50 waits, 0.95 gives 47.5, cut to index 47, the
    // 48th smallest.
    const auto at = [&waits](double q) {
        return waits.isEmpty() ? 0.0 : waits[std::min<qsizetype>(waits.size() - 1, qsizetype(q * waits.size()))];
    };
    state.counters["first_frame_p50_ms"] = at(0.50);
    state.counters["first_frame_p95_ms"] = at(0.95);
    state.counters["first_frame_max_ms"] = waits.isEmpty() ? 0.0 : waits.last();
    state.counters["players_max"] = most;
    state.counters["no_frame"] = failed;
    state.counters["rss_growth_mb"] = double(rssAfter - rssBefore) / 1024.0;
    state.SetLabel(real ? "real players, cached files" : "fake players (no demo media)");
    // The instance points at a local object, so it must be cleared before this function returns.
    fenk::feed::FeedEvents::setInstance(nullptr);
    fenk::api::Origin::reset();
}
// One iteration is the whole session, watching time included, so the counters matter rather than
// the benchmark's own time. A second iteration would overwrite the memory readings and mix its
// waits into the same list.
BENCHMARK(BM_VideoSwipeFirstFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_VideoSwipeFirstFrame", "first_frame_p95_ms", 400, "videos swipe, first frame p95");
FENK_GOAL_AT_MOST("BM_VideoSwipeFirstFrame", "players_max", 3, "videos swipe, players alive at once");
FENK_GOAL_AT_MOST("BM_VideoSwipeFirstFrame", "rss_growth_mb", 60, "videos swipe, RSS growth MB");

}  // namespace
