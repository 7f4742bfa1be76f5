// The conversation list, unread counts, received-message side effects, the
// IM server's read-state and clear requests, and the business-notice dispatch.
#include "api/http_client.h"
#include "api/origin.h"
#include "api/reply_reader.h"
#include "im/kinds/live_tips.h"
#include "im/session/im.h"
#include "im/session/prefetch.h"
#include "im/session/unread_sync.h"
#include "services/i18n.h"
#include "services/share_link.h"

#include <QDateTime>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace fenk {
namespace {

// A list this long is sorted on a worker.
constexpr size_t kSortOnWorker = 1000;

QString opID(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::number(Clock::I().nowMs() * 1000);
}

// A POST to the IM server's own interface with the session's IM token.
QCoro::Task<Json> imServerPost(QString path, QString token, QString operationID, Json body) {
    api::Request request;
    request.method = "POST";
    request.url = QUrl(api::Origin::base() + "/im-api" + path);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("token", token.toUtf8());
    request.setHeader("operationID", operationID.toUtf8());
    request.body = QByteArray::fromStdString(body.dump());
    auto sending = api::sharedClient().send(std::move(request));
    const api::Response response = co_await std::move(sending);
    if (response.data.is_string()) {
        try {
            co_return Json::parse(response.data.get<std::string>());
        } catch (...) {
            co_return Json();
        }
    }
    co_return response.data;
}

}  // namespace

QCoro::Task<> Im::refreshConversations() {
    QPointer<Im> self(this);
    auto listing = client_->conversationManager().getAllConversationList();
    auto list = co_await std::move(listing);
    if (!self) co_return;
    if (list.size() >= kSortOnWorker) {
        // Thousands of chats are matched with the last read and put in order
        // off the UI thread, handed back by pointer (an awaited result is a copy).
        struct Read {
            std::vector<ImConversation> list;
            ReadIndex index;
        };
        QFuture<std::shared_ptr<Read>> sorting =
            QtConcurrent::run([unsorted = std::move(list), last = readIndex_]() mutable {
                auto read = std::make_shared<Read>();
                read->index = keepUnchangedRevisions(unsorted, *last);
                read->list = sorted(std::move(unsorted));
                return read;
            });
        auto read = co_await sorting;
        if (!self) co_return;
        list = std::move(read->list);
        readIndex_ = std::make_shared<const ReadIndex>(std::move(read->index));
    } else {
        list = sorted(std::move(list));
    }
    conversations.set(std::move(list));
    auto counting = client_->conversationManager().getTotalUnreadMsgCount();
    const auto total = co_await std::move(counting);
    if (!self) co_return;
    totalUnread.set(total.value_or(0));
}

Im::ReadIndex Im::keepUnchangedRevisions(std::vector<ImConversation>& list, const ReadIndex& last) {
    ReadIndex index;
    index.reserve(list.size());
    for (ImConversation& c : list) {
        const uint64_t hash = std::hash<std::string>{}(c.dump());
        std::string id = c.conversationID();
        if (const auto it = last.find(id); it != last.end() && it->second.second == hash)
            c.restoreRevision(it->second.first);
        index.insert_or_assign(std::move(id), std::pair{c.revision(), hash});
    }
    return index;
}

void Im::mergeConversations(const std::vector<ImConversation>& changed) {
    // A sync sends a change for every page of messages it brings in, and the
    // list may hold thousands of chats: the changed ones are replaced in place
    // (a later change of one chat wins) rather than the whole list rebuilt.
    std::unordered_map<std::string, size_t> wanted;  // id -> its latest change
    for (size_t i = 0; i < changed.size(); ++i) wanted[changed[i].conversationID()] = i;
    if (wanted.empty()) return;
    std::vector<std::pair<size_t, size_t>> replace;  // position in the list, change
    bool differs = false;
    const std::vector<ImConversation>& now = conversations.get();
    for (size_t at = 0; at < now.size() && replace.size() < wanted.size(); ++at) {
        const auto it = wanted.find(now[at].conversationID());
        if (it == wanted.end()) continue;
        replace.emplace_back(at, it->second);
        differs = differs || !(now[at] == changed[it->second]);
    }
    if (!differs && replace.size() == wanted.size()) return;
    std::vector<size_t> added;
    if (replace.size() < wanted.size()) {
        std::unordered_set<size_t> kept;
        for (const auto& r : replace) kept.insert(r.second);
        // New chats in the order of their first change.
        std::unordered_set<std::string> seen;
        for (size_t i = 0; i < changed.size(); ++i) {
            const size_t latest = wanted[changed[i].conversationID()];
            if (!kept.count(latest) && seen.insert(changed[i].conversationID()).second) added.push_back(latest);
        }
    }
    conversations.update([&](std::vector<ImConversation>& list) {
        std::vector<size_t> moved;
        moved.reserve(replace.size() + added.size());
        for (const auto& [at, change] : replace) {
            list[at] = changed[change];
            moved.push_back(at);
        }
        for (size_t change : added) {
            moved.push_back(list.size());
            list.push_back(changed[change]);
        }
        list = resorted(std::move(list), std::move(moved));
    });
}

