/*
 * Stores downloads on disk in one folder per URL and lets callers who want the same path share one
 * running download. cachedDownloadIn looks the path up in downloading(), starts runJob if nothing
 * is there, and awaits the outcome through PendingAwaiter. runJob fetches into a .part file and
 * renames it, so its final path receives only a completed fetch. The table has no lock, so callers
 * must share one thread.
 */
#include "media/download_cache.h"
#include "util/detach.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkReply>

#include <coroutine>
#include <memory>
#include <vector>

#include "api/http_client.h"
#include "engine/clock.h"
#include "util/app_paths.h"

namespace fenk::media {
namespace {

// 2,592,000 seconds in milliseconds, which is 30 days.
constexpr qint64 kPruneAgeMs = 2'592'000LL * 1000;

// One running download; every caller of the same path waits on it.
struct Pending {
    bool done = false;
    QString file;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Resumes the waiters inline, so their code runs inside this call. done is set first so that a
    // new co_await returns at once, and the list is moved out so that nothing can change it during
    // the loop.
    void finish() {
        done = true;
        const auto ready = std::move(waiters);
        for (auto h : ready) h.resume();
    }
};

// Shares ownership of the record, which must outlive its removal from the table until each waiter
// has read the file or the error.
struct PendingAwaiter {
    std::shared_ptr<Pending> pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
    QString await_resume() const {
        if (pending->error) std::rethrow_exception(pending->error);
        return pending->file;
    }
};

QHash<QString, std::shared_ptr<Pending>>& downloading() {
    static QHash<QString, std::shared_ptr<Pending>> table;
    return table;
}

QCoro::Task<> runJob(std::shared_ptr<Pending> pending, QString path, QString folder, QString url,
                     FetchFn fetch) {
    try {
        if (!QFileInfo::exists(path)) {
            if (!QDir().mkpath(folder)) throw api::Error("cannot create " + folder);
            const QString part = path + ".part";
            auto job = fetch(url, part);
            co_await job;
            // QFile::rename refuses an existing target, so anything that has appeared at path
            // meanwhile must go first.
            QFile::remove(path);
            if (!QFile::rename(part, path)) throw api::Error("cannot store " + path);
        }
        pending->file = path;
    } catch (...) {
        pending->error = std::current_exception();
    }
    // Removed before the waiters resume: one that retries straight away then starts a new job and
    // does not join this finished one and its old error.
    downloading().remove(path);
    pending->finish();
}

}  // namespace

QString downloadsRoot() {
    return QDir(paths::tempDir()).filePath("files");
}

// "a/b:c.png" becomes "a_b_c.png". Names that would mean the folder itself or its parent become
// "file", so the result stays inside the URL's folder.
QString cleanFileName(const QString& name) {
    QString clean = name;
    for (QChar c : QStringLiteral("/\\:*?\"<>|")) clean.replace(c, '_');
    if (clean.isEmpty() || clean == "." || clean == "..") return QStringLiteral("file");
    return clean;
}

QString urlFolder(const QString& root, const QString& url) {
    const QByteArray md5 = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return QDir(root).filePath(QString::fromLatin1(md5.left(16)));
}

QCoro::Task<QString> cachedDownloadIn(QString folder, QString url, QString name, FetchFn fetch) {
    const QString dir = urlFolder(folder, url);
    const QString path = QDir(dir).filePath(cleanFileName(name));
    // Keyed by path, so a caller who joins a running download leaves its own fetch, and with it
    // its onProgress, unused.
    std::shared_ptr<Pending> pending = downloading().value(path);
    if (!pending) {
        pending = std::make_shared<Pending>();
        // Must come before runJob starts: with the file already on disk the job can finish at once
        // and remove its entry, and a later insert would leave a finished record in the table.
        downloading().insert(path, pending);
        fenk::detach(runJob(pending, path, dir, url, std::move(fetch)));  // the table holds its outcome
    }
    PendingAwaiter waiter{pending};
    co_return co_await waiter;
}

QCoro::Task<QString> cachedDownload(QString url, QString name, ProgressFn onProgress) {
    FetchFn fetch = [onProgress](QString u, QString target) {
        return fetchToFile(std::move(u), std::move(target), onProgress);
    };
    const QString root = downloadsRoot();
    auto job = cachedDownloadIn(root, url, name, std::move(fetch));
    co_return co_await job;
}

QCoro::Task<void> fetchToFile(QString url, QString target, ProgressFn onProgress) {
    api::Request request;
    request.url = QUrl(url);
    request.responseType = api::ResponseType::Bytes;
    auto open = api::sharedClient().open(std::move(request));
    QNetworkReply* reply = co_await open;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    QFile file(target);
    bool fileFailed = false;
    qint64 received = 0;
    auto statusOf = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // Runs for each readyRead and once more after the reply ends. The file is opened only when a
    // 2xx status is seen, so an error response creates none.
    auto onData = [&] {
        const int status = statusOf();
        // Only a 2xx body is written: an error page must never become a cached file.
        if (fileFailed || status < 200 || status > 299 || !reply->isReadable()) return;
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fileFailed = true;
            reply->abort();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            fileFailed = true;
            reply->abort();
            return;
        }
        received += chunk.size();
        // Without a Content-Length header this is 0 and no progress is reported.
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (onProgress && total > 0) onProgress(double(received) / double(total));
    };
    auto conn = QObject::connect(reply, &QNetworkReply::readyRead, reply, onData);
    // A reply that has already finished sends no more signals; its data is picked up by the direct
    // onData call below.
    if (!reply->isFinished()) co_await reply;
    // The lambda refers to locals of this coroutine, so it must not be called once they are gone.
    QObject::disconnect(conn);
    onData();
    const bool wasOpen = file.isOpen();
    file.close();
    const int status = statusOf();
    auto failure = api::HttpClient::transportError(reply);
    if (fileFailed || failure || status < 200 || status > 299) {
        QFile::remove(target);
        // Tested first because a failed write aborts the reply, which can then look like a network
        // failure and hide the real cause.
        if (fileFailed) throw api::Error("cannot write " + target);
        if (failure) throw *failure;
        throw DownloadError(status, QStringLiteral("download failed: HTTP %1").arg(status));
    }
    if (!wasOpen) {  // an empty 2xx body still leaves an (empty) file
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw api::Error("cannot write " + target);
        file.close();
    }
}

// Finds only a download stored under the name music.m4a; the same URL saved under another name
// gives nullopt.
std::optional<QString> cachedFileOf(const QString& url) {
    const QString path = QDir(urlFolder(downloadsRoot(), url)).filePath("music.m4a");
    if (QFileInfo::exists(path)) return path;
    return std::nullopt;
}

// Removes each URL's whole folder, whatever names it was saved under. The first folder that cannot
// be removed ends the run and leaves the rest.
void forgetDownloads(const QStringList& urls) {
    const QString root = downloadsRoot();
    for (const QString& url : urls) {
        QDir dir(urlFolder(root, url));
        if (dir.exists() && !dir.removeRecursively()) return;
    }
}

void pruneDownloads() {
    const QDir root(downloadsRoot());
    if (!root.exists()) return;
    const qint64 cutoff = Clock::I().nowMs() - kPruneAgeMs;
    for (const QFileInfo& info : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The time is the folder's own, which changes when an entry is added, renamed or removed
        // but not when a file is read, so frequent use does not keep a download alive.
        if (info.lastModified().toMSecsSinceEpoch() >= cutoff) continue;
        if (!QDir(info.absoluteFilePath()).removeRecursively()) return;
    }
}

}  // namespace fenk::media
