/*
 * Runs one call at a time from dial or ring to its end, and ties the reducer to the server, media,
 * ringtone and timers. State changes go through do_, which also saves the call ID and notifies.
 * The coroutines wait on the network and on devices, so after a wait they check that the service
 * still exists and that the call is still the one they began with. An ending sets the ended phase,
 * tears the media down and lets scheduleClose return to idle. setDeps has to come first, since
 * without biz no call is dialled, accepted or restored.
 */
#include "calls/call_service.h"

#include "api/app_config.h"
#include "api/biz_api.h"
#include "calls/call_api.h"
#include "api/errors.h"
#include "api/reply_reader.h"
#include "calls/ringtones.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "services/preferences.h"

#include <QPointer>

namespace fenk::calls {
namespace {

// Holds the ID of the call this device has under way; after a restart wasMine compares it with the
// server's call.
const QString kMineKey = QStringLiteral("fenk.call.mine");

bool isPhase(const CallState& s, CallPhase p) {
    return s.phase == p;
}

}  // namespace

qint64 CallService::watchEvery = 10'000;
// Asked before a dial, a ring or a restore, so another part of the program can hold calls off.
std::function<bool()> CallService::busyElsewhere = [] { return false; };

CallService::CallService(QObject* parent) : QObject(parent) {}

// The timer callbacks use this object, so they are canceled first; then the connection is closed
// and the capture stopped.
CallService::~CallService() {
    pingTimer_.cancel();
    lostTimer_.cancel();
    closeTimer_.cancel();
    ringWatch_.cancel();
    if (pc_) pc_->close();
    if (local_) local_->stopAll();
}

CallService& CallService::I() {
    static CallService* s = new CallService;  // lives for the process
    return *s;
}

void CallService::setDeps(CallDeps deps) {
    deps_ = std::move(deps);
}

// Keeps a configured value within 10 to 120 seconds: 0 gives 10, 300 gives 120.
int CallService::lostAfter() const {
    return std::clamp(api::AppConfig::I().c().callLostSeconds, 10, 120);
}

// Made on first use, with the retired tones dropped before anyone reads a tone.
RingtonePrefs& CallService::prefs() {
    if (!prefs_) {
        prefs_ = std::make_unique<RingtonePrefs>();
        prefs_->dropRetired();
    }
    return *prefs_;
}

// Notifies even when the reducer returned the same state, so listeners must put up with repeats.
void CallService::do_(const CallAction& action) {
    state_ = call_machine::reduceCall(state_, action);
    remember();
    notify();
}

// A call that only rings here is not saved: another device may answer it, and restore must not end
// it as a leftover. A call that ends removes the key.
void CallService::remember() {
    const bool ongoing = state_.phase == CallPhase::outgoing || state_.phase == CallPhase::connecting ||
                         state_.phase == CallPhase::active;
    const QString id = ongoing ? state_.callID : QString();
    // Nothing is written while the ID stays the same. After a restart both are empty, so an idle
    // state leaves the key of the earlier run in place for wasMine.
    if (id == mine_) return;
    mine_ = id;
    try {
        if (id.isEmpty()) Preferences::I().remove(kMineKey);
        else Preferences::I().setString(kMineKey, id);
    } catch (...) {
    }
}

// Rethrowing is the way to look inside an exception_ptr. A failure that is no BizException, or has
// no data, gives an empty code.
QString CallService::errCode(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const api::BizException& e) {
        return e.data ? api::str(*e.data, "code") : QString();
    } catch (...) {
    }
    return {};
}

// Tries the most exact text first: the code self_busy looks up call.err.self_busy. A result equal
// to its key counts as no translation, and the server's own message is used; other kinds of
// failure get the general text.
QString CallService::errText(std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const api::BizException& e) {
        const QString code = e.data ? api::str(*e.data, "code") : QString();
        if (!code.isEmpty()) {
            const QString key = QStringLiteral("call.err.") + code;
            const QString text = i18n::t(key);
            if (text != key) return text;
        }
        return i18n::tServer(e.message);
    } catch (...) {
    }
    return i18n::t("call.err.failed");
}

