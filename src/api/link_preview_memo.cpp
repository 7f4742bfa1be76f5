/*
 * Keeps link preview results by URL in a hash, beside a queue of the same URLs that decides which
 * entry is dropped first.
 */
#include "api/link_preview_memo.h"

namespace fenk::api {

LinkPreviewMemo& LinkPreviewMemo::I() {
    static LinkPreviewMemo memo;
    return memo;
}

std::optional<LinkPreviewMemo::Result> LinkPreviewMemo::find(const QString& url) const {
    auto it = byUrl_.constFind(url);
    if (it == byUrl_.constEnd()) return std::nullopt;
    return *it;
}

void LinkPreviewMemo::put(const QString& url, Result result) {
    // A known URL gets its new result but keeps its place in the queue, so each URL is queued
    // once; the 301st pushes out the front one.
    if (!byUrl_.contains(url)) order_.push_back(url);
    byUrl_.insert(url, std::move(result));
    while (order_.size() > size_t(kCapacity)) {
        byUrl_.remove(order_.front());
        order_.pop_front();
    }
}

}  // namespace fenk::api
