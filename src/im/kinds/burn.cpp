/*
 * Runs the countdowns of burn messages and deletes each message, remotely and then locally, once
 * its deadline passes. Read receipts lead to start, which sets a timer; keep takes it away, and
 * openedOnce sets one that is due at once. A sweep each second deletes what is due. The state
 * belongs to the user given to attach, which loads it from the preferences; detach empties the
 * memory but not the preferences. Code that resumes after a wait therefore checks that the object
 * and the user are still the same.
 */
#include "im/kinds/burn.h"
#include "util/detach.h"

#include "im/kinds/conversation_id.h"
#include "services/i18n.h"

namespace fenk {

using namespace kinds;

namespace {
Json listJson(const QStringList& ids) {
    Json list = Json::array();
    for (const QString& id : ids) list.push_back(sstr(id));
    return list;
}
}  // namespace

Burn::Burn(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), prefs_(&KindPrefs::I()) {
    forgetMedia = [](QStringList) -> QCoro::Task<void> { co_return; };
}

Burn::~Burn() {
    sweeper_.cancel();
}

std::optional<QString> Burn::currentUser() const {
    return deps_.currentUser ? deps_.currentUser() : std::nullopt;
}

// Parsing does not throw: an absent or damaged value is simply not an array and reads as an empty
// list.
QStringList Burn::readList(const QString& key) const {
    QStringList out;
    Json j = Json::parse(sstr(prefs_->get(key)), nullptr, false);
    if (!j.is_array()) return out;
    for (const Json& e : j)
        if (e.is_string()) out << qstr(e.get<std::string>());
    return out;
}

QCoro::Task<> Burn::attach(QString userID) {
    if (userID_ == userID && sweeper_.isActive()) co_return;
    detach();
    userID_ = userID;
    const QStringList kept = readList(keptKey(userID));
    const QStringList opened = readList(openedKey(userID));
    Json stored = Json::parse(sstr(prefs_->get(timersKey(userID))), nullptr, false);
    if (userID_ != userID) co_return;
    BurnTimers timers = BurnTimers::fromJson(stored);
    for (const QString& id : timers_.ids()) timers.put(id, *timers_.find(id));
    timers_ = timers;
    for (const QString& id : kept)
        if (!kept_.contains(id)) kept_.insert(id), keptOrder_.prepend(id);
    QStringList openedAll = opened;
    for (const QString& id : openedOrder_)
        if (!openedAll.contains(id)) openedAll << id;
    openedOrder_ = openedAll;
    opened_ = QSet<QString>(openedAll.begin(), openedAll.end());
    // Kept wins over a stored timer. The two lists are saved under separate keys, so they can
    // disagree when read back.
    for (const QString& id : keptOrder_) timers_.remove(id);
    sweeper_ = Clock::I().periodic(1000, this, [this] { sweep(); });
}

// Saves nothing and erases nothing stored, so the user's timers come back with the next attach.
void Burn::detach() {
    sweeper_.cancel();
    userID_.reset();
    timers_.clear();
    kept_.clear();
    keptOrder_.clear();
    opened_.clear();
    openedOrder_.clear();
    seconds_.clear();
    retryAt_.clear();
    busy_.clear();
}

void Burn::dispose() {
    detach();
}

// With the feature off this is 0 even when a time is cached, so tag stops marking new messages.
int Burn::secondsFor(const QString& conversationID) const {
    if (!deps_.burnEnabled || !deps_.burnEnabled()) return 0;
    return seconds_.value(conversationID, 0);
}

void Burn::storeSeconds(const QString& conversationID, int seconds) {
    auto it = seconds_.find(conversationID);
    if (it != seconds_.end() && *it == seconds) return;
    seconds_.insert(conversationID, seconds);
    emit changed();
}

QCoro::Task<> Burn::load(QString peer) {
    auto conv = burn::peerConversationID(currentUser(), peer);
    if (!conv || !deps_.burnEnabled || !deps_.burnEnabled() || !deps_.fetchSeconds) co_return;
    try {
        QPointer<Burn> self(this);
        const int seconds = co_await deps_.fetchSeconds(peer);
        if (!self) co_return;
        // The account may have changed during the request; the answer is stored only if the chat
        // id still comes out the same.
        if (burn::peerConversationID(currentUser(), peer) == conv) storeSeconds(*conv, seconds);
    } catch (...) {
    }
}

QCoro::Task<> Burn::change(QString peer, int seconds) {
    auto conv = burn::peerConversationID(currentUser(), peer);
    if (!conv) co_return;
    QPointer<Burn> self(this);
    // A failed save throws to the caller and leaves the cached time as it was.
    co_await deps_.saveSeconds(peer, seconds);
    if (!self) co_return;
    storeSeconds(*conv, seconds);
}

void Burn::tag(Json& m, const QString& peerUserID, const QString& groupID) const {
    if (!groupID.isEmpty()) return;
    auto conv = burn::peerConversationID(currentUser(), peerUserID);
    if (!conv) return;
    const int seconds = secondsFor(*conv);
    // Burn tips stay unmarked, or the notice about the burn time would itself burn.
    if (seconds <= 0 || burn::isBurnTip(m)) return;
    const std::string ex = exText(m);
    m["ex"] = burn::exWithBurn(ex.empty() ? std::nullopt : std::optional(ex), seconds);
}

burn::PushInfo Burn::pushInfo(const Msg& m) const {
    if (burn::isOnce(m)) return {"", i18n::t("chat.once.preview"), "fenk.once"};
    if (burn::isBurn(m)) return {"", i18n::t("chat.burn.preview"), "fenk.burn"};
    return {};
}

void Burn::noteMessage(const Msg& m) {
    if (burn::burnKeepOf(m)) {
        fenk::detach(applyKeepTip(m));
        return;
    }
    // The tip is written by whoever sent it, so its own "seconds" are not
    // trusted: the chat's burn time is read again from the back end.
    if (!burn::burnNoticeOf(m) || !burn::messageChatID(m)) return;
    const auto me = currentUser();
    if (!me) return;
    const QString from = sendID(m), to = str(m, "recvID");
    if (from == *me)
        load(to);
    else if (to == *me)
        load(from);
}

QCoro::Task<> Burn::applyKeepTip(Json m) {
    auto tip = burn::burnKeepOf(m);
    auto chat = burn::messageChatID(m);
    if (!tip || !chat || !deps_.find) co_return;
    // A keep tip that comes after the deadline cannot rescue the message; keep tests this again
    // once the look-up is done.
    if (isDue(tip->first)) co_return;
    const auto user = userID_;
    try {
        const QStringList ids{tip->first};
        QPointer<Burn> self(this);
        auto found = co_await deps_.find(*chat, ids);
        if (!self || userID_ != user) co_return;
        for (const Json& msg : found)
            if (clientMsgID(msg) == tip->first) {
                keep(msg, tip->second);
                break;
            }
    } catch (...) {
    }
}

QCoro::Task<> Burn::onReceipts(std::vector<ReadReceipt> receipts) {
    const auto me = currentUser();
    if (!me || !deps_.find) co_return;
    const auto user = userID_;
    for (const ReadReceipt& r : receipts) {
        if (r.msgIDList.isEmpty() || r.userID.isEmpty() || !r.groupID.isEmpty()) continue;
        auto conv = burn::peerConversationID(me, r.userID);
        if (!conv) continue;
        // Caught per receipt, so one failed look-up does not stop the others.
        try {
            QPointer<Burn> self(this);
            auto found = co_await deps_.find(*conv, r.msgIDList);
            if (!self || userID_ != user) co_return;
            for (Json msg : found) {
                // The stored record may not yet show what the receipt says, so the copy is marked
                // read. Only my own messages start here, as the receipt tells what the peer has
                // read.
                msg["isRead"] = true;
                if (sendID(msg) == *me) start(msg);
            }
        } catch (...) {
        }
    }
}

bool Burn::keep(const Msg& m, bool keep) {
    const QString id = clientMsgID(m);
    if (id.isEmpty() || !burn::isBurn(m) || isDue(id) || !userID_) return false;
    if (keep) {
        if (!kept_.contains(id)) kept_.insert(id), keptOrder_ << id;
        if (timers_.remove(id)) persistTimers();
    } else {
        kept_.remove(id);
        keptOrder_.removeAll(id);
        // Must follow the removal from kept_, since start refuses kept ids. The countdown begins
        // anew: a 30-second message gets 30 seconds again, not what was left.
        if (isTrue(m, "isRead")) start(m);
    }
    persistKept();
    bumpTick();
    emit changed();
    return true;
}

// An id that already has a timer is refused, so a repeated receipt cannot push the deadline back.
bool Burn::start(const Msg& m) {
    const QString id = clientMsgID(m);
    const int seconds = burn::burnSecondsOf(m);
    if (id.isEmpty() || seconds <= 0 || num(m, "status", 0) != 2 || timers_.contains(id) ||
        kept_.contains(id) || !userID_)
        return false;
    timers_.put(id, {msg_rules::conversationIdOf(m), seqOf(m),
                     Clock::I().nowMs() + qint64(seconds) * 1000, burn::mediaUrlsOf(m)});
    persistTimers();
    bumpTick();
    return true;
}

bool Burn::canOpenOnce(const Msg& m) const {
    const auto me = currentUser();
    const QString id = clientMsgID(m);
    return me && burn::isOnce(m) && sendID(m) != *me && !id.isEmpty() && !opened_.contains(id);
}

bool Burn::openedOnce(const Msg& m) {
    if (!canOpenOnce(m) || !userID_) return false;
    const QString id = clientMsgID(m);
    opened_.insert(id);
    // The list gives the age order and the set the quick test; beyond 1000 ids the oldest leaves
    // both.
    openedOrder_ << id;
    while (openedOrder_.size() > 1000) opened_.remove(openedOrder_.takeFirst());
    persistOpened();
    // The kept mark has to go, or the next attach would drop the timer set below.
    if (kept_.remove(id)) {
        keptOrder_.removeAll(id);
        persistKept();
    }
    // The deadline is the present moment, so the next sweep picks the message up.
    timers_.put(
        id, {msg_rules::conversationIdOf(m), seqOf(m), Clock::I().nowMs(), burn::mediaUrlsOf(m)});
    retryAt_.remove(id);
    persistTimers();
    bumpTick();
    return true;
}

bool Burn::isDue(const QString& id) const {
    const BurnTimer* t = timers_.find(id);
    return t && t->deadline <= Clock::I().nowMs();
}

std::optional<int> Burn::remaining(const QString& id) const {
    const BurnTimer* t = timers_.find(id);
    if (!t) return std::nullopt;
    const qint64 left = t->deadline - Clock::I().nowMs();
    // Rounds up, so 1 ms left shows 1 and 1001 ms shows 2; 0 appears only when the message is due.
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

QCoro::Task<> Burn::sweep() {
    if (timers_.isEmpty()) co_return;
    bumpTick();
    const qint64 now = Clock::I().nowMs();
    const auto user = userID_;
    QStringList due;
    for (const QString& id : timers_.ids()) {
        const BurnTimer* t = timers_.find(id);
        // busy_ leaves out ids that an earlier sweep is still deleting, since a new sweep can
        // start while that one waits.
        if (t->deadline <= now && !busy_.contains(id) && retryAt_.value(id, 0) <= now) due << id;
    }
    QPointer<Burn> self(this);
    for (const QString& id : due) {
        // Looked up afresh because the timer may have been removed, or the user changed, while an
        // earlier id was being deleted.
        const BurnTimer* found = timers_.find(id);
        if (!found || userID_ != user) continue;
        // A copy, as the table may change during the waits below and the pointer would not survive
        // that.
        const BurnTimer timer = *found;
        busy_.insert(id);
        // Sent before the deletion is attempted, so it is sent again on each retry.
        emit burned(timer.conversationID, id);
        bool failed = false;
        try {
            qint64 seq = timer.seq;
            // A seq below 1 means the timer was set before the number was known. If the look-up
            // does not bring one, the throw leads to the retry below.
            if (seq < 1 && deps_.find) {
                const QStringList ids{id};
                auto msgs = co_await deps_.find(timer.conversationID, ids);
                if (!self) co_return;
                for (const Json& msg : msgs)
                    if (clientMsgID(msg) == id) seq = seqOf(msg);
            }
            if (seq < 1) throw std::runtime_error("burn: no seq yet");
            const QList<qint64> seqs{seq};
            co_await deps_.deleteRemote(timer.conversationID, seqs);
            if (!self) co_return;
        } catch (...) {
            failed = true;
        }
        if (!self) co_return;
        // Only the remote deletion decides success. Errors in the local deletion or the media
        // clean-up are swallowed, and the timer still goes.
        if (!failed) {
            try {
                if (deps_.deleteLocal) co_await deps_.deleteLocal(timer.conversationID, id);
            } catch (...) {
            }
            if (!self) co_return;
            try {
                if (!timer.media.isEmpty() && forgetMedia) co_await forgetMedia(timer.media);
            } catch (...) {
            }
            if (!self) co_return;
            // After a change of user the tables hold the new user's data, so they are left alone;
            // the old user's saved timer remains for a later attach.
            if (userID_ == user) {
                timers_.remove(id);
                retryAt_.remove(id);
                persistTimers();
            }
        } else if (userID_ == user) {
            // Counted from the start of this sweep, so the id is passed over for about 15 seconds.
            retryAt_.insert(id, now + 15'000);
        }
        busy_.remove(id);
    }
}

void Burn::bumpTick() {
    tick.set(tick.get() + 1);
}

// Written under the current user's key, and skipped when nobody is attached.
void Burn::persistTimers() {
    if (userID_) prefs_->set(timersKey(*userID_), qstr(timers_.toJson().dump()));
}

void Burn::persistKept() {
    if (userID_) prefs_->set(keptKey(*userID_), qstr(listJson(keptOrder_).dump()));
}

void Burn::persistOpened() {
    if (userID_) prefs_->set(openedKey(*userID_), qstr(listJson(openedOrder_).dump()));
}

}  // namespace fenk

#include "moc_burn.cpp"
