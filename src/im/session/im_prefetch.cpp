// Late sync after each connection and the prefetch after a server sync.
#include "im/session/im.h"
#include "im/session/prefetch.h"
#include "util/platform_checks.h"

#include <QPointer>

namespace fenk {
namespace {
constexpr qint64 kPrefetchSpacingMs = 600'000;
constexpr qint64 kPrefetchDelayMs = 3'000;
}  // namespace

// Tells the client that the app is in the foreground, so it must not run while the app is hidden.
// An error or a timeout is dropped.
QCoro::Task<> Im::syncAgain() {
    if (!session_) co_return;
    if (!platform::onScreen(AppLifecycle::I().state())) co_return;
    try {
        auto call = client_->setAppBackgroundStatus(false);
        auto waiting = im_async::within(20'000, std::move(call), "setAppBackgroundStatus");
        co_await std::move(waiting);
    } catch (...) {
    }
}

// Runs start at least ten minutes apart: 599,999 ms after the last one a call is ignored, at
// 600,000 ms it passes. Calls within the 3 s delay replace the timer and so lead to one run.
void Im::prefetchSoon() {
    if (lastPrefetch_ && Clock::I().nowMs() - *lastPrefetch_ < kPrefetchSpacingMs) return;
    prefetchTimer_.cancel();
    prefetchTimer_ = Clock::I().singleShot(kPrefetchDelayMs, this, [this] {
        prefetchTimer_ = {};
        im_async::spawn(runPrefetch());
    });
}

QCoro::Task<> Im::runPrefetch() {
    // Stamped before the cache is looked at, so a run that finds no cache also starts the ten
    // minutes.
    lastPrefetch_ = Clock::I().nowMs();
    auto cache = cache_;
    if (!cache) co_return;
    QPointer<Im> self(this);
    std::vector<std::pair<QString, qint64>> entries;
    for (const auto& c : conversations.get())
        entries.push_back({QString::fromStdString(c.conversationID()), c.latestMsgSendTime()});
    // True while the cache this run began with is still in use. After a change of cache, messages
    // fetched for the old one are dropped and no more media is warmed.
    const auto stillOurs = [self, cache] { return self && self->cache_ == cache; };
    auto running = prefetch::prefetchRecent(
        std::move(entries),
        [self](QString id) -> QCoro::Task<std::vector<ImMessage>> {
            // The fetch can be called after the object is gone; an empty page lets the walk go on
            // harmlessly.
            if (!self) co_return std::vector<ImMessage>{};
            const std::string cid = id.toStdString();
            auto asking = self->client_->messageManager().getAdvancedHistoryMessageList(
                cid, {}, prefetch::kMessages);
            auto page = co_await std::move(asking);
            co_return page.messageList;
        },
        [self, stillOurs](QString id, std::vector<ImMessage> messages) {
            if (stillOurs()) self->cacheMessages(id, messages);
        },
        [stillOurs, warm = hooks.warmMedia](prefetch::MediaItem item) -> QCoro::Task<> {
            if (!stillOurs() || !warm) co_return;
            auto warming = prefetch::warmMedia(std::move(item), warm);
            co_await std::move(warming);
        },
        hooks.safeMediaUrl);
    co_await std::move(running);
}

}  // namespace fenk
