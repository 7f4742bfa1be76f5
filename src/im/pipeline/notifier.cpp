/*
 * Turns messages, revokes and calls into desktop notices. onMessage records a notice in book and
 * titles_, then showNow either lets post show it at once or keeps it in burst_ until endBurst
 * posts it. onRevoked takes a message back out of the book and corrects the held or shown notice.
 * Since ports can suspend, handlers check that the notifier still exists before they touch it
 * again.
 */
#include "im/pipeline/notifier.h"
#include "util/detach.h"

#include "engine/clock.h"
#include "im/kinds/conversation_id.h"
#include "services/i18n.h"

#include <QPointer>

namespace fenk {

namespace {
// Runs a handler; a failed desktop call ends only that one event.
QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
}  // namespace

Notifier::Notifier(NotifierPorts ports, QObject* parent)
    : QObject(parent), ports(std::move(ports)) {}

Notifier& Notifier::I() {
    static Notifier* one = new Notifier(NotifierPorts{});  // lives for the process
    return *one;
}

QCoro::Task<bool> Notifier::requestPermission() {
    auto call = ports.requestNotify();
    co_return co_await call;
}

QCoro::Task<> Notifier::signedOut(QString reason) {
    if (ports.inFront()) co_return;
    auto call =
        ports.notify(QStringLiteral("signedOut"), i18n::t("app.im.notifier.signedOut"), reason);
    co_await call;
}

void Notifier::clear(const QString& conversationID) {
    // Otherwise the running timer would bring back a notice for the chat just cleared.
    if (burst_ && burst_->conversationID == conversationID) burst_.reset();
    book.clear(conversationID);
    titles_.remove(conversationID);
    fenk::detach(guarded(ports.clearNotifications(conversationID)));
}

void Notifier::clearAll() {
    burst_.reset();
    book.clearAll();
    titles_.clear();
    fenk::detach(guarded(ports.clearNotifications(std::nullopt)));
}

void Notifier::open(const QString& id) {
    if (id.isEmpty() || id == QLatin1String("call")) return;
    // Replayed by flushPending once the open action is set, or once the app
    // lock is opened: a click never shows a chat behind the lock.
    if (!onOpen || ports.locked()) {
        // Only the latest click is kept; an earlier one is overwritten.
        pendingOpen_ = id;
        return;
    }
    onOpen(id);
}

void Notifier::flushPending() {
    if (!pendingOpen_ || !onOpen || ports.locked()) return;
    // Emptied before open runs, so an id that open has to put off again is not lost.
    const QString id = *std::exchange(pendingOpen_, std::nullopt);
    open(id);
}

QCoro::Task<> Notifier::onMessage(imsdk::ImMessage m) {
    QPointer<Notifier> self = this;
    const bool front = ports.inFront();
    // In front with no chat open, no notice is raised. With one open, notificationFor decides.
    if (front && !ports.openConversationID()) co_return;
    const QString conv = msg_rules::conversationIdOf(m.json());
    const auto conversation = ports.conversation(conv);
    const QString groupID = qstr(m.groupID());
    try {
        if (m.sessionType() == 3 && ports.ensureChannel) {
            auto ensure = ports.ensureChannel(groupID);
            co_await ensure;
        }
        if (!self) co_return;
        // Read again because the window may have changed during the wait. A chat open in a window
        // that is not in front is passed as none.
        const auto openID = ports.inFront() ? ports.openConversationID() : std::nullopt;
        const bool channel = ports.isChannel(groupID);
        const std::optional<QString> peer =
            m.sessionType() == 1 ? std::optional<QString>(qstr(m.sendID())) : std::nullopt;
        const auto notice = notify_rules::notificationFor(
            m, conversation, hidePreview || ports.locked(), channel, ports.myUserID(), isPrivate(conv, peer), openID);
        if (!notice) co_return;
        // Recorded before showNow, so a message held back by the burst still counts, and its title
        // is ready when endBurst or onRevoked posts later.
        book.add(conv, qstr(m.clientMsgID()), notice->body);
        titles_.insert(conv, notice->title);
        if (!showNow(conv, notice->body)) co_return;
        auto posting = post(conv, notice->body, true);
        co_await posting;
    } catch (...) {
    }
}

// The first message shows at once, later ones wait for the gap to end. With messages at 0, 100 and
// 200 ms, the first shows at 0, the second starts a 150 ms timer, the third replaces the second,
// and endBurst posts it at 250. The burst is shared by all chats, so a message from another chat
// also replaces the held one.
bool Notifier::showNow(const QString& conversationID, const QString& body) {
    const qint64 now = Clock::I().nowMs();
    if (!burstTimer_ && (!lastPost_ || now - *lastPost_ >= kBurstGapMs)) {
        lastPost_ = now;
        return true;
    }
    burst_ = Burst{conversationID, body};
    if (!burstTimer_) {
        burstTimer_ = true;
        // lastPost_ is set here: without a running timer, this point is reached only when an
        // earlier post was less than a gap ago.
        Clock::I().singleShot(std::max<qint64>(1, *lastPost_ + kBurstGapMs - now), this,
                              [this] { endBurst(); });
    }
    return false;
}

void Notifier::endBurst() {
    burstTimer_ = false;
    // Empty when the held notice was cleared or revoked; lastPost_ then stays, as nothing was
    // posted.
    if (!burst_) return;
    const Burst newest = *std::exchange(burst_, std::nullopt);
    // Starts a new gap, so the next message is measured from this post.
    lastPost_ = Clock::I().nowMs();
    fenk::detach(guarded(post(newest.conversationID, newest.body, true)));
}

QCoro::Task<> Notifier::post(QString conversationID, QString body, bool alert) {
    QPointer<Notifier> self = this;
    const int count = book.count(conversationID);
    // The lock is asked again here, since a held notice may have been written before the app was
    // locked. The empty title then becomes the app name.
    QString title = ports.locked() ? QString() : titles_.value(conversationID);
    if (title.isEmpty()) title = i18n::t("common.appName");
    if (ports.locked()) body = i18n::t("im.desktopNotify.newMsgBody");
    if (count > 1)
        title = i18n::t("app.im.notifier.titleCount", {{"title", title}, {"count", count}});
    auto shown = ports.notify(conversationID, title, body);
    co_await shown;
    // A repost after a revoke passes alert false and ends here, without sound or flash.
    if (!self || !alert) co_return;
    const qint64 now = Clock::I().nowMs();
    // A notice exactly 1500 ms after the last chime is still silent; 1501 ms sounds.
    if (chime && now - lastChime_ > kChimeGapMs) {
        lastChime_ = now;  // set first, so overlapping handlers chime once
        auto sound = ports.chime();
        co_await sound;
        if (!self) co_return;
    }
    if (!ports.inFront()) {
        auto flash = ports.attention(false);
        co_await flash;
    }
}

QCoro::Task<> Notifier::onRevoked(QString clientMsgID) {
    const auto r = book.revoke(clientMsgID);
    if (!r) co_return;
    if (burst_ && burst_->conversationID == r->conversationID) {
        // The burst's newest may be the revoked one: show what remains, if anything.
        burst_.reset();
        if (r->remaining > 0 && r->newestBody) burst_ = Burst{r->conversationID, *r->newestBody};
        co_return;
    }
    try {
        if (r->remaining > 0 && r->newestBody) {
            // post reads the count from the book, which the revoke has already lowered: with two
            // of three left, the title carries 2.
            auto posting = post(r->conversationID, *r->newestBody, false);
            co_await posting;
        } else {
            titles_.remove(r->conversationID);
            auto clearing = ports.clearNotifications(r->conversationID);
            co_await clearing;
        }
    } catch (...) {
    }
}

QCoro::Task<> Notifier::onCall(CallNotice call) {
    const QString key = call.incoming ? call.callID : QString();
    // Repeated updates of the same ringing call stop here, and so do updates while nothing rings.
    if (key == ringing_) co_return;
    const bool hadRinging = !ringing_.isEmpty();
    // Stored before the first wait, so an update arriving meanwhile compares with the new state.
    ringing_ = key;
    QPointer<Notifier> self = this;
    try {
        if (hadRinging) {
            auto clearing = ports.clearNotifications(QStringLiteral("call"));
            co_await clearing;
            if (!self) co_return;
        }
        // An answered or ended call has an empty key: its notice was cleared above and no new one
        // follows. A call that starts ringing in front stays remembered, so hiding the window
        // later raises no notice for it.
        if (key.isEmpty() || ports.inFront()) co_return;
        const QString title = i18n::t("call.notify.title", {{"name", call.callerName}});
        const QString body =
            i18n::t(call.video ? "call.state.incomingVideo" : "call.state.incomingVoice");
        auto shown = ports.notify(QStringLiteral("call"), title, body);
        co_await shown;
        if (!self) co_return;
        auto flash = ports.attention(true);
        co_await flash;
    } catch (...) {
    }
}

}  // namespace fenk

#include "moc_notifier.cpp"