// A failed lookup gives the ID, so the callers need no catch of their own.
QCoro::Task<QString> CallService::nameOf(QString userID) {
    if (!deps_ || !deps_->nameOf) co_return userID;
    try {
        auto asking = deps_->nameOf(userID);
        co_return co_await std::move(asking);
    } catch (...) {
    }
    co_return userID;
}

// Returns a text to show, or nullopt when there is none: the call was dialled, the user canceled,
// or a ring took its place. The order is media check, capture, dial, and only then the state
// change, so state_ doesn't change before the server has given a call ID.
QCoro::Task<std::optional<QString>> CallService::start(QString peer, QString kind) {
    if (!deps_ || !deps_->biz) co_return i18n::t("call.err.failed");
    if (!state_.idleOrEnded() || starting_ || busyElsewhere()) co_return i18n::t("call.err.self_busy");
    QPointer<CallService> self(this);
    starting_ = true;
    // The screen comes with the click; loading the media, opening the
    // microphone and the dial happen behind it.
    const int placing = ++placings_;
    // The placing is live until hangup resets it; its number tells this attempt from a later one.
    placing_ = Placing{peer, kind, {}};
    // Runs on every way out, exceptions included, so starting_ can't stay set and block later
    // calls. A placing that was already cleared is not notified again.
    struct Done {
        QPointer<CallService> s;
        ~Done() {
            if (!s) return;
            s->starting_ = false;
            if (s->placing_) {
                s->placing_.reset();
                s->notify();
            }
        }
    } done{self};
    notify();
    im_async::spawn(namePlacing(placing, peer));
    const auto canceled = [&] { return !self || placings_ != placing || !placing_; };
    auto checking = mediaMissing();
    const auto missing = co_await std::move(checking);
    if (canceled()) co_return std::nullopt;
    if (missing) co_return *missing;
    const bool video = kind == QLatin1String("video");
    rtc::StreamPtr stream;
    try {
        auto opening = media(video);
        stream = co_await std::move(opening);
    } catch (...) {
        if (canceled()) co_return std::nullopt;
        co_return i18n::t("call.err.media");
    }
    // The stream isn't in local_ yet, so teardown wouldn't find it; unless stopped here the
    // microphone would stay open.
    if (canceled()) {
        if (stream) stream->stopAll();
        co_return std::nullopt;
    }
    api::BizApi* biz = deps_->biz;
    const QString device = deps_->device ? deps_->device() : QString();
    Json reply;
    // A handler can't contain co_await, so the failure is kept and dealt with below, where restore
    // can be awaited.
    std::exception_ptr refused;
    try {
        auto dialling = call_api::dialCall(*biz, peer, kind, device);
        reply = co_await std::move(dialling);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        if (stream) stream->stopAll();
        if (!self) co_return std::nullopt;
        // Dialled while being rung (both dialled at once): the first call the
        // server took wins and this dial is the busy one. The ring shows
        // instead of an error, whether its notice came before this answer or not.
        if (errCode(refused) == QLatin1String("self_busy")) {
            // Cleared by hand because restore gives up while starting_ is set.
            starting_ = false;
            placing_.reset();
            notify();
            // The ring notice may not have come yet; restore then asks the server for the call and
            // starts the ring itself.
            if (state_.idleOrEnded()) {
                auto ringing = restore();
                co_await std::move(ringing);
                if (!self) co_return std::nullopt;
            }
            if (isPhase(state_, CallPhase::incoming)) co_return std::nullopt;
        }
        if (canceled()) co_return std::nullopt;
        co_return errText(refused);
    }
    const QString callID = api::str(reply, "callID");
    if (!self || callID.isEmpty()) {
        if (stream) stream->stopAll();
        if (!self) co_return std::nullopt;
        co_return i18n::t("call.err.failed");
    }
    if (canceled()) {
        // Canceled while the dial travelled: the ring it began stops.
        if (stream) stream->stopAll();
        fireStep(callID, QStringLiteral("cancel"));
        co_return std::nullopt;
    }
    const QString shownName = placing_->name;
    placing_.reset();
    // Has to come before the next lines, since it clears config_, local_ and peerName's error
    // state. It also cancels the close timer of the last call.
    resetLocal();
    config_ = reply;
    local_ = stream;
    peerName = shownName.isEmpty() ? peer : shownName;
    // The call is ours at once: a ring arriving while the name is looked up finds us busy.
    do_(DialA{callID, peer, video ? QStringLiteral("video") : QStringLiteral("voice")});
    Ringer::I().ringback(video);
    startPing();
    if (!shownName.isEmpty()) co_return std::nullopt;
    auto naming = nameOf(peer);
    const QString name = co_await std::move(naming);
    // The call may have ended, or another begun, during the lookup; its name must not land on the
    // wrong call.
    if (self && state_.callID == callID) {
        peerName = name;
        notify();
    }
    co_return std::nullopt;
}

