#pragma once
// Pinned messages of a conversation under "/biz/msgs": pins for everyone and
// pins for the caller alone. Only members are answered; pinning or unpinning
// for everyone needs the right (anyone in a one-to-one chat, the owner and
// admins in a group). Kept in the program's data under "pins".
//   POST /biz/msgs/pins/query {"conversationID", "version"}
//        -> {"same", "version", "pins": [{"clientMsgID", "seq", "at", "forAll"}],
//            "canPin", "canPinAll"}
//   POST /biz/msgs/pin   {"conversationID", "clientMsgID", "seq", "forAll"} -> {}
//        400 {"error", "max"} when the scope already holds kMaxPins
//   POST /biz/msgs/unpin {"conversationID", "clientMsgID" | "all": true, "scope": "self"|"all"} -> {}
namespace fenk::backend {

class LocalServer;

namespace pin_routes {

constexpr int kMaxPins = 10;  // per scope: for everyone, and for each member

void install(LocalServer& server);

}  // namespace pin_routes
}  // namespace fenk::backend
