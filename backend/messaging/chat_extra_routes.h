#pragma once
// "/biz" operations around an open chat: searching one conversation's
// messages, a user's direct-message rule, reports to the operators and the
// burn-after-reading timer of a one-to-one chat.
//   GET  /biz/msgs/search?conv=&q=&kind=&before=&limit=  -> {"messages": [row], "next"}
//        members only; newest first, seq < before (0: from the newest); next
//        is the cursor of the following page, 0 when there is none; kind
//        "media", "file", "link" or "voice" finds those messages (q may be empty)
//   GET  /biz/users/dm-rule?id=  -> {"friendsOnly", "hidden"}
//   POST /biz/reports {"type", "targetID", "reason", ...}  -> {}
//   GET  /biz/burn/{peer}  -> {"seconds"};  PUT /biz/burn/{peer} {"seconds"} -> {"seconds"}
namespace fenk::backend {

class LocalServer;

namespace chat_extra_routes {

constexpr int kMaxSearchLimit = 60;
constexpr int kMaxQueryLength = 200;
constexpr int kMaxBurnSeconds = 7 * 24 * 3600;
constexpr int kMaxReportValue = 2000;  // characters of one text value of a report

void install(LocalServer& server);

}  // namespace chat_extra_routes
}  // namespace fenk::backend