// If the first dial is canceled and a second begins, a late name for the first finds a different
// number and is dropped.
QCoro::Task<> CallService::namePlacing(int placing, QString peer) {
    QPointer<CallService> self(this);
    auto naming = nameOf(peer);
    const QString name = co_await std::move(naming);
    if (!self || placings_ != placing || !placing_) co_return;
    placing_->name = name;
    notify();
}

// Returns a text only when the accept failed for a reason worth showing. Ringing stops first, then
// media is checked and opened, the server is told, and only after its reply does the call move to
// connecting. Signals that arrive before that are waiting in pendingSignals_.
QCoro::Task<std::optional<QString>> CallService::accept() {
    if (!isPhase(state_, CallPhase::incoming) || !deps_ || !deps_->biz) co_return std::nullopt;
    QPointer<CallService> self(this);
    const QString callID = state_.callID;
    // This also stops the ring watch: a later round would see that the call no longer rings and
    // take our own answer for one from another device.
    stopAlerting();
    auto checking = mediaMissing();
    const auto missing = co_await std::move(checking);
    if (!self || state_.callID != callID || !isPhase(state_, CallPhase::incoming)) co_return std::nullopt;
    if (missing) {
        // A call without sound is no call: declined, and the reason shown.
        auto declining = decline();
        co_await std::move(declining);
        if (self) error = *missing;
        co_return *missing;
    }
    rtc::StreamPtr stream;
    // A flag, because decline can't be awaited inside the handler.
    bool opened = true;
    try {
        auto opening = media(state_.video());
        stream = co_await std::move(opening);
    } catch (...) {
        opened = false;
    }
    if (!self) co_return std::nullopt;
    if (!opened) {
        auto declining = decline();
        co_await std::move(declining);
        co_return i18n::t("call.err.media");
    }
    // The call ended while the devices were opening. This stream isn't in local_ yet, so teardown
    // didn't stop it.
    if (state_.callID != callID || !isPhase(state_, CallPhase::incoming)) {
        if (stream) stream->stopAll();
        co_return std::nullopt;
    }
    // Stored before the request, so that teardown stops the capture if the call ends while the
    // answer travels.
    local_ = stream;
    Json reply;
    try {
        auto answering = call_api::acceptCall(*deps_->biz, callID, deps_->device ? deps_->device() : QString());
        reply = co_await std::move(answering);
    } catch (const api::BizException& e) {
        if (!self) co_return std::nullopt;
        const QString reason = e.data ? api::str(*e.data, "reason") : QString();
        // 410 means the call is over and 409 that another device has it. Both end the call with a
        // reason and no error text.
        if (e.status == 410) {
            ended(callID, reason.isEmpty() ? QStringLiteral("canceled") : reason);
            co_return std::nullopt;
        }
        if (e.status == 409) {
            ended(callID, QStringLiteral("taken"));
            co_return std::nullopt;
        }
        ended(callID, QStringLiteral("failed"));
        co_return errText(std::current_exception());
    } catch (...) {
        if (!self) co_return std::nullopt;
        ended(callID, QStringLiteral("failed"));
        co_return errText(std::current_exception());
    }
    if (!self) co_return std::nullopt;
    // Ended (hung up, taken) while the answer travelled.
    if (state_.callID != callID || !isPhase(state_, CallPhase::incoming)) co_return std::nullopt;
    // makePC needs config_, and onSignal needs pc_, so the queued signals are replayed last.
    config_ = reply;
    do_(AcceptA{callID});
    makePC();
    startPing();
    std::deque<CallEvent> queued;
    // Swapped out first, because onSignal puts a signal back into pendingSignals_ when there is no
    // connection.
    queued.swap(pendingSignals_);
    for (CallEvent& e : queued) {
        auto handling = onSignal(std::move(e));
        co_await std::move(handling);
        if (!self) co_return std::nullopt;
    }
    co_return std::nullopt;
}

