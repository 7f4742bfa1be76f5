/*
 * Runs the app's group call as a state machine over phase: idle, incoming, joining, active and
 * ended. Notices come in through onNotice and start or stop a ring, refresh the view or end the
 * call. User actions go through enter, leave and the toggles, which ask the server through deps_
 * and carry media over pc_. These flows are coroutines that can resume after the call has changed
 * or the service is gone, which is what the checks of the QPointer, generation, phase and callID
 * after a wait are for. attach must come first, since notices are dropped and calls refused
 * without deps_.
 */
#include "gcalls/gcall_service.h"

#include "im/session/im_async.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "util/json_safe.h"

#include <QPointer>

namespace fenk::gcalls {
namespace {

const QString kMineKey = QStringLiteral("gcall.mine");

QString failedText() {
    return i18n::t("gcall.err.failed");
}

}  // namespace

// The names are indexed by the enum's number, so their order must follow GcallPhase, and a new
// phase needs a name here.
QString phaseText(GcallPhase p) {
    static const char* const phaseNames[] = {"idle", "incoming", "joining", "active", "ended"};
    return QStringLiteral("GcallPhase.") + QLatin1String(phaseNames[int(p)]);
}

// An empty stored id reads as none, which matches write(): it removes the key for an empty id.
std::optional<QString> GcallPrefsMine::read() {
    const QString id = Preferences::I().getString(kMineKey);
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void GcallPrefsMine::write(const std::optional<QString>& callID) {
    if (callID && !callID->isEmpty()) Preferences::I().setString(kMineKey, *callID);
    else Preferences::I().remove(kMineKey);
}

GcallService::GcallService(QObject* parent) : QObject(parent) {}

GcallService::~GcallService() {
    if (pc_) pc_->close();
}

// The instance is created on first use and not deleted, so it is not torn down among the other
// statics at exit.
GcallService& GcallService::I() {
    static auto* service = new GcallService();
    return *service;
}

void GcallService::attach(GcallDeps deps) {
    deps_ = std::move(deps);
    if (deps_->api) {
        // The api object is shared and can outlive this service, so its callback holds a QPointer
        // and not a bare this.
        QPointer<GcallService> self(this);
        deps_->api->onOtherDevice = [self] {
            if (self) self->otherDevice();
        };
    }
}

std::optional<QString> GcallService::me() const {
    if (!deps_ || !deps_->me) return std::nullopt;
    return deps_->me();
}

// Until name() has loaded an entry, the uid itself stands in for the display name.
FaceName GcallService::whoIs(const QString& uid) const {
    auto it = names.find(uid);
    return it != names.end() ? *it : FaceName{std::nullopt, uid};
}

// Without a configured value, or with one of 0 or less, the limit is 30 seconds, that is 30000 ms.
qint64 GcallService::reconnectForMs() const {
    const int secs = deps_ && deps_->lostSeconds ? deps_->lostSeconds() : 30;
    return qint64(secs > 0 ? secs : 30) * 1000;
}

// Clears what describes one call but leaves phase, generation, the timers, the streams and error
// alone, so callers set the phase themselves. A caller that still needs callID or groupID must
// copy them first.
void GcallService::resetFields() {
    callID.clear();
    groupID.clear();
    from.clear();
    fromName.clear();
    groupName.clear();
    groupFace.reset();
    view.reset();
    media = QStringLiteral("voice");
    rejoin = false;
    ringPeers.clear();
    ringCount = 0;
    muted = camOn = screenOn = speakerOn = minimized = reconnecting = false;
    speaking.clear();
}

void GcallService::groupChanged(const QString& gid) {
    if (!gid.isEmpty()) emit groupEvent(gid);
}

void GcallService::remember(const std::optional<QString>& id) {
    GcallPrefsMine::write(id);
}

void GcallService::alertFor(const QString& uid) {
    if (phase == GcallPhase::incoming && deps_ && deps_->alert) deps_->alert(uid);
}

// Ends a ring or a rejoin offer. The timer and the alert stop in every phase, but fields are reset
// only while incoming, so a running call is not wiped.
void GcallService::quiet() {
    ringTimer_.cancel();
    if (deps_ && deps_->stopAlert) deps_->stopAlert();
    if (phase != GcallPhase::incoming) return;
    // resetFields clears groupID, and the group's screens are told only after the phase is idle.
    const QString gid = groupID;
    resetFields();
    phase = GcallPhase::idle;
    notify();
    groupChanged(gid);
}

// ---- Notices ----

void GcallService::onNotice(GcallEvent e) {
    if (!deps_ || e.forUser != me().value_or(QString())) return;
    if (e.kind == QLatin1String("ring")) {
        onRing(e);
    } else if (e.kind == QLatin1String("joined") || e.kind == QLatin1String("declined")) {
        // The user's answer is already known to the server, so the ring for this call stops. A
        // rejoin offer is no ring and stays.
        if (phase == GcallPhase::incoming && callID == e.callID && !rejoin) quiet();
        groupChanged(e.groupID);
    } else if (e.kind == QLatin1String("update")) {
        groupChanged(e.groupID);
        // callID is empty from the reset in enter until the server's reply, so an update in that
        // time reaches the group's screens but not the view.
        if (!e.call || e.call->callID != callID || callID.isEmpty()) return;
        if (phase == GcallPhase::active || phase == GcallPhase::joining) {
            setView(*e.call);
        } else if (phase == GcallPhase::incoming) {
            ringPeersFrom(*e.call);
            notify();
        }
    } else if (e.kind == QLatin1String("ended")) {
        groupChanged(e.groupID);
        if (e.callID != callID || callID.isEmpty()) return;
        // While incoming, the ring just vanishes through quiet; a call being entered or running
        // goes through ended and its closing phase.
        if (phase == GcallPhase::incoming) quiet();
        else if (phase == GcallPhase::joining || phase == GcallPhase::active || entering) ended();
    }
}

void GcallService::onRing(const GcallEvent& e) {
    groupChanged(e.groupID);
    // entering covers the time in which the microphone opens, when the phase does not yet say
    // joining.
    if (phase == GcallPhase::joining || phase == GcallPhase::active || entering) return;
    if (deps_->inCall && deps_->inCall()) return;
    if (phase == GcallPhase::incoming) return;  // one ring at a time
    // A late ring for the call that has just ended must not bring it back. A ring for another call
    // replaces the closing phase at once.
    if (phase == GcallPhase::ended && e.callID == callID) return;
    endTimer_.cancel();
    resetFields();
    phase = GcallPhase::incoming;
    callID = e.callID;
    groupID = e.groupID;
    media = e.media;
    from = e.from;
    im_async::spawn(ringNames(generation, e.callID, e.groupID, e.from));
    // A ringSeconds of 20 gives a timer of 20000 ms; 0, which also stands for a missing value,
    // takes the default.
    const int secs = e.ringSeconds > 0 ? e.ringSeconds : kDefaultRingSeconds;
    const QString id = e.callID;
    ringTimer_.cancel();
    ringTimer_ = Clock::I().singleShot(qint64(secs) * 1000, this, [this, id] {
        if (phase == GcallPhase::incoming && callID == id) quiet();
    });
}

// Loads the group's and the caller's names and only then sounds the alert, so the alert comes with
// the names in place. Each lookup fails on its own and leaves the id as the name.
QCoro::Task<> GcallService::ringNames(int, QString id, QString gid, QString fromUid) {
    QPointer<GcallService> self(this);
    // The copy stays valid through the waits even if attach replaces deps_ meanwhile.
    const GcallDeps deps = *deps_;
    FaceName group{std::nullopt, gid}, caller{std::nullopt, fromUid};
    try {
        if (deps.groupOf) {
            auto asking = deps.groupOf(gid);
            group = co_await std::move(asking);
        }
    } catch (...) {
    }
    if (!self) co_return;
    try {
        if (deps.userOf) {
            auto asking = deps.userOf(fromUid);
            caller = co_await std::move(asking);
        }
    } catch (...) {
    }
    // The ring may have been answered, timed out or given way to another call during the lookups;
    // then neither names nor alert belong on the screen.
    if (!self || phase != GcallPhase::incoming || callID != id) co_return;
    groupName = group.name;
    groupFace = group.face;
    fromName = caller.name;
    notify();
    alertFor(fromUid);
    im_async::spawn(loadRingPeers(gid, id));
}

// The count follows the same rule as GcallView::people(): with no count from the server, three
// listed participants give 3.
void GcallService::ringPeersFrom(const GcallView& v) {
    ringPeers.clear();
    for (const GcallPeer& p : v.participants) ringPeers << p.uid;
    ringCount = v.count > 0 ? v.count : int(v.participants.size());
}

QCoro::Task<> GcallService::loadRingPeers(QString gid, QString id) {
    if (!deps_ || !deps_->api) co_return;
    QPointer<GcallService> self(this);
    auto api = deps_->api;
    try {
        auto step1 = api->group(gid);
        const GcallGroup g = co_await std::move(step1);
        if (!self) co_return;
        // The limits are kept even when the ring is already over, since enter and toggleCamera use
        // them for their error texts.
        maxPeople = g.maxPeople;
        maxVideo = g.maxVideo;
        if (!g.call || g.call->callID != id || phase != GcallPhase::incoming || callID != id) co_return;
        ringPeersFrom(*g.call);
        // Only the first five names are loaded, one after the other, with a single notify at the
        // end. In a call of twelve, the other seven keep their uids for now.
        for (const QString& uid : ringPeers.mid(0, 5)) {
            auto step2 = name(uid);
            co_await std::move(step2);
            if (!self) co_return;
        }
        notify();
    } catch (...) {
    }
}

// A loaded name is not asked for again. A failed lookup stores nothing, so the next call for that
// uid tries once more.
QCoro::Task<> GcallService::name(QString uid) {
    if (names.contains(uid) || !deps_ || !deps_->userOf) co_return;
    QPointer<GcallService> self(this);
    auto userOf = deps_->userOf;
    try {
        auto step3 = userOf(uid);
        FaceName n = co_await std::move(step3);
        if (self) names.insert(uid, std::move(n));
    } catch (...) {
    }
}

// ---- Restore ----

QCoro::Task<> GcallService::restore() {
    if (!deps_ || !deps_->api || phase != GcallPhase::idle) co_return;
    if (deps_->inCall && deps_->inCall()) co_return;
    QPointer<GcallService> self(this);
    auto api = deps_->api;
    try {
        const GcallApi::Mine mine = co_await api->mine();
        if (!self) co_return;
        if (!mine.call) {
            // The server knows of no call, so the remembered id is out of date and goes, along
            // with any mark of a call elsewhere.
            remember(std::nullopt);
            if (elsewhereCall) {
                elsewhereCall.reset();
                notify();
            }
            co_return;
        }
        // A ring may have come or the user may have started a call while the server was asked;
        // that one takes precedence.
        if (phase != GcallPhase::idle || entering) co_return;
        const std::optional<QString> remembered = GcallPrefsMine::read();
        // A device named by the server decides alone. Without one the remembered id is compared:
        // "a" remembered and "b" running means elsewhere, and so does nothing remembered.
        const bool elsewhere = !mine.device.isEmpty() ? mine.device != api->device()
                                                      : remembered.value_or(QString()) != mine.call->callID;
        if (elsewhere) {
            if (remembered) remember(std::nullopt);
            elsewhereCall = mine.call->callID;
            notify();
            groupChanged(mine.call->groupID);
            co_return;
        }
        resetFields();
        // The offer borrows the incoming phase with rejoin set. No ring timer or alert is started
        // for it, so it stays until it is answered or the call ends.
        phase = GcallPhase::incoming;
        rejoin = true;
        callID = mine.call->callID;
        groupID = mine.call->groupID;
        media = mine.call->media;
        ringPeersFrom(*mine.call);
        const QString id = callID;
        FaceName group{std::nullopt, groupID};
        try {
            if (deps_->groupOf) {
                auto asking = deps_->groupOf(groupID);
                group = co_await std::move(asking);
            }
        } catch (...) {
        }
        // The offer may have been accepted, declined or ended while the group's name was loading.
        if (!self || phase != GcallPhase::incoming || callID != id) co_return;
        groupName = group.name;
        groupFace = group.face;
        notify();
    } catch (...) {
    }
}

// ---- Enter and leave ----

QCoro::Task<std::optional<QString>> GcallService::enter(QString gid, QString kind, QString nameText,
                                                        std::optional<QString> face, Request request) {
    // A refusal before the call starts still reaches the screens: the incoming one closes.
    if (!deps_ || !deps_->api || !deps_->rtc) {
        if (phase == GcallPhase::incoming) quiet();
        co_return failedText();
    }
    if (busy() || (deps_->inCall && deps_->inCall())) {
        if (phase == GcallPhase::incoming) quiet();
        co_return i18n::t("gcall.err.self_busy");
    }
    QPointer<GcallService> self(this);
    if (phase == GcallPhase::incoming) quiet();
    entering = true;
    // ended() raises this number too. Comparing it with g after a wait tells whether this attempt
    // is still the current one.
    const int g = ++generation;
    const GcallDeps deps = *deps_;
    rtc::StreamPtr micStream;
    try {
        auto step4 = deps.rtc->userMedia(false);
        micStream = co_await std::move(step4);
    } catch (...) {
        if (self) {
            entering = false;
            notify();
        }
        co_return i18n::t("gcall.err.media");
    }
    if (!self) co_return std::nullopt;
    // The microphone opens on a worker: a leave meanwhile wins.
    if (generation != g) {
        // mic does not hold this stream yet, so it has to be stopped here directly.
        micStream->stopAll();
        entering = false;
        notify();
        co_return std::nullopt;
    }
    endTimer_.cancel();
    resetFields();
    phase = GcallPhase::joining;
    enteredAs_ = me().value_or(QString());
    groupID = gid;
    media = kind;
    groupName = nameText;
    groupFace = face;
    // From here on the stream belongs to the call's state, where leave can find and stop it.
    mic = micStream;
    notify();
    // The name is only for display: if the lookup fails, entering goes on with an empty one.
    if (nameText.isEmpty() && deps.groupOf) {
        try {
            auto step5 = deps.groupOf(gid);
            const FaceName group = co_await std::move(step5);
            if (!self) co_return std::nullopt;
            if (generation == g) {
                groupName = group.name;
                groupFace = group.face;
            }
        } catch (...) {
        }
        if (!self) co_return std::nullopt;
        notify();
    }
    Json reply;
    std::exception_ptr refused;
    try {
        auto step6 = request(*deps.api);
        reply = co_await std::move(step6);
    } catch (...) {
        // A co_await is not allowed inside a catch block, so the exception is kept and the
        // teardown awaited after it.
        refused = std::current_exception();
    }
    if (refused) {
        if (!self) co_return std::nullopt;
        // If the generation has moved on, the phase belongs to whatever came later and must not be
        // set back to idle.
        if (generation == g) {
            co_await teardown();
            if (!self) co_return std::nullopt;
            phase = GcallPhase::idle;
            notify();
        }
        entering = false;
        co_return gcall_models::gcallErrText(refused, maxPeople, maxVideo);
    }
    if (!self) co_return std::nullopt;
    const auto v = GcallView::fromJson(jsafe::member(reply, "call"));
    if (!v || generation != g) {
        // The server has already put this user into the call, so it must be told to leave. The
        // lambda takes api and id as parameters because those are copied into the coroutine's
        // frame, while captures would vanish with the temporary lambda at the first suspension.
        if (v) im_async::spawn([](std::shared_ptr<GcallApi> api, QString id) -> QCoro::Task<> {
            try {
                auto step7 = api->op(id, QStringLiteral("leave"));
                co_await std::move(step7);
            } catch (...) {
            }
        }(deps.api, v->callID));
        if (generation == g) {
            co_await teardown();
            if (!self) co_return std::nullopt;
            phase = GcallPhase::idle;
            notify();
        } else {
            // The call was left meanwhile: what this enter opened goes too.
            micStream->stopAll();
        }
        entering = false;
        co_return failedText();
    }
    // From here the server's values count, not the kind that was asked for. With callID set,
    // notices about this call begin to match.
    callID = v->callID;
    media = v->media;
    view = v;
    if (v->max > 0) maxPeople = v->max;
    entering = false;
    elsewhereCall.reset();
    // The id is stored before media is up, so that a restart from this moment on can offer the
    // call again through restore.
    remember(callID);
    startPing();
    bool mediaFailed = false;
    try {
        makePC(jsafe::member(reply, "iceServers"), g);
        scheduleIce(jsafe::member(reply, "iceTTL"));
        std::vector<LocalTrack> items;
        const auto audio = mic ? mic->tracksOf(QStringLiteral("audio")) : std::vector<rtc::TrackPtr>{};
        if (!audio.empty()) items.push_back(LocalTrack{audio.front(), QStringLiteral("audio"), mic});
        auto step8 = push(std::move(items));
        co_await std::move(step8);
    } catch (...) {
        mediaFailed = true;
    }
    if (mediaFailed) {
        if (!self) co_return std::nullopt;
        entering = false;
        if (generation != g) co_return std::nullopt;
        // leave stops the local media, tells the server and puts the text into error, which is why
        // nothing is returned to the caller.
        auto step9 = leave(failedText());
        co_await std::move(step9);
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    if (generation != g) {
        entering = false;
        co_return std::nullopt;
    }
    // The phase must be active before the camera step below, as toggleCamera returns at once in
    // any other.
    phase = GcallPhase::active;
    speakerOn = true;
    deps.rtc->setSpeaker(true);
    // An update notice during the media setup may have stored a newer view than the reply's, so
    // the stored one is preferred.
    setView(view ? *view : *v);
    levelTimer_.cancel();
    levelTimer_ = Clock::I().periodic(kLevelMs, this, [this] { im_async::spawn(readLevels()); });
    groupChanged(groupID);
    notify();
    if (video()) {
        // A missing flag counts as allowed. When the camera is refused or fails, the call goes on
        // with sound and only error is set.
        if (!jsafe::flag(reply, "camAllowed", true)) {
            error = gcall_models::gcallCodeText(QStringLiteral("cam_full"), maxVideo);
            notify();
        } else {
            const auto said = co_await toggleCamera();
            if (!self) co_return std::nullopt;
            if (said) {
                error = *said;
                notify();
            }
        }
    }
    entering = false;
    co_return std::nullopt;
}

// The request runs inside enter, once the microphone is open, so a refused microphone leaves no
// new call behind on the server.
QCoro::Task<std::optional<QString>> GcallService::start(QString gid, QString kind, std::optional<QString> face,
                                                        QString nameText) {
    // Named first: GCC 12 frees a temporary argument of a co_await twice.
    Request request = [gid, kind](GcallApi& api) { return api.start(gid, kind); };
    auto entering = enter(gid, kind, nameText, face, std::move(request));
    auto step10 = std::move(entering);
    co_return co_await std::move(step10);
}

QCoro::Task<std::optional<QString>> GcallService::join(QString id, QString gid, QString kind,
                                                       std::optional<QString> face, QString nameText) {
    // The id is captured by value, since the request runs only after enter has waited for the
    // microphone.
    Request request = [id](GcallApi& api) { return api.join(id); };
    auto entering = enter(gid, kind, nameText, face, std::move(request));
    auto step11 = std::move(entering);
    co_return co_await std::move(step11);
}

QCoro::Task<std::optional<QString>> GcallService::accept() {
    if (phase != GcallPhase::incoming) co_return std::nullopt;
    // quiet() clears these fields, so they are copied before it is called. A rejoin offer is
    // accepted by the same way, with a join request.
    const QString id = callID, gid = groupID, kind = media, nameText = groupName;
    const auto face = groupFace;
    // The ring ends here and the screens hear it, whatever enter makes of the answer.
    quiet();
    Request request = [id](GcallApi& api) { return api.join(id); };
    auto entering = enter(gid, kind, nameText, face, std::move(request));
    auto step12 = std::move(entering);
    co_return co_await std::move(step12);
}

// Stops the ring here first and tells the server afterwards, so a slow or failed request does not
// keep it ringing. A rejoin offer is answered with "leave" because the server still counts the
// user in, and its remembered id is dropped.
QCoro::Task<> GcallService::decline() {
    if (phase != GcallPhase::incoming || callID.isEmpty()) co_return;
    const QString id = callID;
    // Read before quiet(), which resets it to false.
    const bool wasRejoin = rejoin;
    quiet();
    if (wasRejoin) remember(std::nullopt);
    if (!deps_ || !deps_->api) co_return;
    auto api = deps_->api;
    try {
        auto step13 = api->op(id, wasRejoin ? QStringLiteral("leave") : QStringLiteral("decline"));
        co_await std::move(step13);
    } catch (...) {
    }
}

QCoro::Task<> GcallService::leave(QString err) {
    if (!busy()) co_return;
    if (!err.isEmpty()) error = err;
    // Local media stops at once: the leave request may take long on a stalled link.
    for (const rtc::StreamPtr& s : {mic, cam, screen})
        if (s) s->stopAll();
    QPointer<GcallService> self(this);
    const QString id = callID;
    // While joining, the id is still empty before the server's reply. No request goes out then:
    // ended() raises the generation, and enter sends the leave itself when its reply arrives.
    if (!id.isEmpty() && deps_ && deps_->api) {
        auto api = deps_->api;
        try {
            auto step14 = api->op(id, QStringLiteral("leave"));
            co_await std::move(step14);
        } catch (...) {
        }
        if (!self) co_return;
    }
    ended();
}

// Closes the call locally. In idle or ended it does nothing, so a leave, a notice and a failed
// ping may each call it for the same call.
void GcallService::ended() {
    if (phase == GcallPhase::idle || phase == GcallPhase::ended) return;
    const QString gid = groupID;
    // An offer or ring was not entered from here, so ending it leaves the remembered id in place.
    if (phase != GcallPhase::incoming) remember(std::nullopt);
    // Raised before the teardown starts, so that coroutines resuming from now on see that their
    // call is over.
    ++generation;
    phase = GcallPhase::ended;
    notify();
    im_async::spawn(teardown());
    groupChanged(gid);
    endTimer_.cancel();
    // The fields stay filled until this timer fires, which lets the screens show which call has
    // ended.
    endTimer_ = Clock::I().singleShot(kEndMs, this, [this] {
        if (phase != GcallPhase::ended) return;
        resetFields();
        phase = GcallPhase::idle;
        notify();
    });
}

// The call now runs on another device: it is marked as elsewhere and closed here. No leave request
// is sent, since that would concern the call the user is still in.
void GcallService::otherDevice() {
    if (!busy()) return;
    elsewhereCall = callID;
    error = i18n::t("gcall.otherDevice");
    ended();
}

// Ends the call first and sends the leave request in the background, whereas leave waits for the
// request before it ends. The id is copied beforehand for that request.
void GcallService::quit(const QString& text) {
    const QString id = callID;
    error = text;
    ended();
    if (id.isEmpty() || !deps_ || !deps_->api) return;
    im_async::spawn([](std::shared_ptr<GcallApi> api, QString callId) -> QCoro::Task<> {
        try {
            auto step15 = api->op(callId, QStringLiteral("leave"));
            co_await std::move(step15);
        } catch (...) {
        }
    }(deps_->api, id));
}

void GcallService::setMinimized(bool on) {
    minimized = on;
    notify();
}

// ---- Ping and view ----

void GcallService::startPing() {
    pingTimer_.cancel();
    const QString id = callID;
    // The timer carries the id it was started for, so the answer to an old ping can be told from
    // one for the current call.
    pingTimer_ = Clock::I().periodic(kPingMs, this, [this, id] { im_async::spawn(pingOnce(id)); });
}

QCoro::Task<> GcallService::pingOnce(QString id) {
    if (!deps_ || !deps_->api) co_return;
    QPointer<GcallService> self(this);
    auto api = deps_->api;
    try {
        auto step16 = api->op(id, QStringLiteral("ping"));
        co_await std::move(step16);
    } catch (...) {
        const QString code = gcall_models::gcallErrCode(std::current_exception());
        // Only "ended" closes the call; gcallErrCode also gives it for a bare status 410. Other
        // failures are passed over and the next tick pings again.
        if (self && id == callID && code == QLatin1String("ended")) ended();
    }
}

// Takes over the server's view and drops what is kept for participants who are no longer in it. A
// view of another call, such as a late reply to report, is ignored.
void GcallService::setView(const GcallView& v) {
    if (v.callID != callID) return;
    view = v;
    if (v.max > 0) maxPeople = v.max;
    QSet<QString> uids;
    for (const GcallPeer& p : v.participants) uids.insert(p.uid);
    // The part of a key before the first slash is the uid: "u1/x" belongs to "u1", and a plain
    // "u1" works as well.
    const auto gone = [&uids](const QString& key) { return !uids.contains(key.section(QLatin1Char('/'), 0, 0)); };
    for (auto it = remoteStreams.begin(); it != remoteStreams.end();) it = gone(it.key()) ? remoteStreams.erase(it) : ++it;
    for (auto it = asked_.begin(); it != asked_.end();) it = gone(*it) ? asked_.erase(it) : ++it;
    // Their media ids too: a later pull would bring their streams back.
    for (auto it = midKey_.begin(); it != midKey_.end();) it = gone(it.value()) ? midKey_.erase(it) : ++it;
    for (auto it = trackKey_.begin(); it != trackKey_.end();) it = gone(it.value()) ? trackKey_.erase(it) : ++it;
    for (auto it = speaking.begin(); it != speaking.end();) it = uids.contains(*it) ? ++it : speaking.erase(it);
    QPointer<GcallService> self(this);
    for (const GcallPeer& p : v.participants) {
        if (names.contains(p.uid)) continue;
        // Each unknown name loads in the background with its own notify, so one slow lookup does
        // not hold back the others. The pointer and uid are parameters so that they live in the
        // coroutine's frame.
        im_async::spawn([](QPointer<GcallService> s, QString uid) -> QCoro::Task<> {
            if (!s) co_return;
            auto step17 = s->name(uid);
            co_await std::move(step17);
            if (s) s->notify();
        }(self, p.uid));
    }
    notify();
    // Comes last, so that it works on the entries left after the clean-up above.
    syncPulls();
}

// ---- Mute, camera, screen ----

QCoro::Task<> GcallService::report(GcallApi::StateFlags flags) {
    if (!deps_ || !deps_->api || callID.isEmpty()) co_return;
    QPointer<GcallService> self(this);
    auto api = deps_->api;
    try {
        auto step18 = api->state(callID, flags);
        const auto v = co_await std::move(step18);
        if (self && v) setView(*v);
    } catch (...) {
    }
}

QCoro::Task<> GcallService::toggleMute() {
    muted = !muted;
    // The tracks are switched off, not stopped, so unmuting needs no new capture and no new offer.
    if (mic)
        for (const rtc::TrackPtr& t : mic->tracksOf(QStringLiteral("audio"))) t->setEnabled(!muted);
    // A muted user must not go on being shown as speaking because of the last level reading.
    if (muted && me()) speaking.remove(*me());
    notify();
    auto step19 = report({.mic = !muted});
    co_await std::move(step19);
}

// Switching on asks the server first, then opens the camera, then publishes. A refusal such as
// "cam_full" thus comes before the camera is opened, and a failure to open or publish takes the
// flag back with cam = false. The result is the text to show, or none.
QCoro::Task<std::optional<QString>> GcallService::toggleCamera() {
    if (phase != GcallPhase::active || !deps_ || !deps_->api) co_return std::nullopt;
    QPointer<GcallService> self(this);
    if (camOn) {
        camOn = false;
        notify();
        // The sender is detached before its track is stopped, and the server hears of it last.
        if (pc_) pc_->detach(QStringLiteral("video"));
        if (cam) cam->stopAll();
        cam.reset();
        auto step20 = report({.cam = false});
        co_await std::move(step20);
        if (self) notify();
        co_return std::nullopt;
    }
    auto api = deps_->api;
    RelayEngine* engine = deps_->rtc;
    const QString id = callID;
    try {
        auto step21 = api->state(id, {.cam = true});
        const auto v = co_await std::move(step21);
        if (!self) co_return std::nullopt;
        if (v) setView(*v);
    } catch (...) {
        co_return gcall_models::gcallErrText(std::current_exception(), maxPeople, maxVideo);
    }
    rtc::StreamPtr stream;
    try {
        auto step22 = engine->userMedia(true);
        stream = co_await std::move(step22);
    } catch (...) {
    }
    // A refused camera arrives here as a null stream, because the report cannot be awaited in the
    // catch block.
    if (!stream) {
        if (self) {
            auto reporting = report({.cam = false});
            co_await std::move(reporting);
        }
        co_return i18n::t("gcall.err.media");
    }
    if (!self) co_return std::nullopt;
    // The call ended or changed while the camera was opening. cam does not hold this stream yet,
    // so it is stopped here.
    if (phase != GcallPhase::active || callID != id) {
        stream->stopAll();
        co_return std::nullopt;
    }
    cam = stream;
    camOn = true;
    notify();
    auto publishing = publishVideo(stream, QStringLiteral("video"));
    const bool published = co_await std::move(publishing);
    if (!published) {
        if (!self) co_return std::nullopt;
        camOn = false;
        stream->stopAll();
        // The camera may have been switched off and on again during the wait, and then cam holds a
        // newer stream that must stay.
        if (cam == stream) cam.reset();
        auto step24 = report({.cam = false});
        co_await std::move(step24);
        if (self) notify();
        co_return failedText();
    }
    co_return std::nullopt;
}

// Follows the order of toggleCamera: the server's consent, then the capture, then publishing.
// Switching off and a failed publish both go through stopScreen.
QCoro::Task<std::optional<QString>> GcallService::toggleScreen() {
    if (phase != GcallPhase::active || !deps_ || !deps_->api) co_return std::nullopt;
    if (screenOn) {
        co_await stopScreen();
        co_return std::nullopt;
    }
    QPointer<GcallService> self(this);
    auto api = deps_->api;
    RelayEngine* engine = deps_->rtc;
    const QString id = callID;
    try {
        auto step25 = api->state(id, {.screen = true});
        const auto v = co_await std::move(step25);
        if (!self) co_return std::nullopt;
        if (v) setView(*v);
    } catch (...) {
        co_return gcall_models::gcallErrText(std::current_exception(), maxPeople, maxVideo);
    }
    rtc::StreamPtr stream;
    try {
        stream = co_await engine->screenMedia();
    } catch (...) {
    }
    if (!stream) {
        if (self) {
            auto reporting = report({.screen = false});
            co_await std::move(reporting);
        }
        co_return i18n::t("gcall.err.screen");
    }
    if (!self) co_return std::nullopt;
    // The same check as for the camera: a capture that arrives after its call is over is stopped
    // and not stored.
    if (phase != GcallPhase::active || callID != id) {
        stream->stopAll();
        co_return std::nullopt;
    }
    screen = stream;
    screenOn = true;
    notify();
    auto publishing = publishVideo(stream, QStringLiteral("screen"));
    const bool published = co_await std::move(publishing);
    if (!published) {
        if (!self) co_return std::nullopt;
        co_await stopScreen();
        co_return failedText();
    }
    co_return std::nullopt;
}

// Turns a failed push into false, so callers can await their clean-up outside a catch block.
// Camera and screen both deliver a track of the type "video"; kind is what tells the relay which
// of the two it is.
QCoro::Task<bool> GcallService::publishVideo(rtc::StreamPtr stream, QString kind) {
    const auto tracks = stream->tracksOf(QStringLiteral("video"));
    if (tracks.empty()) co_return false;
    std::vector<LocalTrack> items;
    items.push_back(LocalTrack{tracks.front(), kind, stream});
    try {
        auto pushing = push(std::move(items));
        co_await std::move(pushing);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> GcallService::stopScreen() {
    // screenOn is cleared before the first wait, so a second call during the report returns here.
    if (!screenOn) co_return;
    QPointer<GcallService> self(this);
    screenOn = false;
    notify();
    if (pc_) pc_->detach(QStringLiteral("screen"));
    if (screen) screen->stopAll();
    screen.reset();
    auto step27 = report({.screen = false});
    co_await std::move(step27);
    if (self) notify();
}

// ---- Reconnect ----

void GcallService::setReconnecting(bool on) {
    // Without a change there is no notify, so the retry loop may set the flag at each round.
    if (reconnecting == on) return;
    reconnecting = on;
    notify();
}

// Rebuilds the media connection until it is up, the call is over or the time limit runs out.
// reconnectGen holds the generation being worked on, so a second call for the same one returns at
// once. A planned rebuild shows nothing to the user unless its first attempt fails.
QCoro::Task<> GcallService::reconnect(bool planned) {
    const int g = generation;
    if (reconnectGen == g || callID.isEmpty() || (phase != GcallPhase::joining && phase != GcallPhase::active))
        co_return;
    QPointer<GcallService> self(this);
    reconnectGen = g;
    graceTimer_.cancel();
    if (!planned) setReconnecting(true);
    giveUpTimer_.cancel();
    // The limit covers all attempts together. quit() raises the generation through ended(), which
    // also ends the loop below.
    giveUpTimer_ = Clock::I().singleShot(reconnectForMs(), this, [this, g] {
        if (generation == g && reconnectGen == g) quit(failedText());
    });
    qint64 delay = 1000;
    while (self && generation == g) {
        auto step28 = rebuild(g);
        const Rebuild answer = co_await std::move(step28);
        if (!self || generation != g || answer == Rebuild::stop) break;
        if (answer == Rebuild::rebuilt) {
            // A rebuilt connection counts only once it is really up; otherwise the loop waits and
            // tries again.
            const bool up = co_await waitUp();
            if (!self) co_return;
            if (up && generation == g) {
                giveUpTimer_.cancel();
                reconnectGen = -1;
                setReconnecting(false);
                // Leaves the loop with the limit cancelled and the mark cleared, so a later loss
                // in the same call can start a new run.
                break;
            }
        }
        if (generation != g) break;
        // From the first failed attempt on, a planned rebuild is shown as reconnecting too.
        setReconnecting(true);
        co_await Clock::I().delay(delay);
        // The pauses are 1, 2 and 4 seconds, and then stay at 4.
        delay = std::min<qint64>(delay * 2, 4000);
    }
    // Clears the mark of a run whose call is over, but only if it is still its own: a newer call
    // may have set reconnectGen for its own run.
    if (self && reconnectGen == g && generation != g) reconnectGen = -1;
}

}  // namespace fenk::gcalls

#include "moc_gcall_service.cpp"
