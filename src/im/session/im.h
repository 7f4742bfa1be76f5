#pragma once
// The IM session core: one instance for the process (Im::I()). Owns the
// active account, starts the IM client once, logs the account in with
// back-off, keeps the conversation list, unread counts and the per-user
// cache, dispatches the back end's business notices and runs every change of
// account (sign-in, sign-out, forced sign-out, switch).
//
//   co_await Im::I().boot();
//   Im::I().onSignedOut = [](std::optional<QString> reason) { ... };
//   im_async::spawn(Im::I().connect());
//   co_await Im::I().untilReady();
#include "api/auth_api.h"
#include "api/biz_api.h"
#include "engine/clock.h"
#include "im/kinds/bot_peers.h"
#include "im/kinds/burn.h"
#include "im/kinds/live_reporter.h"
#include "im/kinds/live_shares.h"
#include "im/kinds/msg_rules.h"
#include "im/kinds/typing.h"
#include "im/session/im_async.h"
#include "im/session/im_hooks.h"
#include "im/session/late_sync.h"
#include "im/session/local_cache.h"
#include "imsdk/im_manager.h"
#include "services/session_store.h"
#include "util/observable.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <optional>

namespace fenk {

enum class ConnState { offline, connecting, connected, syncing, failed };

class Im : public QObject {
    Q_OBJECT
public:
    using ImConversation = imsdk::ImConversation;
    using ImMessage = imsdk::ImMessage;
    using ImUser = imsdk::ImUser;
    using Reason = std::optional<QString>;

    // The process's instance, created on first use over IMManager::I().
    static Im& I();
    // An instance over the given client (tests make their own).
    explicit Im(imsdk::IMManager* client = nullptr, QObject* parent = nullptr);
    ~Im() override;

    // Later features wire themselves in here (calls, pairs, media, app lock).
    ImHooks hooks;

    // --- lifecycle ---
    // store: null opens the process's session store.
    QCoro::Task<> boot(std::unique_ptr<SessionStore> store = {});
    QCoro::Task<> connect();
    QCoro::Task<> untilReady();
    QCoro::Task<> checkSession();

    // --- account changes ---
    QCoro::Task<> signIn(api::AuthResult result, QString account);
    QCoro::Task<bool> switchAccount(QString userID);
    QCoro::Task<> logoutCurrent(Reason reason = std::nullopt);
    QCoro::Task<> forgetLockAndSignOut();
    void expectSignOut(Reason reason) { expectedReason_ = std::move(reason); }
    QCoro::Task<> finishSignOut();
    Reason takeSignOutReason() { return std::exchange(signOutReason_, std::nullopt); }
    QCoro::Task<> refreshAccountLabels();

    // --- conversations, counts, notices ---
    QCoro::Task<> refreshConversations();
    QCoro::Task<ImConversation> conversationFor(QString userID, QString groupID = {});
    QCoro::Task<> clearChat(QString conversationID, bool forBoth);
    QCoro::Task<> clearAtMark(ImConversation conversation);
    // at: when the back end stored the edit (ms), 0 when not known.
    void setEdit(const QString& clientMsgID, const QString& text, qint64 at = 0);
    // Takes an edit fetched from the back end unless the one known here is
    // as new or newer; true when taken.
    bool takeFetchedEdit(const QString& clientMsgID, const QString& text, qint64 at);
    QCoro::Task<> refreshFriendRequests();
    QCoro::Task<> refreshGroupInvites();

    // --- per-user cache ---
    void cacheMessages(const QString& conversationID, const std::vector<ImMessage>& messages);
    QCoro::Task<std::vector<ImMessage>> cachedMessages(QString conversationID);

    // --- fields ---
    SessionStore* store() const { return store_.get(); }
    const std::optional<Session>& session() const { return session_; }
    api::BizApi& biz();
    api::AuthApi& auth();
    BotPeers& bots();
    LiveShares& live();
    LiveReporter& liveReporter();
    Burn& burn();
    TypingBoard& typing() { return *typing_; }
    imsdk::IMManager& client() { return *client_; }

    Observable<bool> signedIn{false};
    Observable<std::optional<QString>> userID;
    Observable<bool> ready{false};
    Observable<ConnState> conn{ConnState::offline};
    Observable<bool>& online();
    Observable<std::vector<ImConversation>> conversations;
    Observable<qint64> totalUnread{0};
    Observable<int> friendRequests{0};
    Observable<int> groupInvites{0};
    Observable<int> contactsTick{0};
    Observable<std::optional<ImUser>> selfInfo;
    QHash<QString, QString> edits;
    Observable<int> editTick{0};
    QHash<QString, QString> revokedTexts;
    QSet<QString> editsFetched;
    QHash<QString, qint64> editTimes;  // clientMsgID -> when its edit was stored (ms)
    std::optional<QString> openConversationID;

    std::function<void(Reason)> onSignedOut;
    std::function<void(Reason)> onSwitched;

