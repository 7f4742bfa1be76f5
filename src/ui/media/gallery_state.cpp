/*
 * Tracks which item is shown and loads older ones in front of it. The shown item is kept by id
 * rather than by position, because prepending a page shifts every index. Moves go through go(),
 * which announces the change and may start a prefetch; loadMore() either starts loadPages() or
 * waits for the run in progress.
 */
#include "ui/media/gallery_state.h"

#include "util/signal_wait.h"

#include <QSet>

#include "im/session/im_async.h"
#include "ui/widgets/common.h"

namespace fenk::ui::media_pages {

GalleryState::GalleryState(QList<MediaItem> items, QString startId, bool atStart, OlderLoader loader,
                           QObject* parent)
    : QObject(parent),
      items_(std::move(items)),
      currentId_(std::move(startId)),
      atStart_(atStart),
      loader_(std::move(loader)) {}

int GalleryState::index() const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].id == currentId_) return i;
    return 0;
}

const MediaItem* GalleryState::current() const {
    // index() gives 0 for an empty list too, so emptiness is tested first.
    return items_.isEmpty() ? nullptr : &items_[index()];
}

QString GalleryState::label() const {
    return QString::number(index() + 1) + " / " + QString::number(items_.size()) + (atStart_ ? "" : "+");
}

void GalleryState::go(int i) {
    if (i < 0 || i >= items_.size()) return;
    currentId_ = items_[i].id;
    emit changed();
    prefetchSoon();
}

void GalleryState::next() {
    if (hasNext()) go(index() + 1);
}

QCoro::Task<> GalleryState::prev() {
    QPointer<GalleryState> self(this);
    if (index() == 0) {
        auto loading = loadMore();
        co_await std::move(loading);
        if (!self || closed_) co_return;
    }
    // The index is read again after loading: if 4 items were put before the first, it is now 4 and
    // this goes to 3.
    if (index() > 0) go(index() - 1);
}

void GalleryState::prefetchSoon() {
    // After a failure, moving about starts no new load by itself; retry() clears the flag.
    if (index() < kPrefetchBelow && !failed_) im_async::spawn(loadMore());
}

void GalleryState::retry() {
    failed_ = false;
    im_async::spawn(loadMore());
}

QCoro::Task<> GalleryState::loadMore() {
    if (atStart_ || !loader_) co_return;
    if (loading_) {
        // Join the run in progress (named: GCC 12 and co_await temporaries).
        // Runs can end back to back (a loader that answers at once).
        auto joining = nextSignal(this, &GalleryState::runFinished);
        co_await std::move(joining);
        co_return;
    }
    auto run = loadPages();
    co_await std::move(run);
}

QCoro::Task<> GalleryState::loadPages() {
    QPointer<GalleryState> self(this);
    loading_ = true;
    emit changed();
    // The run ends once the list has grown. A page holding only known items leaves the size as it
    // was, so the loader is asked again.
    const int noted = int(items_.size());
    for (int call = 0; call < kMaxLoaderCalls; ++call) {
        if (atStart_ || closed_ || items_.size() != noted) break;
        std::pair<QList<MediaItem>, bool> page;
        std::exception_ptr error;
        try {
            ++loaderCalls_;
            auto loading = loader_();
            page = co_await std::move(loading);
        } catch (...) {
            // Kept for later, because members may be used only after the check below that this
            // object still exists.
            error = std::current_exception();
        }
        if (!self || closed_) co_return;
        if (error) {
            failed_ = true;
            emit loadFailed(common::errText(error));
            break;
        }
        QSet<QString> known;
        for (const MediaItem& item : items_) known.insert(item.id);
        QList<MediaItem> fresh;
        // Ids are added as they are taken, so repeats within the page are dropped as well.
        for (MediaItem& item : page.first)
            if (!known.contains(item.id)) {
                known.insert(item.id);
                fresh.append(std::move(item));
            }
        items_ = fresh + items_;
        atStart_ = page.second;
        emit changed();
    }
    // Cleared before runFinished, so that a woken caller can start a new run.
    loading_ = false;
    emit changed();
    emit runFinished();
}

}  // namespace fenk::ui::media_pages

#include "moc_gallery_state.cpp"