void Im::received(const ImMessage& m) {
    const Json& j = m.json();
    if (bot::typingActionOf(j)) {
        onlineOnly(m);
        return;
    }
    const QString conversationID = msg_rules::conversationIdOf(j);
    const QString sender = QString::fromStdString(m.sendID());
    if (!sender.isEmpty()) typing_->stop(conversationID, sender);
    burn().noteMessage(j);
    if (kinds::hookIsCoupleTip(j) && hooks.reloadPairs) hooks.reloadPairs();
    if (live::isLiveTip(j)) im_async::spawn(live().refresh());
    if (auto group = msg_rules::mergedJoinGroup(j)) {
        const QString id = *group;
        for (qint64 ms : {2000, 6000})
            Clock::I().singleShot(ms, this, [this, id] { emit groupChanged(id); });
    }
    emit newMessages(m);
    // Voice clips are fetched as they arrive so playback starts at once.
    for (const auto& item : prefetch::mediaToWarm({m}, hooks.safeMediaUrl))
        if (item.kind == prefetch::MediaKind::voice && hooks.warmMedia)
            im_async::spawn(prefetch::warmMedia(item, hooks.warmMedia));
}

void Im::onlineOnly(const ImMessage& m) {
    const Json& j = m.json();
    const auto action = bot::typingActionOf(j);
    if (!action) return;
    const QString sender = QString::fromStdString(m.sendID());
    if (sender.isEmpty() || (session_ && sender == session_->userID)) return;
    typing_->show(msg_rules::conversationIdOf(j),
                  Typing{sender, QString::fromStdString(m.senderNickname()), *action,
                         m.sessionType() == imsdk::kSessionGroup});
}

void Im::checkUnreadSoon() {
    unreadTimer_.cancel();
    unreadTimer_ =
        Clock::I().singleShot(2000, this, [this] { im_async::spawn(clearReadElsewhere()); });
}

QCoro::Task<> Im::clearReadElsewhere() {
    if (!session_ || session_->imToken.isEmpty() || !ready.get()) co_return;
    QPointer<Im> self(this);
    std::vector<std::pair<QString, qint64>> counts;
    Json ids = Json::array();
    for (const auto& c : conversations.get()) {
        if (c.unreadCount() < 1) continue;
        counts.push_back({QString::fromStdString(c.conversationID()), c.unreadCount()});
        ids.push_back(c.conversationID());
    }
    if (!counts.empty()) {
        try {
            const Json body = {{"userID", session_->userID.toStdString()},
                               {"conversationIDs", ids}};
            auto asking = imServerPost("/msg/get_conversations_has_read_and_max_seq",
                                       session_->imToken, opID("unread-"), body);
            const Json reply = co_await std::move(asking);
            if (!self) co_return;
            const QStringList stale =
                unread_sync::staleUnread(counts, unread_sync::parseHasReadSeqs(reply));
            for (const QString& id : stale) {
                try {
                    const std::string cid = id.toStdString();
                    auto marking =
                        client_->conversationManager().markConversationMessageAsRead(cid);
                    co_await std::move(marking);
                } catch (...) {
                }
                if (!self) co_return;
            }
        } catch (...) {
            co_return;
        }
    }
    try {
        auto counting = client_->conversationManager().getTotalUnreadMsgCount();
        const auto total = co_await std::move(counting);
        // An answer that is not a number keeps the count shown.
        if (self && total) totalUnread.set(*total);
    } catch (...) {
    }
}

