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

namespace {

// Where a chat goes in the list: pinned first, then the latest activity (a
// message, else a draft); ties keep their order (at: the place before sorting).
struct OrderKey {
    bool pinned;
    qint64 activity;
    size_t at;
};

OrderKey orderKeyOf(const Im::ImConversation& c, size_t at) {
    const auto time = c.json().find("latestMsgSendTime");
    const qint64 activity =
        time != c.json().end() && !time->is_null() ? c.latestMsgSendTime() : c.integer("draftTextTime");
    return OrderKey{api::flag(c.json(), "isPinned"), activity, at};
}

bool comesBefore(const OrderKey& a, const OrderKey& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.activity != b.activity) return a.activity > b.activity;
    return a.at < b.at;
}

}  // namespace

std::vector<Im::ImConversation> Im::sorted(std::vector<ImConversation> list) {
    // The keys are read once per chat, not once per comparison.
    std::vector<OrderKey> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) keys.push_back(orderKeyOf(list[i], i));
    std::sort(keys.begin(), keys.end(), comesBefore);
    std::vector<ImConversation> out;
    out.reserve(list.size());
    for (const OrderKey& k : keys) out.push_back(std::move(list[k.at]));
    return out;
}

std::vector<Im::ImConversation> Im::resorted(std::vector<ImConversation> list, std::vector<size_t> moved) {
    // The chats that stayed are in order among themselves: each moved chat
    // finds its place among them by binary search, reading the keys of a
    // few chats instead of all of them. Ties fall as a full sort puts them.
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    while (!moved.empty() && moved.back() >= list.size()) moved.pop_back();
    if (moved.empty()) return list;
    std::vector<OrderKey> movedKeys;
    movedKeys.reserve(moved.size());
    for (size_t at : moved) movedKeys.push_back(orderKeyOf(list[at], at));
    std::sort(movedKeys.begin(), movedKeys.end(), comesBefore);
    // Places of the chats that stayed, in list order.
    std::vector<size_t> stayed;
    stayed.reserve(list.size() - moved.size());
    for (size_t at = 0, m = 0; at < list.size(); ++at) {
        if (m < moved.size() && moved[m] == at)
            ++m;
        else
            stayed.push_back(at);
    }
    std::vector<ImConversation> out;
    out.reserve(list.size());
    size_t next = 0;  // the first stayed chat not yet put out
    for (const OrderKey& key : movedKeys) {
        const auto place = std::partition_point(stayed.begin() + long(next), stayed.end(), [&](size_t at) {
            return comesBefore(orderKeyOf(list[at], at), key);
        });
        const size_t upTo = size_t(place - stayed.begin());
        for (; next < upTo; ++next) out.push_back(std::move(list[stayed[next]]));
        out.push_back(std::move(list[key.at]));
    }
    for (; next < stayed.size(); ++next) out.push_back(std::move(list[stayed[next]]));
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
