// The chat's messages: the cache at open, history pages, live events,
// writing the cache back, and the changes features ask of them (edits read
// in, deleted or cleared messages taken out).
#include "ui/chat/chat_page.h"

#include "im/kinds/burn_rules.h"
#include "im/kinds/msg_rules.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/quote_rules.h"
#include "api/reply_reader.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"
#include "util/json_safe.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace fenk::ui::chat {

namespace {

qint64 orderKeyOf(const imsdk::ImMessage& m) {
    const qint64 send = m.sendTime();
    return send > 0 ? send : m.createTime();
}

bool earlier(const imsdk::ImMessage& a, const imsdk::ImMessage& b) {
    return orderKeyOf(a) < orderKeyOf(b);
}

// The core pages by seq, and a message numbered late (sent after a wait, or
// stored while offline) can stand out of time order there; the list and its
// day dividers go by time. Stable: messages of one time keep the core's order.
template <typename List>
void sortByTime(List& messages) {
    std::stable_sort(messages.begin(), messages.end(), earlier);
}

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

// Burn-after-reading and view-once messages never go into the plain cache file.
bool cacheable(const imsdk::ImMessage& m) {
    return m.status() == imsdk::kMsgSent && !burn::isBurn(m.json()) && !burn::isOnce(m.json());
}

}  // namespace

int ChatPage::indexOf(const std::string& clientMsgID) const {
    for (size_t i = _msgs.size(); i-- > 0;)
        if (_msgs[i].clientMsgID() == clientMsgID) return int(i);
    return -1;
}

ChatPage::ImMessage ChatPage::_ed(ImMessage m) const {
    auto it = _im.edits.constFind(qstr(m.clientMsgID()));
    if (it == _im.edits.constEnd() || m.contentType() == 2101) return m;
    return ImMessage(msg_rules::withEditedText(m.json(), *it));
}

void ChatPage::_upsert(ImMessage m) {
    m = _ed(std::move(m));
    const int at = indexOf(m.clientMsgID());
    if (at >= 0) {
        _msgs[size_t(at)] = std::move(m);
        list_->invalidate(qstr(_msgs[size_t(at)].clientMsgID()));
        return;
    }
    if (!std::is_sorted(_msgs.begin(), _msgs.end(), earlier)) {
        // Pages meeting out of order: the whole list is put in time order.
        _msgs.push_back(std::move(m));
        sortByTime(_msgs);
        return;
    }
    const qint64 key = orderKeyOf(m);
    auto pos = std::upper_bound(_msgs.begin(), _msgs.end(), key,
                                [](qint64 k, const ImMessage& e) { return k < orderKeyOf(e); });
    _msgs.insert(pos, std::move(m));
}

QCoro::Task<> ChatPage::_firstLoads() {
    Alive alive(this);
    auto cached = _loadCached();
    co_await std::move(cached);
    if (!alive) co_return;
    auto first = loadOlder();
    co_await std::move(first);
    if (!alive) co_return;
    _takeJump();
}

QCoro::Task<> ChatPage::_loadCached() {
    Alive alive(this);
    auto reading = _im.cachedMessages(ids_.cid);
    std::vector<ImMessage> cached = co_await std::move(reading);
    if (!alive || cached.empty() || !_msgs.empty()) co_return;
    for (auto& m : cached) {
        _cachedIDs.insert(m.clientMsgID());
        _msgs.push_back(_ed(std::move(m)));
    }
    sortByTime(_msgs);
    st_.cacheOnly = true;
    st_.firstLoad = false;
    rebuildRows();
}

QCoro::Task<bool> ChatPage::loadOlder(int count) {
    return loadPage(Side::older, count);
}

QCoro::Task<bool> ChatPage::loadNewer(int count) {
    return loadPage(Side::newer, count);
}

