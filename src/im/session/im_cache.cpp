// The per-user cache as Im uses it: opened for the active account, the
// conversation list written 1 s after it settles, recent chat messages.
#include "im/kinds/burn_rules.h"
#include "im/session/im.h"

#include <QDir>
#include <QPointer>

namespace fenk {

QCoro::Task<> Im::openCacheFor(QString uid) {
    QPointer<Im> self(this);
    try {
        auto cache = std::make_shared<LocalCache>(
            FileBackend(QDir(documentsDir()).filePath(cacheFileName(uid))));
        cache_ = cache;
        if (!conversations.get().empty()) co_return;
        auto loading = cache->loadConversations();
        const std::vector<Json> maps = co_await std::move(loading);
        if (!self) co_return;
        std::vector<ImConversation> list;
        for (const auto& m : maps)
            if (m.is_object()) list.emplace_back(m);
        if (conversations.get().empty() && !ready.get() && !list.empty())
            conversations.set(sorted(std::move(list)));
    } catch (...) {
    }
}

void Im::cacheConversationsSoon() {
    if (!ready.get()) return;
    cacheTimer_.cancel();
    cacheTimer_ = Clock::I().singleShot(1000, this, [this] {
        cacheTimer_ = {};
        if (cache_) im_async::spawn(writeConversationsTo(*cache_));
    });
}

QCoro::Task<> Im::writeConversationsTo(LocalCache& cache) {
    std::vector<Json> list;
    for (const auto& c : conversations.get()) {
        if (list.size() >= size_t(LocalCache::kMaxConversations)) break;
        Json entry = c.json();
        // A burn or view-once message stays out of the file, also as a chat's last message.
        const Json last = c.latestMsg().json();
        if (last.is_object() && (burn::isBurn(last) || burn::isOnce(last))) entry.erase("latestMsg");
        list.push_back(std::move(entry));
    }
    auto saving = cache.saveConversations(std::move(list));
    co_await std::move(saving);
}

void Im::cacheMessages(const QString& conversationID, const std::vector<ImMessage>& messages) {
    std::vector<Json> sent;
    // Burn-after-reading and view-once messages never rest in this plain file.
    for (const auto& m : messages)
        if (m.status() == imsdk::kMsgSent && !burn::isBurn(m.json()) && !burn::isOnce(m.json()))
            sent.push_back(m.json());
    if (!cache_) return;
    if (sent.size() > size_t(LocalCache::kMaxMessages))
        sent.erase(sent.begin(), sent.end() - LocalCache::kMaxMessages);
    im_async::spawn(cache_->saveMessages(conversationID, std::move(sent)));
}

QCoro::Task<std::vector<Im::ImMessage>> Im::cachedMessages(QString conversationID) {
    std::vector<ImMessage> out;
    auto cache = cache_;
    if (!cache) co_return out;
    auto loading = cache->loadMessages(conversationID);
    const std::vector<Json> maps = co_await std::move(loading);
    for (const auto& m : maps)
        if (m.is_object()) out.emplace_back(m);
    co_return out;
}

}  // namespace fenk
