#pragma once
// Every change of the call state: the actions and the pure reducer over them.
#include "calls/call_state.h"

#include <variant>

namespace fenk::calls {

struct DialA { QString callID{}; QString peer{}; QString kind{}; };
struct RingA { QString callID{}; QString peer{}; QString kind{}; };
struct AcceptA { QString callID{}; };
struct AcceptedA { QString callID{}; };
struct ConnectedA { QString callID{}; qint64 at = 0; };
struct ReconnectingA { QString callID{}; };
struct ToVoiceA { QString callID{}; };
struct EndedA { QString callID{}; QString reason{}; };
struct TakenA { QString callID{}; };
struct ResetA { QString callID{}; };

using CallAction = std::variant<DialA, RingA, AcceptA, AcceptedA, ConnectedA, ReconnectingA,
                                ToVoiceA, EndedA, TakenA, ResetA>;

QString callIDOf(const CallAction& action);

namespace call_machine {

const CallState& initialState();
// Pure: the next state, or the state unchanged.
CallState reduceCall(const CallState& state, const CallAction& action);

}  // namespace call_machine
}  // namespace fenk::calls
