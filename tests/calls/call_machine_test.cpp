// The call state machine: every action in every phase, as one table.
#include "calls/call_machine.h"

#include <gtest/gtest.h>

using namespace fenk::calls;
using namespace fenk::calls::call_machine;

namespace {

// Feeds hand-built call states and actions to reduceCall and checks the state that comes back.
// inPhase builds a filled-in state for a phase; the table test applies one action to each start
// state and compares either the new phase or the whole state. The second test chains reductions,
// so times, flags and reasons can be followed across several steps. Actions meant for the prepared
// call carry this id, and rows with "other" show that a foreign id changes nothing.
const QString kID = QStringLiteral("c1");

// The id, peer and kind are filled in for idle as well, so inPhase(idle) is not initialState().
// Each phase but incoming is marked outgoing, so connecting and active are seen from the caller's
// side.
CallState inPhase(CallPhase p) {
    CallState s;
    s.phase = p;
    s.callID = kID;
    s.peer = QStringLiteral("u2");
    s.kind = QStringLiteral("video");
    s.outgoing = p != CallPhase::incoming;
    // A non-zero time lets the whole-state comparison notice an ignored action that wipes it.
    if (p == CallPhase::active) s.connectedAt = 1000;
    // Differs from the "later" of the ended row, so an overwritten reason would show there.
    if (p == CallPhase::ended) s.reason = QStringLiteral("done");
    return s;
}

struct Row {
    CallPhase from;
    CallAction action;
    // What the result must hold; unchanged when none.
    std::optional<CallPhase> phase;
    // Names the row in a failure, through SCOPED_TRACE.
    const char* note;
};

}  // namespace

TEST(CallMachine, TransitionTable) {
    using P = CallPhase;
    const ConnectedA connected{kID, 5000};
    const std::vector<Row> rows = {
        {P::idle, DialA{"n", "u3", "voice"}, P::outgoing, "dial from idle"},
        {P::idle, RingA{"n", "u3", "voice"}, P::incoming, "ring from idle"},
        {P::ended, DialA{"n", "u3", "voice"}, P::outgoing, "a new call replaces the end screen"},
        {P::ended, RingA{"n", "u3", "voice"}, P::incoming, "a new ring replaces the end screen"},
        {P::outgoing, DialA{"n", "u3", "voice"}, std::nullopt, "never over a running call"},
        {P::incoming, RingA{"n", "u3", "voice"}, std::nullopt, "a ring leaves a ringing call"},
        {P::connecting, RingA{"n", "u3", "voice"}, std::nullopt, "a ring leaves a connecting call"},
        {P::active, RingA{"n", "u3", "voice"}, std::nullopt, "a ring leaves an active call"},
        {P::outgoing, RingA{"n", "u3", "voice"}, std::nullopt, "a ring leaves my outgoing call"},
        {P::incoming, AcceptA{kID}, P::connecting, "I answer"},
        {P::outgoing, AcceptA{kID}, std::nullopt, "accept only rings"},
        {P::outgoing, AcceptedA{kID}, P::connecting, "the callee answered"},
        {P::incoming, AcceptedA{kID}, std::nullopt, "accepted only for the caller"},
        {P::connecting, connected, P::active, "media connected"},
        {P::outgoing, connected, std::nullopt, "connected before answer means nothing"},
        {P::connecting, ReconnectingA{kID}, std::nullopt, "reconnecting only when active"},
        {P::incoming, TakenA{kID}, P::ended, "answered elsewhere"},
        {P::connecting, TakenA{kID}, std::nullopt, "taken after I answered"},
        {P::active, EndedA{kID, "done"}, P::ended, "hung up"},
        {P::outgoing, EndedA{kID, "busy"}, P::ended, "ended while ringing"},
        {P::ended, EndedA{kID, "later"}, std::nullopt, "the first reason stays"},
        {P::active, EndedA{"other", "done"}, std::nullopt, "a late notice of another call"},
        {P::incoming, AcceptA{"other"}, std::nullopt, "accept of another call"},
        {P::idle, EndedA{"", "done"}, std::nullopt, "nothing to end"},
        {P::ended, ToVoiceA{kID}, std::nullopt, "nothing moves an ended call"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Idle rows need the truly blank state, because inPhase would leave a call id in it.
        const CallState before = r.from == P::idle ? initialState() : inPhase(r.from);
        const CallState after = reduceCall(before, r.action);
        if (!r.phase) {
            // Comparing the whole state also catches an action that keeps the phase but alters a
            // field.
            EXPECT_EQ(after, before);
        } else {
            // Only the phase is checked here; FieldsOfTheChanges covers what else a transition
            // writes.
            EXPECT_EQ(after.phase, *r.phase);
        }
    }
}

TEST(CallMachine, FieldsOfTheChanges) {
    // Starting from ended, which holds the reason "done", proves that a new call does not inherit
    // it.
    const CallState dial = reduceCall(inPhase(CallPhase::ended), DialA{"n", "u3", "video"});
    EXPECT_EQ(dial.callID, "n");
    EXPECT_EQ(dial.peer, "u3");
    EXPECT_TRUE(dial.outgoing);
    EXPECT_TRUE(dial.reason.isEmpty());
    EXPECT_EQ(dial.connectedAt, 0);
    EXPECT_FALSE(reduceCall(initialState(), RingA{"n", "u3", "voice"}).outgoing);

    // TakenA carries only the id, so the reducer itself must supply the reason.
    const CallState taken = reduceCall(inPhase(CallPhase::incoming), TakenA{kID});
    EXPECT_EQ(taken.reason, "taken");

    // A reconnection keeps the first connection's time: the call timer runs on.
    CallState active = reduceCall(inPhase(CallPhase::connecting), ConnectedA{kID, 5000});
    EXPECT_EQ(active.connectedAt, 5000);
    active = reduceCall(active, ReconnectingA{kID});
    EXPECT_TRUE(active.reconnecting);
    active = reduceCall(active, ConnectedA{kID, 9000});
    EXPECT_FALSE(active.reconnecting);
    EXPECT_EQ(active.connectedAt, 5000);
    // The flag was cleared by the second connection, so it is raised again first; otherwise this
    // would not show that ending clears it.
    const CallState ended = reduceCall(reduceCall(active, ReconnectingA{kID}), EndedA{kID, "done"});
    EXPECT_FALSE(ended.reconnecting);

    // Video only ever drops to voice; a voice call stays equal.
    EXPECT_EQ(reduceCall(inPhase(CallPhase::active), ToVoiceA{kID}).kind, "voice");
    CallState voice = inPhase(CallPhase::active);
    voice.kind = QStringLiteral("voice");
    EXPECT_EQ(reduceCall(voice, ToVoiceA{kID}), voice);

    // Each start state carries an id, a peer and a kind, so equality with initialState() proves
    // that a reset clears them, even in idle.
    for (CallPhase p : {CallPhase::idle, CallPhase::outgoing, CallPhase::incoming, CallPhase::connecting,
                        CallPhase::active, CallPhase::ended})
        EXPECT_EQ(reduceCall(inPhase(p), ResetA{}), initialState()) << phaseText(p).toStdString();
    EXPECT_EQ(phaseText(CallPhase::connecting), "CallPhase.connecting");
}
