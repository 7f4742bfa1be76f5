#pragma once
// Live-location sharing under "/biz" (see live_share_book.h for the rules):
//   GET  /biz/live-shares                       -> {"shares": [my open shares]}
//   POST /biz/live-shares      {"peer", "minutes" (0 = until stopped)} -> the share
//   GET  /biz/live-shares/{id}                  -> {"share", "peer": the peer's last point}
//   POST /biz/live-shares/{id}/{op}  accept|decline|cancel|pause|resume|stop
//   PUT  /biz/live-point       {"lat", "lng", "acc", "battery"?}
// Shares are between friends only.
namespace fenk::backend {

class LocalServer;

void installLiveShareRoutes(LocalServer& server);

}  // namespace fenk::backend