QCoro::Task<bool> ChatPage::loadPage(Side side, int count) {
    Alive alive(this);
    const auto more = [this, side] { return side == Side::older ? !st_.noMore : st_.newerLeft; };
    auto ready = _im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return false;
    if (st_.loading) {
        // Another page is on its way: once it settled, report whether more may follow.
        QFuture<void> inFlight = _pageInFlight ? _pageInFlight->future() : QFuture<void>();
        co_await inFlight;
        co_return alive && more();
    }
    if (!more()) co_return false;
    st_.loading = true;
    _pageInFlight = std::make_unique<QPromise<void>>();
    _pageInFlight->start();
    _loadFailed = false;
    const bool wasCache = st_.cacheOnly;
    const int gen = _windowGen;
    try {
        auto& messages = _im.client().messageManager();
        const std::string cid = ids_.cid.toStdString();
        std::optional<QCoro::Task<imsdk::ImHistoryPage>> job;
        if (side == Side::older) {
            // The newest page while nothing (or only the cache) is loaded yet.
            const bool fresh = _msgs.empty() || wasCache || st_.firstLoad;
            job.emplace(messages.getAdvancedHistoryMessageList(cid, fresh ? std::string() : _msgs.front().clientMsgID(), count));
        } else {
            // From the newest loaded message the core has numbered.
            std::string from;
            for (size_t i = _msgs.size(); i-- > 0 && from.empty();)
                if (_msgs[i].seq() > 0) from = _msgs[i].clientMsgID();
            job.emplace(messages.getAdvancedHistoryMessageListReverse(cid, from, count));
        }
        imsdk::ImHistoryPage page = co_await std::move(*job);
        if (!alive) co_return false;
        // The window started again from the newest meanwhile: this page belongs to the old one.
        if (gen == _windowGen) {
            if (side == Side::older)
                _putOlder(page, wasCache);
            else
                _putNewer(page);
            _trimWindow(side);
            cacheSoon();
            _readsSoon();
            emit paged();
        }
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return false;
        _loadFailed = true;
        st_.firstLoad = false;
        rebuildRows();
        say(i18n::t("app.chat.chatPage.loadFailed", {{"err", err}}));
    }
    st_.loading = false;
    if (auto settled = std::exchange(_pageInFlight, nullptr)) settled->finish();
    co_return more();
}

void ChatPage::_putOlder(imsdk::ImHistoryPage& page, bool wasCache) {
    if (wasCache) {
        // Unsent messages and those live events added stay; the cache goes.
        std::vector<ImMessage> kept;
        for (auto& m : _msgs)
            if (m.status() != imsdk::kMsgSent || !_cachedIDs.contains(m.clientMsgID()))
                kept.push_back(std::move(m));
        _msgs.clear();
        for (auto& m : page.messageList) _msgs.push_back(_ed(std::move(m)));
        sortByTime(_msgs);
        for (auto& m : kept) _upsert(std::move(m));
        _cachedIDs.clear();
        st_.cacheOnly = false;
        st_.pagedCount = int(_msgs.size());
    } else {
        // Only loaded messages no newer than the page's newest can repeat
        // one of it (the list is in time order): the page's cost stays
        // the same however much is loaded.
        qint64 newest = std::numeric_limits<qint64>::min();
        for (const auto& m : page.messageList) newest = std::max(newest, orderKeyOf(m));
        QSet<std::string> known;
        for (const auto& m : _msgs) {
            if (orderKeyOf(m) > newest) break;
            known.insert(m.clientMsgID());
        }
        std::vector<ImMessage> older = _unseenOf(page, known);
        _msgs.insert(_msgs.begin(), std::make_move_iterator(older.begin()),
                     std::make_move_iterator(older.end()));
        st_.pagedCount = int(older.size());
    }
    st_.pagedNewer = 0;
    st_.noMore = page.isEnd || page.messageList.empty();
    const bool replaced = wasCache || st_.firstLoad;
    st_.firstLoad = false;
    if (replaced)
        rebuildRows();
    else
        _prependRows(st_.pagedCount);
}

std::vector<ChatPage::ImMessage> ChatPage::_unseenOf(imsdk::ImHistoryPage& page, const QSet<std::string>& known) {
    std::vector<ImMessage> unseen;
    unseen.reserve(page.messageList.size());
    for (auto& m : page.messageList)
        if (!known.contains(m.clientMsgID()) && !list_->hasRow(qstr(m.clientMsgID())))
            unseen.push_back(_ed(std::move(m)));
    sortByTime(unseen);
    return unseen;
}