// Local media stops at once: on a stalled link the request below may take
// long, and the microphone must not keep sending meanwhile.
QCoro::Task<> CallService::decline() {
    const QString callID = state_.callID;
    if (callID.isEmpty()) co_return;
    stopAlerting();
    ended(callID, QStringLiteral("declined"));
    fireStep(callID, QStringLiteral("decline"));
    co_return;
}

// Ends whatever is under way. An unanswered outgoing call is "canceled" and sends "cancel"; a
// later phase is "done" and sends "hangup". The local end comes before the request, so a slow link
// doesn't keep the media open.
QCoro::Task<> CallService::hangup() {
    if (placing_) {
        // Not dialled yet: the placing stops where it is.
        placing_.reset();
        notify();
        co_return;
    }
    const QString callID = state_.callID;
    if (callID.isEmpty() || state_.idleOrEnded()) co_return;
    const bool ringing = isPhase(state_, CallPhase::outgoing);
    ended(callID, ringing ? QStringLiteral("canceled") : QStringLiteral("done"));
    fireStep(callID, ringing ? QStringLiteral("cancel") : QStringLiteral("hangup"));
    co_return;
}

// Resets at once and doesn't wait for the close timer, so the ended call doesn't stay on after the
// account is left.
QCoro::Task<> CallService::leaveAccount() {
    QPointer<CallService> self(this);
    if (isPhase(state_, CallPhase::incoming)) {
        auto declining = decline();
        co_await std::move(declining);
    } else {
        auto hanging = hangup();
        co_await std::move(hanging);
    }
    if (!self || !isPhase(state_, CallPhase::ended)) co_return;
    closeTimer_.cancel();
    minimized = false;
    do_(ResetA{});
}

// Sends one step without waiting for it and ignores a failure. The lambda takes parameters and
// captures nothing: its own object is gone while the coroutine still runs, but parameters are kept
// in the coroutine's frame.
void CallService::fireStep(const QString& callID, const QString& op) {
    if (!deps_ || !deps_->biz) return;
    im_async::spawn([](api::BizApi* biz, QString id, QString op) -> QCoro::Task<> {
        try {
            auto stepping = call_api::callOp(*biz, id, op);
            co_await std::move(stepping);
        } catch (...) {
        }
    }(deps_->biz, callID, op));
}

void CallService::setMinimized(bool on) {
    minimized = on;
    notify();
}

