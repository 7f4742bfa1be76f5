/*
 * Works out the next call state from the present one and one action, with no side effects; timers,
 * media and requests are left to the caller. A dial or ring builds a new state, and only over an
 * idle or ended call. Reset works from every phase. The other actions must carry the current call
 * ID, and one that doesn't fit the phase gives the state back unchanged, so late or repeated
 * events do no harm to it.
 */
#include "calls/call_machine.h"

namespace fenk::calls {

// The enum value is the index, so the names must keep the order of CallPhase, and a new phase
// needs its entry here.
QString phaseText(CallPhase phase) {
    static const char* names[] = {"idle", "outgoing", "incoming", "connecting", "active", "ended"};
    return QStringLiteral("CallPhase.") + QLatin1String(names[int(phase)]);
}

// An unset change keeps the old value. The call ID, peer and direction can't be changed here, so
// they last as long as the call.
CallState CallState::copy(const Changes& c) const {
    CallState s = *this;
    if (c.phase) s.phase = *c.phase;
    if (c.kind) s.kind = *c.kind;
    if (c.reason) s.reason = *c.reason;
    if (c.reconnecting) s.reconnecting = *c.reconnecting;
    if (c.connectedAt) s.connectedAt = *c.connectedAt;
    return s;
}

// Compiles only while every action has a callID, so ResetA needs one too, though reduceCall never
// reads it.
QString callIDOf(const CallAction& action) {
    return std::visit([](const auto& a) { return a.callID; }, action);
}

namespace call_machine {
namespace {

// Starts from defaults, so the reason, connectedAt and reconnecting flag of the last call don't
// leak into the new one.
CallState fresh(CallPhase phase, const QString& callID, const QString& peer, const QString& kind,
                bool outgoing) {
    CallState s;
    s.phase = phase;
    s.callID = callID;
    s.peer = peer;
    s.kind = kind;
    s.outgoing = outgoing;
    return s;
}

}  // namespace

const CallState& initialState() {
    static const CallState s;
    return s;
}

CallState reduceCall(const CallState& state, const CallAction& action) {
    using P = CallPhase;
    if (std::holds_alternative<ResetA>(action)) return initialState();
    if (const auto* d = std::get_if<DialA>(&action))
        return state.idleOrEnded() ? fresh(P::outgoing, d->callID, d->peer, d->kind, true) : state;
    if (const auto* r = std::get_if<RingA>(&action))
        return state.idleOrEnded() ? fresh(P::incoming, r->callID, r->peer, r->kind, false) : state;
    // Everything else belongs to the current call, and nothing moves an ended one.
    if (state.callID.isEmpty() || callIDOf(action) != state.callID || state.phase == P::ended) return state;
    if (const auto* e = std::get_if<EndedA>(&action))
        return state.copy({.phase = P::ended, .reason = e->reason, .reconnecting = false});
    // Only a ringing call can be taken elsewhere; once accepted here, the phase is connecting and
    // this is ignored.
    if (std::holds_alternative<TakenA>(action))
        return state.phase == P::incoming ? state.copy({.phase = P::ended, .reason = QStringLiteral("taken")}) : state;
    if (std::holds_alternative<ToVoiceA>(action)) return state.copy({.kind = QStringLiteral("voice")});
    if (std::holds_alternative<ReconnectingA>(action))
        return state.phase == P::active ? state.copy({.reconnecting = true}) : state;
    if (const auto* c = std::get_if<ConnectedA>(&action)) {
        // Only the first connection sets connectedAt. Connected at 1000, lost, and connected again
        // at 9000, the call still counts from 1000.
        if (state.phase == P::connecting)
            return state.copy({.phase = P::active, .reconnecting = false, .connectedAt = c->at});
        if (state.phase == P::active) return state.copy({.reconnecting = false});
        return state;
    }
    if (std::holds_alternative<AcceptedA>(action))
        return state.phase == P::outgoing ? state.copy({.phase = P::connecting}) : state;
    if (std::holds_alternative<AcceptA>(action))
        return state.phase == P::incoming ? state.copy({.phase = P::connecting}) : state;
    return state;
}

}  // namespace call_machine
}  // namespace fenk::calls