void ChatPage::_putNewer(imsdk::ImHistoryPage& page) {
    // Only loaded messages no older than the page's oldest can repeat one of it.
    qint64 oldest = std::numeric_limits<qint64>::max();
    for (const auto& m : page.messageList) oldest = std::min(oldest, orderKeyOf(m));
    QSet<std::string> known;
    for (size_t i = _msgs.size(); i-- > 0 && orderKeyOf(_msgs[i]) >= oldest;) known.insert(_msgs[i].clientMsgID());
    std::vector<ImMessage> newer = _unseenOf(page, known);
    const size_t from = _msgs.size();
    // A page that starts before the loaded newest (numbered out of time order)
    // goes in by time, and the rows are made again.
    bool inOrder = newer.empty() || _msgs.empty() || !earlier(newer.front(), _msgs.back());
    _msgs.insert(_msgs.end(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
    st_.pagedCount = 0;
    st_.pagedNewer = int(newer.size());
    st_.newerLeft = !page.isEnd && !page.messageList.empty();
    if (!st_.newerLeft) {
        // At the newest again: live messages the core answered too early for go in.
        for (auto& m : std::exchange(_arrivedAway, {}))
            if (indexOf(m.clientMsgID()) < 0) {
                _upsert(std::move(m));
                inOrder = false;
            }
    }
    if (!inOrder) {
        sortByTime(_msgs);
        rebuildRows();
    } else {
        _appendRows(from);
    }
}

void ChatPage::_trimWindow(Side grew) {
    if (_msgs.size() <= size_t(_window) || _rows.empty()) return;
    const auto [first, last] = list_->rowsInView();
    if (first < 0) return;
    const auto messageOf = [this](int row) { return size_t(_rows[size_t(row)] + _rowShift); };
    const int rowCount = int(_rows.size());
    if (grew == Side::older) {
        // Newer messages well below the view go, down to the window.
        const size_t keep =
            std::max(size_t(_window), messageOf(std::min(rowCount - 1, last + _windowKeepRows)) + 1);
        if (keep >= _msgs.size()) return;
        _msgs.erase(_msgs.begin() + qsizetype(keep), _msgs.end());
        int rowsGone = 0;
        for (; !_rows.empty() && size_t(_rows.back() + _rowShift) >= keep; _rows.pop_back()) ++rowsGone;
        const bool wasLeft = std::exchange(st_.newerLeft, true);
        st_.showJumpDown = true;
        list_->droppedNewest(rowsGone);
        // The chrome (and what follows its rebuilt signal) changes only when
        // the newest first go: not on every page after.
        if (!wasLeft) refreshChrome();
    } else {
        // Older messages well above the view go, down to the window.
        const size_t gone =
            std::min(_msgs.size() - size_t(_window), messageOf(std::max(0, first - _windowKeepRows)));
        if (gone == 0) return;
        _msgs.erase(_msgs.begin(), _msgs.begin() + qsizetype(gone));
        _rowShift -= int(gone);
        int rowsGone = 0;
        for (; !_rows.empty() && _rows.front() + _rowShift < 0; _rows.pop_front()) ++rowsGone;
        st_.noMore = false;
        list_->droppedOldest(rowsGone);
        list_->setOlderSpinner(!_msgs.empty());
    }
}

QCoro::Task<> ChatPage::backToNewest() {
    Alive alive(this);
    ++_windowGen;
    _msgs.clear();
    _arrivedAway.clear();
    st_.newerLeft = false;
    st_.noMore = false;
    st_.newBelow = 0;
    st_.showJumpDown = false;
    // The spinner shows until the newest page is in, as at opening.
    st_.firstLoad = true;
    rebuildRows();
    // A page of the old window on its way settles first (and is not put in).
    while (st_.loading) {
        QFuture<void> inFlight = _pageInFlight ? _pageInFlight->future() : QFuture<void>();
        co_await inFlight;
        if (!alive) co_return;
    }
    auto first = loadOlder();
    co_await std::move(first);
}

void ChatPage::cacheSoon() {
    _cacheTimer.cancel();
    _cacheTimer = Clock::I().singleShot(kCacheMs, this, [this] {
        if (!st_.cacheOnly) _writeCache();
    });
}

void ChatPage::_writeCache() {
    // The loaded messages are not the newest: the cache keeps what it has.
    if (st_.newerLeft) return;
    // The cache keeps the last 50 sent messages: collect only those.
    std::vector<ImMessage> keep;
    for (size_t i = _msgs.size(); i-- > 0 && keep.size() < 50;)
        if (cacheable(_msgs[i])) keep.push_back(_msgs[i]);
    std::reverse(keep.begin(), keep.end());
    _im.cacheMessages(ids_.cid, keep);
}

void ChatPage::_onScroll() {
    const int offset = list_->offset();
    // Over the cache only the first page pages; once it failed, scrolling retries it.
    if (offset > list_->maxOffset() - kPagingReachPx && !st_.loading && !st_.noMore && !st_.firstLoad &&
        (!st_.cacheOnly || _loadFailed)) {
        launch(this, [](ChatPage* self) -> QCoro::Task<> {
            auto page = self->loadOlder();
            co_await std::move(page);
        }(this));
    } else if (offset < kPagingReachPx && st_.newerLeft && !st_.loading && !st_.firstLoad) {
        launch(this, [](ChatPage* self) -> QCoro::Task<> {
            auto page = self->loadNewer();
            co_await std::move(page);
        }(this));
    }
    // Away from the newest messages the way back to them is always offered.
    const bool show = offset > kJumpButtonPx || st_.newerLeft;
    bool changed = show != st_.showJumpDown;
    st_.showJumpDown = show;
    if (!show && st_.newBelow > 0) {
        st_.newBelow = 0;
        changed = true;
    }
    if (changed) refreshChrome();
}

void ChatPage::_onNew(const ImMessage& m) {
    if (msg_rules::conversationIdOf(m.json()) != ids_.cid) return;
    const bool fromOther = qstr(m.sendID()) != who().me;
    if (st_.newerLeft && indexOf(m.clientMsgID()) < 0) {
        // Newer than the window: it comes with the pages back to the newest.
        _arrivedAway.push_back(m);
        if (_arrivedAway.size() > size_t(kArrivedAwayCap)) _arrivedAway.pop_front();
        if (fromOther) ++st_.newBelow;
        refreshChrome();
        if (fromOther) _markRead();
        emit arrived(m);
        return;
    }
    _upsert(m);
    if (st_.showJumpDown && fromOther) ++st_.newBelow;
    rebuildRows();
    if (fromOther) _markRead();
    cacheSoon();
    _readsSoon();
    emit arrived(m);
}

void ChatPage::showRevoke(const Json& revoke) {
    const std::string id = api::str(revoke, "clientMsgID").toStdString();
    const QString qid = qstr(id);
    st_.revoked.insert(qid);
    const int at = indexOf(id);
    if (at >= 0) {
        _msgs[size_t(at)] = rows::revokeNotice(_msgs[size_t(at)], api::optStr(revoke, "revokerID"),
                                               api::optStr(revoke, "revokerNickname"));
        list_->invalidate(qid);
    }
    // Replies quoting it show its notice from now on.
    for (const auto& m : _msgs)
        if ((m.contentType() == 114 || m.contentType() == 106) && rows::quotedIDOf(m) == qid)
            list_->invalidate(qstr(m.clientMsgID()));
    rebuildRows();
    // The cache keeps the notice, not the revoked text.
    if (at >= 0) cacheSoon();
}

void ChatPage::_onDeleted(const QString& conversationID, const QSet<qint64>& seqs) {
    if (conversationID != ids_.cid) return;
    std::erase_if(_msgs, [&](const ImMessage& m) { return seqs.contains(m.seq()); });
    rebuildRows();
    cacheSoon();
}

void ChatPage::_onReceipts(const Json& receipts) {
    // A receipt names its newest ids; one with hasReadSeq covers every
    // delivered message of mine in its conversation up to that seq.
    QSet<std::string> ids;
    qint64 upTo = 0;
    const std::string here = conv_.conversationID();
    if (receipts.is_array())
        for (const auto& r : receipts) {
            if (!r.is_object()) continue;
            for (const auto& id : jsafe::list(r, "msgIDList"))
                if (id.is_string()) ids.insert(id.get<std::string>());
            if (jsafe::text(r, "conversationID") == here)
                upTo = std::max<qint64>(upTo, jsafe::integer(r, "hasReadSeq"));
        }
    if (ids.isEmpty() && upTo <= 0) return;
    const std::string self = who().me.toStdString();
    bool changed = false;
    for (auto& m : _msgs) {
        if (m.isRead()) continue;
        const bool covered = upTo > 0 && m.seq() > 0 && m.seq() <= upTo && m.sendID() == self &&
                             m.status() == imsdk::kMsgSent;
        if (!covered && !ids.contains(m.clientMsgID())) continue;
        m.set("isRead", true);
        list_->invalidate(qstr(m.clientMsgID()));
        changed = true;
    }
    if (changed) list_->refresh();
    if (changed) emit receiptsArrived();
}

void ChatPage::_onConversations() {
    const std::string id = conv_.conversationID();
    const ImConversation* found = nullptr;
    for (const auto& c : _im.conversations())
        if (c.conversationID() == id) found = &c;
    if (found && found->groupAtType() != 0) _markRead();
    const bool had = _hadLatest;
    _hadLatest = found && !found->latestMsgText().empty();
    if (!found || _hadLatest || !had) return;
    // The history was cleared (here or on another device): sent messages go,
    // unsent ones stay, and nothing older will come.
    const auto sentBefore = _msgs.size();
    std::erase_if(_msgs, [](const ImMessage& m) { return m.status() == imsdk::kMsgSent; });
    if (_msgs.size() == sentBefore) return;
    st_.noMore = true;
    st_.newerLeft = false;
    _arrivedAway.clear();
    rebuildRows();
    _writeCache();
}

void ChatPage::_sentLater(const ImMessage& m) {
    if (!_mine(m)) return;
    _upsert(m);
    rebuildRows();
    cacheSoon();
    _readsSoon();
}

void ChatPage::_failedLater(const ImMessage& m, const std::optional<QString>& reason) {
    if (!_mine(m)) return;
    ImMessage failed = m;
    failed.setStatus(imsdk::kMsgFailed);
    const QString id = qstr(m.clientMsgID());
    if (reason && !reason->isEmpty()) st_.failReasons.insert(id, i18n::tServer(*reason));
    _upsert(std::move(failed));
    list_->invalidate(id);
    rebuildRows();
}

void ChatPage::_replacedLater(const QString& oldID, const ImMessage& copy) {
    const std::string old = oldID.toStdString();
    if (indexOf(old) < 0) return;
    std::erase_if(_msgs, [&](const ImMessage& m) { return m.clientMsgID() == old; });
    st_.failReasons.remove(oldID);
    _upsert(copy);
    rebuildRows();
}

void ChatPage::_onProgress(const QString& clientMsgID, qint64 progress) {
    if (indexOf(clientMsgID.toStdString()) < 0) return;
    st_.progress.insert(clientMsgID, progress);
    list_->invalidate(clientMsgID);
    list_->refresh();
}

QCoro::Task<> ChatPage::_fillSeqs() {
    Alive alive(this);
    const std::string mine = who().me.toStdString();
    Json ids = Json::array();
    for (const auto& m : _msgs)
        if (m.sendID() == mine && m.status() == imsdk::kMsgSent && m.seq() < 1 && m.contentType() < 1000)
            ids.push_back(m.clientMsgID());
    if (ids.empty()) co_return;
    if (ids.size() > size_t(kReadCountSeqs)) ids.erase(ids.begin(), ids.end() - kReadCountSeqs);
    try {
        auto find = _im.client().messageManager().findMessageList(Json::array(
            {Json{{"conversationID", ids_.cid.toStdString()}, {"clientMsgIDList", ids}}}));
        const Json found = co_await std::move(find);
        if (!alive) co_return;
        const Json items = jsafe::list(found, "findResultItems");
        if (!items.is_array() || items.empty() || !items[0].is_object()) co_return;
        const Json list = jsafe::list(items[0], "messageList");
        if (!list.is_array()) co_return;
        QHash<std::string, qint64> seqs;
        for (const auto& m : list)
            if (jsafe::integer(m, "seq") > 0)
                seqs.insert(jsafe::text(m, "clientMsgID"), jsafe::integer(m, "seq"));
        for (auto& m : _msgs)
            if (m.seq() < 1 && seqs.contains(m.clientMsgID())) m.set("seq", seqs.value(m.clientMsgID()));
    } catch (...) {
        // Seqs stay unknown; the next refresh asks again.
    }
}

void ChatPage::applyEdits(const QSet<QString>& clientMsgIDs) {
    if (!isOpen(this)) return;
    bool loaded = false;
    for (auto& m : _msgs) {
        const QString id = QString::fromStdString(m.clientMsgID());
        if (clientMsgIDs.contains(id)) {
            list_->invalidate(id);
            loaded = true;
        }
        m = _ed(std::move(m));
    }
    if (!loaded) return;
    rebuildRows();
    cacheSoon();
}

void ChatPage::removeMessages(const QSet<std::string>& clientMsgIDs) {
    if (!std::erase_if(_msgs, [&](const ImMessage& m) { return clientMsgIDs.contains(m.clientMsgID()); })) return;
    rebuildRows();
    cacheSoon();
}

void ChatPage::clearMessages() {
    _msgs.clear();
    _arrivedAway.clear();
    st_.newBelow = 0;
    st_.noMore = true;
    st_.newerLeft = false;
    rebuildRows();
}

}  // namespace fenk::ui::chat
