// The instance, its fields and objects made on first use, and start-up.
#include "im/session/im.h"

#include "api/app_config.h"
#include "api/reply_reader.h"
#include "util/app_paths.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace fenk {

Im& Im::I() {
    static Im* instance = new Im;  // lives for the process; the core may call late
    return *instance;
}

Im::Im(imsdk::IMManager* client, QObject* parent)
    : QObject(parent),
      client_(client ? client : &imsdk::IMManager::I()),
      typing_(std::make_unique<TypingBoard>()),
      lateSync_(std::make_unique<LateSync>([this] { return syncAgain(); })) {
    badgeFeed_ = totalUnread.listen(this, [this](const qint64& n) {
        if (hooks.setBadge) im_async::spawn(hooks.setBadge(n));
    });
}

Im::~Im() {
    retryTimer_.cancel();
    cacheTimer_.cancel();
    unreadTimer_.cancel();
    prefetchTimer_.cancel();
    unreadPeriodic_.cancel();
}

QCoro::Task<> Im::boot(std::unique_ptr<SessionStore> store) {
    if (store) {
        store_ = std::move(store);
    } else {
        auto opening = SessionStore::open();
        store_ = co_await std::move(opening);
    }
    session_ = store_->load();
    userID.set(session_ ? std::optional(session_->userID) : std::nullopt);
    signedIn.set(session_.has_value());
    conversationsFeed_ =
        conversations.listen(this, [this](const auto&) { cacheConversationsSoon(); });
    selfFeed_ = selfInfo.listen(this, [this](const auto&) { rememberSelf(); });
    if (session_) im_async::spawn(openCacheFor(session_->userID));
}

QCoro::Task<> Im::untilReady() {
    if (ready.get()) co_return;
    QPointer<Im> self(this);
    struct Wait {
        Im* im;
        Subscription sub;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            sub = im->ready.listen(im, [this, h](const bool& on) {
                if (!on) return;
                sub.cancel();
                h.resume();
            });
        }
        void await_resume() const noexcept {}
    };
    while (self && !self->ready.get()) {
        Wait wait{this, {}};
        co_await wait;
    }
}

Observable<bool>& Im::online() {
    if (!online_) {
        // Starts false whatever the connection shows now: only a change of
        // the connection state sets it, so a stale "connected" never lets the
        // first send through before the session is really up.
        online_ = std::make_unique<Observable<bool>>(false);
        onlineFeed_ = conn.listen(this, [this](const ConnState& s) {
            online_->set(s == ConnState::connected || s == ConnState::syncing);
        });
    }
    return *online_;
}

api::BizApi& Im::biz() {
    if (!biz_)
        biz_ = std::make_unique<api::BizApi>(
            [this] { return session_ ? session_->imToken : QString(); },
            [this] { return session_ ? session_->chatToken : QString(); });
    return *biz_;
}

api::AuthApi& Im::auth() {
    if (!auth_) auth_ = std::make_unique<api::AuthApi>(store_ ? store_->deviceID() : QString());
    return *auth_;
}

BotPeers& Im::bots() {
    if (!bots_)
        bots_ = std::make_unique<BotPeers>(
            [this](QString id) -> QCoro::Task<std::optional<BotProfile>> {
                auto asking = biz().botPeer(id);
                co_return co_await std::move(asking);
            },
            [] { return Clock::I().nowMs(); });
    return *bots_;
}

LiveShares& Im::live() {
    if (!live_)
        live_ = std::make_unique<LiveShares>(
            [this]() -> QCoro::Task<QList<LiveShare>> {
                auto asking = biz().liveShares();
                co_return co_await std::move(asking);
            },
            [] { return Clock::I().nowMs(); });
    return *live_;
}

LiveReporter& Im::liveReporter() {
    if (!liveReporter_)
        liveReporter_ = std::make_unique<LiveReporter>(
            [this](LiveFix fix, std::optional<int> battery) -> QCoro::Task<void> {
                auto putting = biz().putLivePoint(fix, battery);
                co_await std::move(putting);
            },
            &live());
    return *liveReporter_;
}

std::vector<Im::ImConversation> Im::sorted(std::vector<ImConversation> list) {
    // Pinned first, then the latest activity (a message, else a draft). The
    // keys are read once per chat, not once per comparison: a list of
    // thousands is sorted on every change.
    struct Key {
        bool pinned;
        qint64 activity;
        size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const ImConversation& c = list[i];
        const auto time = c.json().find("latestMsgSendTime");
        const qint64 activity = time != c.json().end() && !time->is_null() ? c.latestMsgSendTime()
                                                                          : c.integer("draftTextTime");
        keys.push_back(Key{api::flag(c.json(), "isPinned"), activity, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.pinned != b.pinned) return a.pinned;
        if (a.activity != b.activity) return a.activity > b.activity;
        return a.at < b.at;  // ties keep their order
    });
    std::vector<ImConversation> out;
    out.reserve(list.size());
    for (const Key& k : keys) out.push_back(std::move(list[k.at]));
    return out;
}

bool Im::isAuthError(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\b(150[1-7]|10006)\\b"));
    return pattern.match(text).hasMatch();
}

QString Im::cacheFileName(const QString& uid) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString safe = uid;
    safe.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("fenk-cache-") + safe + QStringLiteral(".json");
}

QString Im::documentsDir() {
    return paths::appDataDir() + QStringLiteral("/documents");
}

}  // namespace fenk

#include "moc_im.cpp"
