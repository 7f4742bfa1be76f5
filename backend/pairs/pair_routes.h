#pragma once
// Pairs (couple, family, friend relations between two users) under "/biz":
//   GET    /biz/pairs                         -> {"pairs", "incoming", "outgoing"}
//   POST   /biz/pairs/invite   {"to", "kind", "since"?, "public"}
//   POST   /biz/pairs/cancel   {"to"}        (my open invitation)
//   POST   /biz/pairs/accept   {"from", "public"} / decline {"from"}
//   POST   /biz/pairs/{peer}/propose {"kind"?, "since"?} | agree | reject
//   DELETE /biz/pairs/{peer}                  (ends the pair; it moves to history)
//   PUT    /biz/pairs/{peer}/public {"public"}
//   GET    /biz/pairs/public/{user}           -> {"pairs"} both sides made public
//   GET    /biz/pairs/history?tz=             -> {"active", "ended"}
//   GET    /biz/pairs/timeline/{peer}?tz=     -> the pair record
//   POST   /biz/pairs/history/hide {"id", "hidden"} / delete {"id"}
// Invitations go to existing users other than oneself; only the two people of
// a pair change it, and a user keeps one couple at a time.
namespace fenk::backend {

class LocalServer;

void installPairRoutes(LocalServer& server);

}  // namespace fenk::backend
