// The media side of CallService: local capture, the one peer connection,
// offers, answers and ICE over the signal messages, recovery of a lost media
// path, and the in-call controls. The caller makes the offers; a callee that
// loses the path asks the caller for a fresh one.
#include "calls/call_service.h"

#include "calls/rtc/audio_routes.h"

#include "api/biz_api.h"
#include "calls/call_api.h"
#include "api/reply_reader.h"
#include "im/session/im_async.h"
#include "services/i18n.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

namespace fenk::calls {
namespace {

// The limit counts UTF-8 bytes and is checked before parsing. Bad JSON doesn't throw here: it
// gives a discarded value, which is no object, so it ends in nullopt like a list or a number does.
std::optional<Json> decodeSignal(const QString& data) {
    const QByteArray bytes = data.toUtf8();
    if (bytes.size() > CallService::kMaxSignalBytes) return std::nullopt;
    Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return j;
}

}  // namespace

// Gives nullopt when media can be used, else the text to show. The order matters: warming is
// awaited before the engine is first made, and the problem is read after that.
QCoro::Task<std::optional<QString>> CallService::mediaMissing() {
    if (engine_) co_return std::nullopt;
    co_await rtc::warmEngine();
    (void)rtc::engine();  // makes the real engine on first use (its library is in by now)
    const QString why = rtc::engineProblem();
    if (why.isEmpty()) co_return std::nullopt;
    co_return i18n::t("call.err.noMedia", {{"why", why}});
}

QCoro::Task<rtc::StreamPtr> CallService::media(bool video) {
    auto opening = engine().openMedia(video);
    co_return co_await std::move(opening);
}

// Makes at most one connection per call and needs config_, the server's reply to the dial or the
// accept. The callbacks hold a QPointer, so one that fires after the service is gone does nothing.
void CallService::makePC() {
    if (pc_ || !config_) return;
    rtc::PeerConfig config;
    const Json& servers = api::list(*config_, "iceServers");
    config.iceServers = servers;
    // Direct paths need an explicit "all"; a missing or unknown policy means relay only.
    config.relayOnly = api::str(*config_, "policy") != QLatin1String("all");
    try {
        pc_ = engine().createPeer(config);
    } catch (const std::exception& e) {
        // No connection can be made here (webrtcbin missing): the call ends and says why.
        error = i18n::t("call.err.noMedia", {{"why", QString::fromUtf8(e.what())}});
        im_async::spawn(hangup());
        return;
    }
    if (!pc_) return;
    // The tracks go in before an offer or answer is made, because the session description lists
    // what has been added by then.
    if (local_)
        for (const rtc::TrackPtr& t : local_->tracks()) pc_->addTrack(t, local_);
    QPointer<CallService> self(this);
    pc_->onIceCandidate = [self](const rtc::IceCandidate& c) {
        // An empty candidate only marks the end of gathering, so it isn't sent.
        if (!self || c.candidate.isEmpty()) return;
        self->send(QStringLiteral("ice"), Json{{"candidate", sstr(c.candidate)},
                                               {"sdpMid", sstr(c.sdpMid)},
                                               {"sdpMLineIndex", c.sdpMLineIndex}});
    };
    pc_->onTrack = [self](const rtc::StreamPtr& stream) {
        if (!self) return;
        if (stream) self->remote_ = stream;
        self->notify();
    };
    pc_->onConnectionState = [self](rtc::ConnectionState s) {
        if (self) self->onConnectionState(self->state_.callID, s);
    };
    // The first connection gets twice the usual time: with lostAfter() at 30 that is 60,000 ms.
    // Only a connected state stops this timer early; the end of the call cancels it too.
    startLostTimer(2LL * lostAfter() * 1000);
}

// Keeps the phase and the lost timer in step with the link. The reducer ignores ReconnectingA
// before the call is active, but the timer and the restart below work in the connecting phase as
// well.
void CallService::onConnectionState(const QString& callID, rtc::ConnectionState s) {
    using rtc::ConnectionState;
    if (s == ConnectionState::connected) {
        lostTimer_.cancel();
        do_(ConnectedA{callID, Clock::I().nowMs()});
    } else if (s == ConnectionState::disconnected || s == ConnectionState::failed) {
        do_(ReconnectingA{callID});
        // A disconnected link may heal by itself, so it only runs against the timer; a failed one
        // needs a new offer.
        if (s == ConnectionState::failed) {
            if (state_.outgoing) im_async::spawn(offer(true));
            // Only the caller offers: the callee names the offer whose path
            // failed, so a restart the caller already began is not made twice.
            else if (offersHeard_ > 0)
                send(QStringLiteral("control"), Json{{"op", "restart"}, {"offer", offersHeard_}});
        }
        // A running timer is left alone, so a link that flips between disconnected and failed
        // can't keep pushing the deadline back.
        if (!lostTimer_.isActive())
            startLostTimer((state_.phase == CallPhase::active ? 1LL : 2LL) * lostAfter() * 1000);
    }
}

void CallService::startLostTimer(qint64 ms) {
    lostTimer_.cancel();
    lostTimer_ = Clock::I().singleShot(ms, this, [this] { giveUp(); });
}

void CallService::giveUp() {
    lostTimer_ = TimerHandle();
    // A call that is active and not reconnecting has recovered, so it goes on. The error is set
    // before the hangup and stays on the ended call, since only resetLocal clears it.
    if (state_.phase != CallPhase::active || state_.reconnecting) {
        error = i18n::t("call.err.failed");
        im_async::spawn(hangup());
    }
}

// Runs for the first offer and for restarts. After each wait both the service and the connection
// are checked again: teardown may have dropped pc_, or a later call may have made another. A
// failure is swallowed, and the lost timer then ends a call that gets no link.
QCoro::Task<> CallService::offer(bool restart) {
    if (!pc_) co_return;
    QPointer<CallService> self(this);
    rtc::PeerConnection* pc = pc_.get();
    // Count and time are set before the first wait, so a restart request that arrives while this
    // offer is being made already meets the kRestartGapMs check in onSignal.
    ++offersMade_;
    offeredAt_ = Clock::I().nowMs();
    try {
        auto making = pc->createOffer(restart);
        rtc::SessionDescription d = co_await std::move(making);
        if (!self || pc_.get() != pc) co_return;
        auto setting = pc->setLocalDescription(d);
        co_await std::move(setting);
        if (!self || pc_.get() != pc) co_return;
        send(QStringLiteral("offer"), Json{{"sdp", sstr(d.sdp)}, {"type", sstr(d.type)}});
    } catch (...) {
    }
}

// Queues one signal with the call ID of this moment, so it still goes to the right call if the
// state moves on before it is posted. The payload travels as JSON text inside the body, and one
// above kMaxSignalBytes is dropped without notice.
void CallService::send(const QString& type, const Json& data) {
    if (!deps_ || !deps_->biz) return;
    const std::string text = data.dump();
    if (qsizetype(text.size()) > kMaxSignalBytes) return;
    outbox_.push_back(Outgoing{deps_->biz, state_.callID, Json{{"type", sstr(type)}, {"data", text}}});
    // One drain loop runs at a time, which keeps the signals in the order they were queued.
    if (!sending_) im_async::spawn(drainOutbox());
}

QCoro::Task<> CallService::drainOutbox() {
    QPointer<CallService> self(this);
    sending_ = true;
    while (self && !outbox_.empty()) {
        // Taken off the queue before the wait, because send may push to the deque meanwhile. A
        // post that fails is not tried again; the loop goes on with the next.
        Outgoing next = std::move(outbox_.front());
        outbox_.pop_front();
        try {
            auto posting = call_api::callOp(*next.biz, next.callID, QStringLiteral("signal"), std::move(next.body));
            co_await std::move(posting);
        } catch (...) {
        }
    }
    if (self) sending_ = false;
}

// Handles one signal of the current call; others are dropped. Control messages work without a
// connection, while offers, answers and candidates need pc_ and are queued until accept replays
// them. The event is taken by value because the coroutine uses it after its waits.
QCoro::Task<> CallService::onSignal(CallEvent e) {
    if (e.callID != state_.callID) co_return;
    QPointer<CallService> self(this);
    if (e.type == QLatin1String("control")) {
        const auto c = decodeSignal(e.data);
        if (!c) co_return;
        const QString op = api::str(*c, "op");
        const bool on = api::flag(*c, "on");
        if (op == QLatin1String("mute")) peerMuted = on;
        else if (op == QLatin1String("cam")) peerCamOff = on;
        else if (op == QLatin1String("voice")) {
            // Same steps as toVoice but without sending "voice" back, or the two sides would
            // answer each other forever.
            dropVideo();
            do_(ToVoiceA{e.callID});
        } else if (op == QLatin1String("restart")) {
            // The callee's path failed: restart once per offer it saw (an
            // older one was restarted already; a later count means one got
            // lost on the way), and not at once again (a fresh link needs
            // seconds of silence to fail).
            const qint64 now = Clock::I().nowMs();
            // With offersMade_ at 2, a request naming offer 1 is ignored and one naming 2 or 3
            // leads to a third offer, if the last one is at least kRestartGapMs old.
            if (state_.outgoing && pc_ && api::integer(*c, "offer") >= offersMade_ && now - offeredAt_ >= kRestartGapMs)
                im_async::spawn(offer(true));
            co_return;
        }
        notify();
        co_return;
    }
    if (!pc_) {
        // The callee's own answer is still on its way; these wait for it (bounded).
        if (int(pendingSignals_.size()) >= kMaxPendingSignals) pendingSignals_.pop_front();
        pendingSignals_.push_back(std::move(e));
        co_return;
    }
    const auto d = decodeSignal(e.data);
    if (!d) co_return;
    rtc::PeerConnection* pc = pc_.get();
    try {
        if (e.type == QLatin1String("offer") || e.type == QLatin1String("answer")) {
            auto setting = pc->setRemoteDescription({api::str(*d, "sdp"), api::str(*d, "type")});
            co_await std::move(setting);
            if (!self || pc_.get() != pc) co_return;
            // Set before the flush, so a candidate that arrives during it goes straight to the
            // connection and not into a queue that was already emptied.
            remoteSet_ = true;
            // This count is what the callee names when it asks for a restart.
            if (e.type == QLatin1String("offer")) ++offersHeard_;
            auto flushing = flushIce();
            co_await std::move(flushing);
            // An answer is finished here; an offer still needs our answer, made only after the
            // remote description is set.
            if (!self || pc_.get() != pc || e.type != QLatin1String("offer")) co_return;
            auto answering = pc->createAnswer();
            rtc::SessionDescription answer = co_await std::move(answering);
            if (!self || pc_.get() != pc) co_return;
            auto local = pc->setLocalDescription(answer);
            co_await std::move(local);
            if (!self || pc_.get() != pc) co_return;
            send(QStringLiteral("answer"), Json{{"sdp", sstr(answer.sdp)}, {"type", sstr(answer.type)}});
        } else if (e.type == QLatin1String("ice")) {
            // The index is clamped before it is narrowed to int: -5 becomes 0 and 5000 becomes
            // 1024.
            rtc::IceCandidate c{api::str(*d, "candidate"), api::str(*d, "sdpMid"),
                                int(std::clamp<qint64>(api::integer(*d, "sdpMLineIndex"), 0, 1024))};
            // A connection takes candidates only once it has a remote description, so early ones
            // wait, and a full queue loses its oldest.
            if (remoteSet_) {
                auto adding = pc->addIceCandidate(c);
                co_await std::move(adding);
            } else {
                if (int(pendingIce_.size()) >= kMaxPendingIce) pendingIce_.pop_front();
                pendingIce_.push_back(std::move(c));
            }
        }
    } catch (...) {
    }
}

// Swaps the queue out first, so candidates that arrive during the waits can't disturb the loop.
// Each one has its own try: a refused candidate doesn't hold back the rest.
QCoro::Task<> CallService::flushIce() {
    std::deque<rtc::IceCandidate> queued;
    queued.swap(pendingIce_);
    QPointer<CallService> self(this);
    rtc::PeerConnection* pc = pc_.get();
    for (rtc::IceCandidate& c : queued) {
        if (!self || !pc || pc_.get() != pc) co_return;
        try {
            auto adding = pc->addIceCandidate(std::move(c));
            co_await std::move(adding);
        } catch (...) {
        }
    }
}

// The tracks are disabled, not stopped, so unmuting needs no new capture. The peer is told so that
// it can show the state.
void CallService::toggleMute() {
    muted = !muted;
    if (local_)
        for (const rtc::TrackPtr& t : local_->tracksOf(QStringLiteral("audio"))) t->setEnabled(!muted);
    control(QStringLiteral("mute"), muted);
    notify();
}

void CallService::toggleCamera() {
    camOff = !camOff;
    if (local_)
        for (const rtc::TrackPtr& t : local_->tracksOf(QStringLiteral("video"))) t->setEnabled(!camOff);
    control(QStringLiteral("cam"), camOff);
    notify();
}

void CallService::toggleSpeaker() {
    // One output (or none) has nothing to switch to: said, never a switch that does nothing.
    if (auto* routes = dynamic_cast<rtc::AudioRoutes*>(&engine()); routes && routes->audioOutputs() < 2) {
        error = i18n::t("call.err.noSpeaker");
        notify();
        return;
    }
    speakerOn = !speakerOn;
    try {
        engine().setSpeaker(speakerOn);
    } catch (...) {
    }
    notify();
}

// A refusal and an exception give the same message. A call without local video returns early with
// no message.
void CallService::flipCamera() {
    if (!local_) return;
    const auto video = local_->tracksOf(QStringLiteral("video"));
    if (video.empty()) return;
    bool switched = false;
    try {
        switched = video.front()->switchCamera();
    } catch (...) {
    }
    if (!switched) {
        error = i18n::t("call.err.noFlip");
        notify();
    }
}

// Local video goes first, then the state, then the peer is told and does the same in onSignal.
void CallService::toVoice() {
    dropVideo();
    do_(ToVoiceA{state_.callID});
    control(QStringLiteral("voice"), true);
}

// Leaves audio running. A failure in the connection is swallowed so that the local video tracks
// are still stopped and removed.
void CallService::dropVideo() {
    if (pc_) {
        try {
            pc_->dropVideoSenders();
        } catch (...) {
        }
    }
    if (!local_) return;
    for (const rtc::TrackPtr& t : local_->tracksOf(QStringLiteral("video"))) {
        t->stop();
        local_->removeTrack(t);
    }
}

void CallService::control(const QString& op, bool on) {
    send(QStringLiteral("control"), Json{{"op", sstr(op)}, {"on", on}});
}

}  // namespace fenk::calls