// Sends each notice to its handler. One meant for another user is dropped when both users are
// known; a kind not listed here does nothing.
QCoro::Task<> CallService::onNotice(CallEvent e) {
    QPointer<CallService> self(this);
    if (!e.forUser.isEmpty() && deps_ && deps_->me) {
        const auto me = deps_->me();
        if (me && *me != e.forUser) co_return;
    }
    if (e.kind == QLatin1String("ring")) {
        if (!state_.idleOrEnded() || busyElsewhere()) co_return;
        resetLocal();
        auto naming = nameOf(e.from);
        const QString name = co_await std::move(naming);
        if (!self) co_return;
        // Another call began while the name was looked up.
        if (!state_.idleOrEnded()) co_return;
        peerName = name;
        do_(RingA{e.callID, e.from, e.media == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice")});
        alert(e.from);
    } else if (e.kind == QLatin1String("accepted")) {
        // A repeated notice finds the connecting phase and stops here, so one acceptance gives one
        // connection and one first offer.
        if (e.callID != state_.callID || !isPhase(state_, CallPhase::outgoing)) co_return;
        Ringer::I().stop();
        do_(AcceptedA{e.callID});
        makePC();
        auto offering = offer();
        co_await std::move(offering);
    } else if (e.kind == QLatin1String("taken")) {
        const QString myDevice = deps_ && deps_->device ? deps_->device() : QString();
        // An accept on this device can also be announced as taken; with our own device named, it
        // must not end the call.
        if (e.callID != state_.callID || e.device == myDevice || !isPhase(state_, CallPhase::incoming)) co_return;
        stopAlerting();
        do_(TakenA{e.callID});
        teardown();
        scheduleClose();
    } else if (e.kind == QLatin1String("ended")) {
        ended(e.callID, e.reason.isEmpty() ? QStringLiteral("done") : e.reason);
    } else if (e.kind == QLatin1String("signal")) {
        auto handling = onSignal(std::move(e));
        co_await std::move(handling);
    }
}

// Call it after RingA, since the watch keeps the call ID and phase it finds in state_.
void CallService::alert(const QString& peer) {
    watchRinging();
    Ringer::I().play(prefs().toneFor(peer), true);
}

void CallService::stopAlerting() {
    ringWatch_.cancel();
    Ringer::I().stop();
}

// The common end for hangup, decline, notices, pings and the ring watch. The same end may be
// reported by several of them: the first reason stays, and later ones return here.
void CallService::ended(const QString& callID, const QString& reason) {
    if (callID != state_.callID || state_.idleOrEnded()) return;
    stopAlerting();
    do_(EndedA{callID, reason});
    teardown();
    scheduleClose();
}

// Releases the media and per-call data but leaves state_ alone, and can run with nothing open.
// Dropping pc_ is also what makes waiting coroutines stop, as they compare it with the pointer
// they began with. Signals already in outbox_ are kept and still go out.
void CallService::teardown() {
    pingTimer_.cancel();
    lostTimer_.cancel();
    if (pc_) {
        try {
            pc_->close();
        } catch (...) {
        }
        pc_.reset();
    }
    if (local_) {
        try {
            local_->stopAll();
        } catch (...) {
        }
    }
    local_.reset();
    remote_.reset();
    config_.reset();
    pendingSignals_.clear();
    pendingIce_.clear();
    remoteSet_ = false;
    offersMade_ = offersHeard_ = 0;
    offeredAt_ = 0;
    notify();
}

// Prepares for a new call. The error is cleared here and not in teardown, so an ended call can
// still show why it ended.
void CallService::resetLocal() {
    closeTimer_.cancel();
    teardown();
    muted = camOff = peerMuted = peerCamOff = speakerOn = minimized = false;
    error.clear();
}

// Leaves the ended call visible for kCloseMs. A new call cancels this timer through resetLocal.
void CallService::scheduleClose() {
    closeTimer_.cancel();
    closeTimer_ = Clock::I().singleShot(kCloseMs, this, [this] {
        if (!isPhase(state_, CallPhase::ended)) return;
        minimized = false;
        do_(ResetA{});
    });
}

// Pings at once and then every kPingMs. The ID is kept by value, so a ping left from an earlier
// call is dropped in pingOnce.
void CallService::startPing() {
    pingTimer_.cancel();
    const QString callID = state_.callID;
    im_async::spawn(pingOnce(callID));
    pingTimer_ = Clock::I().periodic(kPingMs, this, [this, callID] { im_async::spawn(pingOnce(callID)); });
}

QCoro::Task<> CallService::pingOnce(QString callID) {
    if (!deps_ || !deps_->biz || callID != state_.callID) co_return;
    QPointer<CallService> self(this);
    try {
        auto pinging = call_api::callOp(*deps_->biz, callID, QStringLiteral("ping"));
        co_await std::move(pinging);
    } catch (const api::BizException& e) {
        // Only 410 and 404 say that the call is gone. Other failures, such as a broken link, are
        // left to the next ping.
        if (!self || (e.status != 410 && e.status != 404)) co_return;
        const QString reason = e.data ? api::str(*e.data, "reason") : QString();
        ended(callID, reason.isEmpty() ? QStringLiteral("done") : reason);
    } catch (...) {
    }
}

// Asks the server regularly while a call rings, so a lost "ended" or "taken" notice can't leave it
// ringing on. The watch cancels itself once this call no longer rings here.
void CallService::watchRinging() {
    ringWatch_.cancel();
    const QString callID = state_.callID;
    ringWatch_ = Clock::I().periodic(watchEvery, this, [this, callID] {
        if (state_.callID != callID || !isPhase(state_, CallPhase::incoming)) {
            ringWatch_.cancel();
            return;
        }
        im_async::spawn(watchOnce(callID));
    });
}

QCoro::Task<> CallService::watchOnce(QString callID) {
    if (!deps_ || !deps_->biz) co_return;
    QPointer<CallService> self(this);
    std::optional<Json> active;
    try {
        auto asking = call_api::activeCall(*deps_->biz);
        active = co_await std::move(asking);
    } catch (...) {
        co_return;  // this round is skipped
    }
    // The call may have been answered, declined or replaced during the request, and then this
    // reply says nothing about it.
    if (!self || state_.callID != callID || !isPhase(state_, CallPhase::incoming)) co_return;
    // No active call, or a different one, means that the caller gave up.
    if (!active || api::str(*active, "callID") != callID) {
        ended(callID, QStringLiteral("canceled"));
        co_return;
    }
    // Still active but past ringing: it was answered on another device.
    if (api::str(*active, "state") != QLatin1String("ringing")) {
        stopAlerting();
        do_(TakenA{callID});
        teardown();
        scheduleClose();
    }
}

// A device named by the server decides alone. The saved ID counts only when none is named, and a
// failed read counts as not ours.
bool CallService::wasMine(const QString& callID, const QString& device) const {
    const QString myDevice = deps_ && deps_->device ? deps_->device() : QString();
    if (!device.isEmpty()) return device == myDevice;
    try {
        return Preferences::I().getString(kMineKey) == callID;
    } catch (...) {
    }
    return false;
}

// Brings this side in line with a call the server still holds while none is under way here. A call
// ringing for us starts to ring, one that this device left behind is ended, and one on another
// device is left alone. Failures are ignored.
QCoro::Task<> CallService::restore() {
    if (!deps_ || !deps_->biz || !state_.idleOrEnded() || busyElsewhere()) co_return;
    QPointer<CallService> self(this);
    try {
        auto asking = call_api::activeCall(*deps_->biz);
        const std::optional<Json> call = co_await std::move(asking);
        if (!self || !call) co_return;
        const QString callID = api::str(*call, "callID");
        // Checked again after the wait. A dial in progress must not be taken for a leftover, and a
        // call that has just ended here must not ring again because the server still lists it.
        if (!state_.idleOrEnded() || starting_ || callID.isEmpty() || callID == state_.callID) co_return;
        const QString peer = api::str(*call, "peer");
        const bool ringing = api::str(*call, "state") == QLatin1String("ringing");
        if (ringing && api::str(*call, "role") == QLatin1String("callee")) {
            auto naming = nameOf(peer);
            const QString name = co_await std::move(naming);
            // The ring notice may have arrived during the lookup and started this call already.
            if (!self || !state_.idleOrEnded()) co_return;
            resetLocal();
            peerName = name;
            do_(RingA{callID, peer,
                      api::str(*call, "kind") == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice")});
            alert(peer);
            co_return;
        }
        // A call this device left behind when it stopped: end it on the server.
        if (wasMine(callID, api::str(*call, "device"))) {
            auto stepping = call_api::callOp(*deps_->biz, callID, ringing ? QStringLiteral("cancel") : QStringLiteral("hangup"));
            co_await std::move(stepping);
        }
    } catch (...) {
    }
}

}  // namespace fenk::calls

#include "moc_call_service.cpp"
