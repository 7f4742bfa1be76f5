#pragma once
// Group-call signalling under "/biz/gcalls" (rules in gcall_book.h):
//   POST /biz/gcalls {"groupID", "media"}        -> enter reply
//   GET  /biz/gcalls/mine                         -> {"call", "device"}
//   GET  /biz/gcalls/group/{gid}                  -> {"call", "adminOnly", "canStart", "maxPeople", "maxVideo"}
//   PUT  /biz/gcalls/group/{gid}/setting {"adminOnly"}  owner and admins
//   POST /biz/gcalls/{id}/join {"rejoin"?}        -> enter reply
//   POST /biz/gcalls/{id}/leave|decline|ping {}
//   POST /biz/gcalls/{id}/state {"mic"?, "cam"?, "screen"?, "live"?} -> {"call"}
//   POST /biz/gcalls/{id}/ice {}                  -> {"iceServers", "iceTTL"}
//   POST /biz/gcalls/{id}/push|pull|renegotiate   the media relay's
// The enter reply is {"call", "iceServers", "iceTTL", "camAllowed"}.
// Refusals carry {"error", "code"} (with "max" / "maxVideo" for the limits).
// Every request may name its device ("X-Fenk-Device"); a header naming
// another device than the token's is refused. Notices reach members as
// {"key": "fenk.gcall", "data": {"kind", "callID", "groupID", "for", ...}}.
namespace fenk::backend {

class LocalServer;
class GcallBook;

void installGcallRoutes(LocalServer& server);
GcallBook& gcallBookOf(LocalServer& server);

}  // namespace fenk::backend
