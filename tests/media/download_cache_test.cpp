/*
 * Checks the download cache against a local test server and with hand-written fetch functions. A
 * URL has one folder under the downloads root, and each file name asked for is a file in it,
 * written once and then answered from disk. Calls for the same file that overlap share one request
 * and its outcome, good or bad. The tests that use the server clear the URL's folder first,
 * because a file left from an earlier run would be answered without a request and upset the
 * counts. Pruning is tested with a fake clock and file times set by hand.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/fake_clock.h"
#include "media/download_cache.h"
#include "support/await.h"
#include "support/backend_fixture.h"

namespace fenk::media {
namespace {

// A file that can't be opened reads as empty, so a missing download fails the comparison with its
// expected body.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DownloadCache, ConcurrentRequestsShareOneDownload) {
    test::LocalBackend backend;
    const QByteArray body(300'000, 'v');
    backend.server.onRaw("GET", "/media/a.png", backend::raw::ranged(body, "image/png"));
    const QString url = backend.base() + "/media/a.png";
    QDir(urlFolder(downloadsRoot(), url)).removeRecursively();

    std::vector<double> progress;
    // Both calls start before either is awaited, which is what makes them overlap. Awaiting the
    // first one here would turn the second into a plain cache hit.
    auto first = cachedDownload(url, "image", [&](double f) { progress.push_back(f); });
    auto second = cachedDownload(url, "image");
    const QString a = test::await(std::move(first));
    const QString b = test::await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(backend.server.requestCount(), 1);
    EXPECT_EQ(readAll(a), body);
    // The temporary ".part" file is gone once the download is complete.
    EXPECT_FALSE(QFileInfo::exists(a + ".part"));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    // Another name of the same URL is a second file in the same folder; a
    // cached file is answered without a request.
    const QString music = test::await(cachedDownload(url, "music.m4a"));
    EXPECT_EQ(QFileInfo(music).dir(), QFileInfo(a).dir());
    // With two names stored for the URL, the lookup gives "music.m4a" and not "image".
    EXPECT_EQ(cachedFileOf(url), music);
    EXPECT_EQ(test::await(cachedDownload(url, "image")), a);
    // One request for the shared "image" and one for "music.m4a"; the repeated "image" added none.
    EXPECT_EQ(backend.server.requestCount(), 2);

    // Forgetting a URL removes its whole folder, so both names go at once.
    forgetDownloads({url});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(a).path()));
    EXPECT_EQ(cachedFileOf(url), std::nullopt);
}

TEST(DownloadCache, ErrorRepliesFailEveryWaiterAndCacheNothing) {
    test::LocalBackend backend;
    backend.server.reply("GET", "/media/gone.png",
                         backend::HttpReply::text("<html>not found</html>", 404, "text/html"));
    const QString url = backend.base() + "/media/gone.png";
    QDir(urlFolder(downloadsRoot(), url)).removeRecursively();

    auto first = cachedDownload(url, "image");
    auto second = cachedDownload(url, "image");
    EXPECT_THROW(test::await(std::move(first)), DownloadError);
    EXPECT_THROW(test::await(std::move(second)), DownloadError);
    // Still one request: the second waiter got the first one's failure and did not try again by
    // itself.
    EXPECT_EQ(backend.server.requestCount(), 1);
    const QString path = QDir(urlFolder(downloadsRoot(), url)).filePath("image");
    // Neither the error page's text nor a partial file may stay, or a later call could take it for
    // the picture.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + ".part"));

    // No stale entry: the next call starts afresh and can succeed.
    backend.server.onRaw("GET", "/media/gone.png", backend::raw::ranged("PNG!"));
    EXPECT_EQ(readAll(test::await(cachedDownload(url, "image"))), QByteArray("PNG!"));
    EXPECT_EQ(backend.server.requestCount(), 2);
}

TEST(DownloadCache, FileNamesAreCleanedAndAnyFetchCanBeUsed) {
    QTemporaryDir root;
    QStringList fetched;
    // A fetch gets the URL and the path to write, and the cache does the rest. This one notes its
    // calls; the file is closed when the coroutine ends.
    FetchFn fetch = [&](QString url, QString target) -> QCoro::Task<void> {
        fetched << url;
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        co_return;
    };
    // Separators and signs that file names can't hold become one underscore each, so the five
    // after "z" give five. Names that are empty or only dots become "file".
    const std::vector<std::pair<QString, QString>> names = {{"a/b:c", "a_b_c"},
                                                            {"..", "file"},
                                                            {".", "file"},
                                                            {"", "file"},
                                                            {"x\\y*z?\"<>|", "x_y_z_____"},
                                                            {"voice.amr", "voice.amr"}};
    for (const auto& [name, stored] : names) {
        const QString path = test::await(cachedDownloadIn(root.path(), "https://h/u", name, fetch));
        EXPECT_EQ(QFileInfo(path).fileName(), stored) << name.toStdString();
        // The folder name has 16 characters whatever the file is called.
        EXPECT_EQ(QFileInfo(path).dir().dirName().size(), 16);
    }
    EXPECT_EQ(fetched.size(), 4);  // "file" was fetched once for three names

    FetchFn failing = [](QString, QString) -> QCoro::Task<void> {
        throw api::Error("offline");
        // Never reached, but it makes the lambda a coroutine: the error is then kept in the task
        // and thrown at the await, not at the call.
        co_return;
    };
    EXPECT_THROW(test::await(cachedDownloadIn(root.path(), "https://h/v", "n", failing)),
                 api::Error);
}

// Sets the access and modification times in whole seconds; the milliseconds are dropped. The
// assertion leaves only this helper, not the test that called it.
void setModified(const QString& path, qint64 msecs) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = msecs / 1000;
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

TEST(DownloadCache, PruningRemovesFoldersOlderThanThirtyDays) {
    ScopedFakeClock fake(1'800'000'000'000);
    const qint64 day = 86'400'000;
    QDir root(downloadsRoot());
    // The whole root is emptied, so that the entries made below are the only ones there to prune.
    root.removeRecursively();
    root.mkpath(".");
    struct Case {
        QString name;
        qint64 age;
        bool folder;
        bool kept;
    };
    // "edge" is one second short of 30 days and stays, while 31 days goes. One second is the
    // smallest step that setModified keeps. A plain file stays even at 90 days, since only folders
    // are pruned.
    const std::vector<Case> cases = {{"old", 31 * day, true, false},
                                     {"edge", 30 * day - 1000, true, true},
                                     {"fresh", day, true, true},
                                     {"plainfile", 90 * day, false, true}};
    for (const Case& c : cases) {
        const QString path = root.filePath(c.name);
        if (c.folder) {
            root.mkpath(c.name);
            QFile(QDir(path).filePath("image")).open(QIODevice::WriteOnly);
        } else {
            QFile(path).open(QIODevice::WriteOnly);
        }
        // Done after the inner file is made, because creating a file in a folder renews the
        // folder's own time.
        setModified(path, fake.clock.nowMs() - c.age);
    }
    pruneDownloads();
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(root.filePath(c.name)), c.kept) << c.name.toStdString();
}

}  // namespace
}  // namespace fenk::media
