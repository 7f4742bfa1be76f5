#pragma once
// One-to-one call signalling under "/biz/calls" (rules in call_book.h):
//   POST /biz/calls {"to", "kind"} [X-Fenk-Device]  -> {"callID", "iceServers", "policy"}
//   POST /biz/calls/{id}/accept {} X-Fenk-Device     -> {"iceServers", "policy"}
//   POST /biz/calls/{id}/cancel|decline|hangup|ping {}
//   POST /biz/calls/{id}/signal {"type", "data": JSON text <= 64 KiB}
//   GET  /biz/calls/active                           -> {"call": {...} or null}
// Refusals carry {"error", "code"} (and "reason" for an ended call, 410).
// What happens reaches the users as the business notice
// {"key": "fenk.call", "data": {"kind", "callID", ...}}; every end writes
// the call record {"type": "fenk.call", "result", "kind", "secs"} into the
// chat of the two users.
namespace fenk::backend {

class LocalServer;
class CallBook;

void installCallRoutes(LocalServer& server);
// The server's book (tests drive its clock and sweep).
CallBook& callBookOf(LocalServer& server);

}  // namespace fenk::backend
