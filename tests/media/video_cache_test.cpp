/*
 * Runs the video cache against files in temporary directories, first with ready-made files, then
 * with a scripted download and a fake clock, and last with real ranged requests to a local back
 * end. Most cache tests follow one path: want() names the URLs, the clock or the event loop moves
 * on, and the entries, the files on disk and the recorded calls are compared. The link tests count
 * probes to tell a kept answer from a fresh one. The last test checks pure rules from tables, then
 * the caching of network state reads.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/fake_clock.h"
#include "media/media_links.h"
#include "media/video_cache.h"
#include "support/await.h"
#include "support/backend_fixture.h"

namespace fenk::media {
namespace {

constexpr qint64 kMiB = 1'048'576;

// An mtimeSecs of 0 leaves the time of creation in place. The assertions end only this helper, not
// the calling test, which goes on with whatever file there is.
void makeFile(const QString& path, qint64 size, qint64 mtimeSecs = 0) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));  // sparse: budget tests need sizes, not bytes
    f.close();
    if (mtimeSecs) {
        struct timeval t[2] = {{mtimeSecs, 0}, {mtimeSecs, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), t), 0);
    }
}

// Of the four files only the head becomes an entry. The partial download is deleted by the scan,
// while the empty file and the one with an upper-case key are ignored but stay on disk.
TEST(VideoCache, ScanKeepsOnlyValidEntriesAndDropsPartials) {
    QTemporaryDir dir;
    const QString headUrl = "https://h/v/head";
    const QString headKey = VideoCache::keyOf(headUrl);
    const QDir d(dir.path());
    makeFile(d.filePath(VideoCache::keyOf("https://h/p") + ".part"), 10);
    makeFile(d.filePath(VideoCache::keyOf("https://h/zero") + ".mp4"), 0);
    makeFile(d.filePath(VideoCache::keyOf("https://h/upper").toUpper() + ".mp4"), 10);
    // The number between key and suffix is the full size of the video. The file holds 1000 bytes
    // of 5,000,000, so the entry is not whole and fileFor() offers nothing.
    makeFile(d.filePath(headKey + ".5000000.head"), 1000);

    VideoCache cache(dir.path());
    test::await(cache.ready());
    const auto head = cache.entry(headUrl);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->total, 5'000'000);
    EXPECT_FALSE(head->whole());
    EXPECT_EQ(cache.fileFor(headUrl), std::nullopt);
    for (const char* url : {"https://h/p", "https://h/zero", "https://h/upper"})
        EXPECT_FALSE(cache.has(url)) << url;
    EXPECT_FALSE(QFileInfo::exists(d.filePath(VideoCache::keyOf("https://h/p") + ".part")));
    // What remains is the empty file, the upper-case one and the head.
    EXPECT_EQ(d.entryList(QDir::Files).size(), 3);

    QFile::remove(head->videoFile);  // gone from outside: the entry follows
    EXPECT_FALSE(cache.has(headUrl));
}

// Four files of 50 MiB make exactly 200 MiB and all stay. With one byte more the two oldest go,
// though dropping one would already leave 150 MiB and a byte: trimming goes on well below the
// limit that starts it.
TEST(VideoCache, BudgetTrimsOldestFirstOnlyAboveTheLimit) {
    struct Case {
        const char* what;
        qint64 extra;
        QList<bool> kept;  // oldest first
    };
    const std::vector<Case> cases = {{"exactly 200 MiB", 0, {true, true, true, true}},
                                     {"one byte more", 1, {false, false, true, true}}};
    // All times lie in the past and a minute apart, so the age order is the index order and
    // matches the kept list.
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 3600;
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            paths << QDir(dir.path()).filePath(VideoCache::keyOf(QString::number(i)) + ".mp4");
            makeFile(paths.last(), 50 * kMiB + (i == 3 ? c.extra : 0), base + i * 60);
        }
        VideoCache cache(dir.path());
        test::await(cache.ready());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(QFileInfo::exists(paths[i]), c.kept[i]) << c.what << " file " << i;
    }
}

// A fetch that the test drives on the fake clock: writes `size` bytes, waits
// `ms`, and fails for the URLs listed.
struct ScriptedFetch {
    // Holds each URL as its fetch starts, so failed and cancelled attempts are listed too.
    QStringList calls;
    // An entry "*" makes every URL fail.
    QStringList failing;
    qint64 size = 1000;
    qint64 ms = 1000;
    // The function keeps a pointer to this object, so the object must outlive the cache that uses
    // it. Changes to size, ms or failing count from the next fetch on, and after the delay only
    // the coroutine's own parameters are read.
    VideoCache::Fetch fn() {
        return [this](QString url, QString part, qint64,
                      std::shared_ptr<CancelToken> cancel) -> QCoro::Task<FetchResult> {
            calls << url;
            // Thrown before the file is written and before the delay, so a failure needs no clock
            // movement and leaves no partial file.
            if (failing.contains(url) || failing.contains("*")) throw std::runtime_error("down");
            makeFile(part, size);
            co_await Clock::I().delay(ms);
            // The token is looked at only after the full delay. A cancelled fetch therefore still
            // takes ms to end, and its partial file is left for the cache to remove.
            if (cancel->cancelled()) throw std::runtime_error("cancelled");
            co_return FetchResult{};
        };
    }
};

TEST(VideoCache, BudgetNeverTouchesTheFileJustFetched) {
    ScopedFakeClock fake;
    QTemporaryDir dir;
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 3600;  // newer than the fetch
    QStringList old;
    for (int i = 0; i < 3; ++i) {
        old << QDir(dir.path()).filePath(VideoCache::keyOf(QString::number(i)) + ".mp4");
        // Three files of 66 MiB make 198 MiB, which is within the limit, so nothing is trimmed
        // before the fetch.
        makeFile(old.last(), 66 * kMiB, future + i);
    }
    ScriptedFetch fetch;
    fetch.size = 3 * kMiB;
    VideoCache cache(dir.path(), fetch.fn());
    cache.want({"https://h/x"});
    fake.clock.advance(1000);
    EXPECT_TRUE(cache.fileFor("https://h/x")) << "oldest on disk, but it is the current fetch";
    // The 3 MiB fetch brings the total to 201 MiB. Dropping the first old file leaves 135 MiB,
    // which still goes on to the second, and at 69 MiB the trimming has ended.
    EXPECT_FALSE(QFileInfo::exists(old[0]));
    EXPECT_FALSE(QFileInfo::exists(old[1]));
    EXPECT_TRUE(QFileInfo::exists(old[2]));
}

TEST(VideoCache, CancelOnlyWhatIsNoLongerWantedAndDoNotCountIt) {
    ScopedFakeClock fake;
    QTemporaryDir dir;
    ScriptedFetch fetch;
    VideoCache cache(dir.path(), fetch.fn());
    cache.want({"C"});
    EXPECT_EQ(cache.current(), QString("C"));
    // C is cancelled here but its fetch ends only when its delay is over, so A has to wait for the
    // clock.
    cache.want({"A", "B"});
    fake.clock.advance(1000);  // C ends cancelled, A starts
    EXPECT_FALSE(cache.has("C"));
    EXPECT_EQ(cache.current(), QString("A"));
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Files).size() == 1);  // A's
    // B is no longer listed and so is never fetched. C may start again because a cancelled fetch
    // does not count as a failure that has to wait a minute.
    cache.want({"C", "A"});  // A still wanted: it finishes, then C at once (not failed)
    fake.clock.advance(1000);
    EXPECT_TRUE(cache.has("A"));
    EXPECT_EQ(cache.current(), QString("C"));
    fake.clock.advance(1000);
    EXPECT_TRUE(cache.has("C"));
    EXPECT_EQ(fetch.calls, QStringList({"C", "A", "C"}));
    // A and the second run of C count; the cancelled first run does not.
    EXPECT_EQ(cache.fetched().get(), 2);

    cache.want({"D"}, std::nullopt, false);  // paused: nothing new starts
    EXPECT_EQ(cache.current(), std::nullopt);
    cache.stop();
    EXPECT_EQ(fetch.calls.size(), 3);
}

// Two waits overlap. Three failures in a row stop all fetching for 30 s, and each failed URL has
// its own wait of 60 s. At 0 s A, B and C fail, at 30 s only D may start, and at 60 s A is due
// again.
TEST(VideoCache, BackOffAfterThreeFailuresAndRetryAfterAMinute) {
    ScopedFakeClock fake;
    QTemporaryDir dir;
    ScriptedFetch fetch;
    fetch.failing = {"*"};
    VideoCache cache(dir.path(), fetch.fn());
    const QStringList all = {"A", "B", "C", "D"};
    cache.want(all);
    EXPECT_EQ(fetch.calls, QStringList({"A", "B", "C"}));
    fake.clock.advance(29'000);
    cache.want(all);
    EXPECT_EQ(fetch.calls.size(), 3) << "backing off for 30 s";
    fake.clock.advance(1'000);
    fetch.failing.clear();
    cache.want(all);  // A, B and C failed less than 60 s ago: only D
    EXPECT_EQ(fetch.calls.last(), "D");
    fake.clock.advance(1'000);
    EXPECT_TRUE(cache.has("D"));
    EXPECT_EQ(fetch.calls.size(), 4);
    fake.clock.advance(29'000);  // a minute after A failed
    cache.want(all);
    EXPECT_EQ(fetch.calls.last(), "A");
    EXPECT_FALSE(QDir(dir.path()).entryList({"*.part"}, QDir::Files).isEmpty());
    cache.stop();
    // The scripted fetch notices the stop only after its delay, so the clock must pass that point
    // before the partial file is looked for.
    fake.clock.advance(1000);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Files).isEmpty());
}

TEST(VideoCache, MeasuredSpeedShortensTheLookahead) {
    ScopedFakeClock fake;
    QTemporaryDir dir;
    ScriptedFetch fetch;
    fetch.size = 1'000'000;
    fetch.ms = 2000;  // 500,000 bytes per second
    VideoCache cache(dir.path(), fetch.fn());
    EXPECT_EQ(cache.ahead(), 5);
    EXPECT_EQ(cache.headBytes(), kMiB);
    EXPECT_EQ(cache.headBytes(true), 2 * kMiB);
    cache.want({"A"});
    // 1,000,000 bytes in 2 s give the 500,000 bytes per second checked below, and the lookahead
    // drops from 5 to 3.
    fake.clock.advance(2000);
    ASSERT_TRUE(cache.speed());
    EXPECT_DOUBLE_EQ(*cache.speed(), 500'000.0);
    EXPECT_EQ(cache.ahead(), 3);
}

// The real ranged fetch against the local back end.
TEST(VideoCache, RangedRepliesBecomeHeadsOrWholeFiles) {
    test::LocalBackend backend;
    const QByteArray video(5 * kMiB, 'm');
    backend.server.onRaw("GET", "/v/ranged", backend::raw::ranged(video, "video/mp4"));
    backend.server.reply("GET", "/v/whole",
                         backend::HttpReply::text("whole-file", 200, "video/mp4"));
    // A partial reply with an unknown total. Its ten bytes are kept as a whole file with a total
    // of 10.
    backend.server.onRaw("GET", "/v/star", [](backend::RawConnection& c) {
        c.reply(backend::HttpReply::text("0123456789", 206, "video/mp4")
                    .header("Content-Range", "bytes 0-9/*"));
    });
    // These bytes start at 100 instead of 0, so they cannot be the beginning of a file and nothing
    // is stored.
    backend.server.onRaw("GET", "/v/offset", [](backend::RawConnection& c) {
        c.reply(backend::HttpReply::text("0123456789", 206, "video/mp4")
                    .header("Content-Range", "bytes 100-109/5000"));
    });
    backend.server.reply("GET", "/v/missing",
                         backend::HttpReply::text("<html/>", 404, "text/html"));
    struct Case {
        QString path;
        std::optional<QString> suffix;  // nullopt: nothing stored
        qint64 length, total;
    };
    // The ranged video yields its first MiB as a head, with the full 5 * 1,048,576 = 5,242,880
    // bytes in the name. The refused replies are only two and come last, fewer than the three
    // failures that start the back-off.
    const std::vector<Case> cases = {
        {"/v/ranged", ".5242880.head", kMiB, 5 * kMiB},
        {"/v/whole", ".mp4", 10, 10},
        {"/v/star", ".mp4", 10, 10},
        {"/v/offset", std::nullopt, 0, 0},
        {"/v/missing", std::nullopt, 0, 0},
    };
    QTemporaryDir dir;
    VideoCache cache(dir.path());
    for (const Case& c : cases) {
        const QString url = backend.base() + c.path;
        cache.want({url});
        ASSERT_TRUE(test::waitUntil([&] { return !cache.current(); })) << c.path.toStdString();
        const auto e = cache.entry(url);
        EXPECT_EQ(e.has_value(), c.suffix.has_value()) << c.path.toStdString();
        if (e) {
            EXPECT_EQ(QFileInfo(e->videoFile).fileName(), VideoCache::keyOf(url) + *c.suffix);
            EXPECT_EQ(e->length(), c.length);
            EXPECT_EQ(e->total, c.total);
        }
        EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Files).isEmpty());
    }
    const auto& last = backend.server.requests();
    EXPECT_EQ(last.first().header("Range"), "bytes=0-0");  // the redirect probe
}

// An answer is kept for 3600 s: at 3599 s the link is not probed again, at 3600 s it is. A target
// that is not https is dropped in favour of the link itself and is not kept, so the two plain
// calls bring the probes from 2 to 4.
TEST(MediaLinks, RedirectsResolveOnceAnHour) {
    ScopedFakeClock fake;
    QStringList probed;
    MediaLinks links([&](QString link) -> QCoro::Task<std::optional<QString>> {
        probed << link;
        if (link.endsWith("/plain")) co_return QString("http://cdn/plain.mp4");
        co_return QString("https://cdn/" + link.section('/', -1) + ".mp4");
    });
    EXPECT_EQ(test::await(links.resolve("https://h/a")), "https://cdn/a.mp4");
    fake.clock.advance(3'599'000);
    EXPECT_EQ(test::await(links.resolve("https://h/a")), "https://cdn/a.mp4");
    EXPECT_EQ(probed.size(), 1);
    fake.clock.advance(1000);
    test::await(links.resolve("https://h/a"));
    EXPECT_EQ(probed.size(), 2);
    EXPECT_EQ(test::await(links.resolve("https://h/plain")), "https://h/plain") << "not https";
    test::await(links.resolve("https://h/plain"));
    EXPECT_EQ(probed.size(), 4);
}

TEST(MediaLinks, ProbeMakesRelativeLocationsAbsolute) {
    test::LocalBackend backend;
    backend.server.reply("GET", "/v/jump",
                         backend::HttpReply::empty(302).header("Location", "/real/v.mp4"));
    backend.server.onRaw("GET", "/v/plain", backend::raw::ranged("abc"));
    EXPECT_EQ(test::await(probeLocation(backend.base() + "/v/jump")),
              backend.base() + "/real/v.mp4");
    EXPECT_EQ(test::await(probeLocation(backend.base() + "/v/plain")), std::nullopt);
    // Asking for a single byte spares the probe the body of the video.
    EXPECT_EQ(backend.server.last().header("Range"), "bytes=0-0");
}

TEST(VideoRules, PreloadPlanTotalsAndNetState) {
    struct Plan {
        int index, count, ahead;
        QList<int> fetch, keep;
    };
    // To fetch are the next items up to the lookahead, cut off at the end of the list, then the
    // previous one. Kept are the current, the next and the previous. For index 1 of 10 with 3
    // ahead that is 2, 3, 4, 0 and 1, 2, 0.
    const std::vector<Plan> plans = {
        {0, 3, 5, {1, 2}, {0, 1}},
        {2, 3, 5, {1}, {2, 1}},
        {1, 10, 3, {2, 3, 4, 0}, {1, 2, 0}},
        {0, 0, 5, {}, {}},
    };
    for (const Plan& p : plans) {
        const PreloadPlan got = preloadPlan(p.index, p.count, p.ahead);
        EXPECT_EQ(got.fetch, p.fetch) << p.index << "/" << p.count;
        EXPECT_EQ(got.keep, p.keep) << p.index << "/" << p.count;
    }
    const std::vector<std::pair<QByteArray, std::optional<qint64>>> totals = {
        {"bytes 0-1048575/5242880", 5'242'880},
        {"bytes 0-9/5 ", 5},
        {"bytes 0-9/*", std::nullopt},
        {"", std::nullopt}};
    for (const auto& [header, total] : totals) EXPECT_EQ(totalOf(header), total) << header.data();

    EXPECT_EQ(
        NetState{}.toString(),
        "NetState(wifi: true, metered: false, saver: false, lowPower: false, offline: false)");
    ScopedFakeClock fake;
    int reads = 0;
    // A state is reused for 5000 ms, so the call at 4999 ms reads nothing. The second read, at
    // 5000 ms, fails and returns the old state without renewing its time, so the very next call
    // reads a third time and sees metered.
    NetWatch watch([&]() -> std::optional<NetState> {
        ++reads;
        if (reads == 2) return std::nullopt;  // a failed read keeps the last state
        return NetState{.wifi = false, .metered = reads == 3};
    });
    EXPECT_FALSE(watch.read().wifi);
    fake.clock.advance(4999);
    watch.read();
    EXPECT_EQ(reads, 1);
    fake.clock.advance(1);
    EXPECT_FALSE(watch.read().metered);
    EXPECT_TRUE(watch.read().metered) << "retried at once after a failed read";
    EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace fenk::media
