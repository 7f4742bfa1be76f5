#pragma once
// What the media gallery knows: the items (oldest first), the one shown, and
// the shared run that loads older items through the caller's loader. A run
// calls the loader until new items arrive, the start is reached or it has
// called 30 times; one run at a time, shared by all who ask.
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <utility>

#include "ui/media/media_item.h"

namespace fenk::ui::media_pages {

// Older items than those returned before (oldest first) and whether the
// start of the conversation has been reached. Throws when loading fails.
using OlderLoader = std::function<QCoro::Task<std::pair<QList<MediaItem>, bool>>()>;

class GalleryState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLoaderCalls = 30;
    static constexpr int kPrefetchBelow = 3;

    GalleryState(QList<MediaItem> items, QString startId, bool atStart, OlderLoader loader,
                 QObject* parent = nullptr);

    const QList<MediaItem>& items() const { return items_; }
    int index() const;  // of the shown item; 0 when it is gone
    const MediaItem* current() const;
    QString currentId() const { return currentId_; }
    bool atStart() const { return atStart_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    int loaderCalls() const { return loaderCalls_; }

    // "3 / 40+": position, count and "+" while older items may exist.
    QString label() const;
    bool hasPrev() const { return !(index() == 0 && atStart_); }
    bool hasNext() const { return index() < items_.size() - 1; }

    void go(int i);
    void next();
    // On the first item, loads older ones first.
    QCoro::Task<> prev();
    // Picks an item in the grid.
    void pick(int i) { go(i); }
    // The grid neared its end: try again even after a failure.
    void retry();
    QCoro::Task<> loadMore();
    void prefetchSoon();
    // The gallery closed: runs in progress change nothing more.
    void close() { closed_ = true; }

signals:
    void changed();
    void loadFailed(QString error);
    void runFinished();  // internal: wakes callers sharing a run

private:
    QCoro::Task<> loadPages();

    QList<MediaItem> items_;
    QString currentId_;
    bool atStart_;
    OlderLoader loader_;
    bool loading_ = false, failed_ = false, closed_ = false;
    int loaderCalls_ = 0;
};

}  // namespace fenk::ui::media_pages
