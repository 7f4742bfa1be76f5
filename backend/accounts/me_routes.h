#pragma once
// The signed-in user's own records under "/biz/me" and the support desk:
//   GET  /biz/me/username -> {"username", "nextChange"}: nextChange (ISO-8601,
//        UTC) only while the waiting time after the last change runs
//   PUT  /biz/me/username {"username"} -> {"username"}: "" removes the name;
//        otherwise 5 to 20 letters, digits or "_", starting with a letter and
//        unused by anyone else (case-insensitive); one change per the
//        configuration's "usernameDays" (below 1: no limit), else 429
//   POST /biz/support/start {"topic", "client"} -> {}: topic is one of
//        "suggestion", "bug", "account", "other"; kept under "support"
namespace fenk::backend {

class LocalServer;

namespace me_routes {

constexpr int kUsernameMin = 5;  // as the sign-up form checks it
constexpr int kUsernameMax = 20;
constexpr int kMaxSupportTickets = 200;  // per user; the oldest go first

void install(LocalServer& server);

}  // namespace me_routes
}  // namespace fenk::backend
