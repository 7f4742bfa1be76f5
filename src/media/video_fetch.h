#pragma once
// The ranged fetch behind the video cache, and its small pure rules.
#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fenk::media {

// Cancels one running fetch; the fetch checks it and aborts its reply.
class CancelToken {
public:
    void cancel() {
        cancelled_ = true;
        if (auto f = std::exchange(onCancel_, nullptr)) f();
    }
    bool cancelled() const { return cancelled_; }
    void onCancel(std::function<void()> f) { onCancel_ = std::move(f); }

private:
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

struct FetchResult {
    std::optional<qint64> total;  // the full size a 206 reported
};

// The number after the last "/" of a content-range value ("bytes 0-9/5242880").
std::optional<qint64> totalOf(const QByteArray& contentRange);

struct PreloadPlan {
    QList<int> fetch;  // index+1 .. index+ahead, then index-1
    QList<int> keep;   // index, index+1, index-1
};
PreloadPlan preloadPlan(int index, int count, int ahead);

// Downloads the first `bytes` of the (resolved) url into part: "Range: bytes=0-<bytes-1>",
// 20 s receive time-out. A 206 must start at byte 0; a 200 is the whole file;
// anything else throws and leaves nothing behind.
QCoro::Task<FetchResult> rangedFetch(QString url, QString part, qint64 bytes,
                                     std::shared_ptr<CancelToken> cancel);

}  // namespace fenk::media
