#pragma once
// The download cache: "<tmp>/files/<md5 prefix of the URL>/<clean name>".
// A URL is fetched once per name; concurrent requests for the same file share
// one download and one failure.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "api/errors.h"

namespace fenk::media {

// A download that got a reply outside 2xx; nothing is cached.
class DownloadError : public api::Error {
public:
    DownloadError(int status, QString text) : api::Error(std::move(text)), status(status) {}
    int status;
};

// Fetches url into the target path (a partial file) or throws.
using FetchFn = std::function<QCoro::Task<void>(QString url, QString target)>;
using ProgressFn = std::function<void(double)>;

QString downloadsRoot();  // "<tmp>/files"
// "/\\:*?\"<>|" become "_"; "", "." and ".." become "file".
QString cleanFileName(const QString& name);
// The URL's folder under root: the first 16 hex digits of its MD5.
QString urlFolder(const QString& root, const QString& url);

// The cached file of url under name, downloaded through the shared client when missing.
QCoro::Task<QString> cachedDownload(QString url, QString name, ProgressFn onProgress = {});
// The same algorithm in any folder with any fetch function.
QCoro::Task<QString> cachedDownloadIn(QString folder, QString url, QString name, FetchFn fetch);
// The plain HTTP fetch: streams a 2xx body to target; any other status throws
// DownloadError and leaves no file behind.
QCoro::Task<void> fetchToFile(QString url, QString target, ProgressFn onProgress = {});

// The URL's "music.m4a" when cached; nothing is downloaded.
std::optional<QString> cachedFileOf(const QString& url);
// Deletes each URL's folder; the first failure ends the call quietly.
void forgetDownloads(const QStringList& urls);
// Deletes URL folders unchanged for 30 days (by the app clock).
void pruneDownloads();

}  // namespace fenk::media