QCoro::Task<> Im::clearChat(QString conversationID, bool forBoth) {
    if (!session_ || session_->imToken.isEmpty())
        throw std::runtime_error(i18n::t("im.app.notLoggedIn").toStdString());
    QPointer<Im> self(this);
    const Json body = {{"userID", session_->userID.toStdString()},
                       {"conversationIDs", Json::array({conversationID.toStdString()})},
                       {"deleteSyncOpt", {{"isSyncSelf", true}, {"isSyncOther", forBoth}}}};
    auto asking =
        imServerPost("/msg/clear_conversation_msg", session_->imToken, opID("clear-"), body);
    const Json reply = co_await std::move(asking);
    if (!reply.is_object())
        throw std::runtime_error(i18n::t("app.im.imService.noResponse").toStdString());
    if (api::member(reply, "errCode") == Json(0)) {
        if (!self) co_return;
        const std::string cid = conversationID.toStdString();
        auto clearing = client_->conversationManager().clearConversationAndDeleteAllMsg(cid);
        co_await std::move(clearing);
        co_return;
    }
    const auto msg = reply.find("errMsg");
    if (msg != reply.end() && msg->is_string() && !msg->get<std::string>().empty())
        throw std::runtime_error(msg->get<std::string>());
    throw std::runtime_error(i18n::t("im.app.serverRefused").toStdString());
}

QCoro::Task<> Im::clearAtMark(ImConversation conversation) {
    if (conversation.groupAtType() == 0) co_return;
    try {
        const std::string cid = conversation.conversationID();
        const Json change = {{"groupAtType", 0}};
        auto setting = client_->conversationManager().setConversation(cid, change);
        co_await std::move(setting);
    } catch (...) {
    }
}

QCoro::Task<Im::ImConversation> Im::conversationFor(QString uid, QString groupID) {
    auto waiting = untilReady();
    co_await std::move(waiting);
    const bool user = !uid.isEmpty();
    const std::string source = (user ? uid : groupID).toStdString();
    auto asking = client_->conversationManager().getOneConversation(
        source, user ? imsdk::kSessionSingle : imsdk::kSessionGroup);
    co_return co_await std::move(asking);
}

void Im::setEdit(const QString& clientMsgID, const QString& text, qint64 at) {
    edits[clientMsgID] = text;
    if (at > 0) editTimes[clientMsgID] = std::max(at, editTimes.value(clientMsgID));
    editTick.set(editTick.get() + 1);
}

bool Im::takeFetchedEdit(const QString& clientMsgID, const QString& text, qint64 at) {
    // A later edit made elsewhere replaces an older one known here; without
    // times the one known here stays.
    if (edits.contains(clientMsgID) && (at <= 0 || at <= editTimes.value(clientMsgID))) return false;
    setEdit(clientMsgID, text, at);
    return true;
}

QCoro::Task<> Im::refreshFriendRequests() {
    QPointer<Im> self(this);
    try {
        auto asking = client_->friendshipManager().getFriendApplicationListAsRecipient();
        const Json list = co_await std::move(asking);
        if (!self) co_return;
        int pending = 0;
        if (list.is_array())
            for (const auto& a : list) {
                if (!a.is_object()) continue;
                const auto r = a.find("handleResult");
                if (r == a.end() || r->is_null() || (r->is_number() && r->get<double>() == 0))
                    ++pending;
            }
        friendRequests.set(pending);
    } catch (...) {
    }
}

QCoro::Task<> Im::refreshGroupInvites() {
    QPointer<Im> self(this);
    const auto before = userID.get();
    try {
        auto asking = biz().groupInvites();
        const auto invites = co_await std::move(asking);
        if (!self || userID.get() != before) co_return;
        groupInvites.set(int(invites.size()));
    } catch (...) {
    }
}

void Im::dispatchNotice(const std::string& text) {
    Json payload;
    try {
        payload = Json::parse(text);
    } catch (...) {
        payload = Json(text);
    }
    if (store_ && share_link::logoutTargets(payload).contains(store_->deviceID())) {
        im_async::spawn(forcedOut(remoteLogout()));
        return;
    }
    if (hooks.callNotice && hooks.callNotice(text)) return;
    if (hooks.gcallNotice && hooks.gcallNotice(text)) return;
    if (auto deleted = msg_rules::parseDeleteNotice(text)) {
        emit deletedMessages(deleted->first, deleted->second);
        return;
    }
    if (hooks.pairsNotice && hooks.pairsNotice(text)) {
        if (hooks.reloadPairs) hooks.reloadPairs();
        return;
    }
    if (hooks.momentsNotice)
        if (auto kind = hooks.momentsNotice(text)) {
            emit momentsNotices(*kind);
            return;
        }
    if (auto edit = msg_rules::parseEditNotice(text)) {
        setEdit(edit->clientMsgID, edit->text, edit->editedAt);
        emit editNotices(*edit);
    }
}

}  // namespace fenk