    // The debounce and retry state, for views and tests.
    int retrySeconds() const { return retrySeconds_; }
    LocalCache* openCache() const { return cache_.get(); }
    bool busy() const { return busy_; }

    // The conversation order: pinned first, then the latest activity first.
    static std::vector<ImConversation> sorted(std::vector<ImConversation> list);
    // The same order when only the chats at the places moved changed (or were
    // added) in a list that was in order: only those are moved.
    static std::vector<ImConversation> resorted(std::vector<ImConversation> list, std::vector<size_t> moved);
    // What the last whole-list read held, by chat id: the revision each
    // record was given and a hash of its content.
    using ReadIndex = std::unordered_map<std::string, std::pair<uint64_t, uint64_t>>;
    // A whole list read again: a record whose content hashes as it did in the
    // last read takes back that read's revision, so the views' per-chat work
    // (kept by revision) is done again only for the chats that changed.
    // Returns the index of this read.
    static ReadIndex keepUnchangedRevisions(std::vector<ImConversation>& list, const ReadIndex& last);
    // Token errors of the IM core (1501..1507, 10006 as whole words).
    static bool isAuthError(const QString& text);
    // The per-user cache file of a user id, in dir.
    static QString cacheFileName(const QString& userID);
    // Where the per-user cache files go (the profile's documents folder).
    static QString documentsDir();

    // Business-notice dispatch (the custom-business listener's text).
    void dispatchNotice(const std::string& text);

signals:
    // Broadcast streams.
    void newMessages(const fenk::imsdk::ImMessage& message);
    void revoked(const fenk::Json& revoke);
    void deletedMessages(const QString& conversationID, const QSet<qint64>& seqs);
    void readReceipts(const fenk::Json& receipts);
    void sendProgress(const QString& clientMsgID, qint64 progress);
    void groupChanged(const QString& groupID);
    void editNotices(const fenk::EditNotice& notice);
    void momentsNotices(const QString& kind);
    // Per-account state of other stores ends here; the next account begins
    // at accountEntered. Stores keyed by account listen to both.
    void accountStopped();
    void accountEntered(const std::optional<QString>& userID);
    // A sign-in, sign-out or switch ended.
    void changeEnded();

private:
    friend class ImTestAccess;
    // lifecycle
    QCoro::Task<> ensureInit();
    QCoro::Task<bool> login(Session session);
    QCoro::Task<bool> runLogin(Session session);
    void scheduleRetry();
    void rememberSelf();
    QCoro::Task<> forcedOut(QString reason);
    QCoro::Task<> pause(bool wipe = false);
    QCoro::Task<> enter();
    void endChange();
    void installListeners();
    void attachStores(const QString& userID);
    QString remoteLogout() const;
    QCoro::Task<> rememberSelfNow(Session s, ImUser u);
    // conversations
    void mergeConversations(const std::vector<ImConversation>& changed);
    void received(const ImMessage& m);
    void onlineOnly(const ImMessage& m);
    void checkUnreadSoon();
    QCoro::Task<> clearReadElsewhere();
    // cache
    QCoro::Task<> openCacheFor(QString userID);
    void cacheConversationsSoon();
    QCoro::Task<> writeConversationsTo(LocalCache& cache);
    // late sync and prefetch
    QCoro::Task<> syncAgain();
    void prefetchSoon();
    QCoro::Task<> runPrefetch();

    imsdk::IMManager* client_;
    std::unique_ptr<SessionStore> store_;
    std::optional<Session> session_;
    std::unique_ptr<api::BizApi> biz_;
    std::unique_ptr<api::AuthApi> auth_;
    std::unique_ptr<BotPeers> bots_;
    std::unique_ptr<LiveShares> live_;
    std::unique_ptr<LiveReporter> liveReporter_;
    std::unique_ptr<Burn> burn_;
    std::unique_ptr<TypingBoard> typing_;
    std::unique_ptr<Observable<bool>> online_;
    Subscription onlineFeed_;

    Reason signOutReason_;
    Reason expectedReason_;
    bool inited_ = false;
    std::shared_ptr<im_async::Outcome<bool>> loginFlight_;
    bool busy_ = false;
    TimerHandle retryTimer_;
    int retrySeconds_ = 2;
    std::unique_ptr<LateSync> lateSync_;
    std::shared_ptr<LocalCache> cache_;
    TimerHandle cacheTimer_;
    // The last whole-list read (keepUnchangedRevisions); only replaced, never
    // changed, so a worker may read it.
    std::shared_ptr<const ReadIndex> readIndex_ = std::make_shared<ReadIndex>();
    TimerHandle unreadTimer_;
    TimerHandle prefetchTimer_;
    TimerHandle unreadPeriodic_;
    std::optional<qint64> lastPrefetch_;
    Subscription conversationsFeed_;
    Subscription selfFeed_;
    Subscription badgeFeed_;
};

}  // namespace fenk
