#pragma once
// Heads (first megabytes) or whole files of the short videos the screens will
// show next, in "<tmp>/videos", fetched one at a time under a 200 MiB budget.
// Screens ask fileFor() for a whole file and otherwise stream the resolved link.
#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "media/net_watch.h"
#include "media/video_fetch.h"
#include "util/observable.h"

namespace fenk::media {

struct CachedVideo {
    QString videoFile;  // the ".mp4" or ".head" file
    qint64 total = 0;   // full size of the video
    qint64 length() const;
    bool whole() const { return length() >= total; }
};

class VideoCache : public QObject {
public:
    using Fetch = std::function<QCoro::Task<FetchResult>(QString url, QString part, qint64 bytes,
                                                         std::shared_ptr<CancelToken> cancel)>;
    static VideoCache& I();
    // dir: the cache folder (default "<tmp>/videos"); fetch: the ranged download.
    explicit VideoCache(QString dir = {}, Fetch fetch = {});

    QCoro::Task<> ready();
    std::optional<CachedVideo> entry(const QString& url);
    bool has(const QString& url) { return entry(url).has_value(); }
    std::optional<QString> fileFor(const QString& url);
    void touch(const QString& url);
    void want(const QStringList& urls, std::optional<QList<qint64>> heads = std::nullopt,
              bool startNew = true);
    void stop() { want({}); }
    int ahead() const;
    qint64 headBytes(bool first = false) const;
    Observable<int>& fetched() { return fetched_; }

    static QString keyOf(const QString& url);
    static constexpr qint64 kMaxBytes = 209'715'200;
    std::optional<QString> current() const { return current_; }
    std::optional<double> speed() const { return speed_; }

private:
    struct Wanted {
        qint64 bytes;
        QString url;
    };
    QString dirPath();
    void scan();
    void budget();
    QCoro::Task<> pump();
    bool backingOff() const;

    std::optional<QString> dirPath_;
    Fetch fetch_;
    qint64 maxBytes_ = kMaxBytes;
    QHash<QString, CachedVideo> entries_;
    bool scanned_ = false;
    QList<Wanted> wanted_;
    bool paused_ = false;
    std::optional<QString> current_;
    std::shared_ptr<CancelToken> cancel_;
    QHash<QString, qint64> failedAt_;
    qint64 failures_ = 0;
    std::optional<qint64> backoffUntil_;
    std::optional<double> speed_;
    Observable<int> fetched_{0};
};

}  // namespace fenk::media
