#pragma once
// Scheduled messages under "/biz/msgs/scheduled" (rules in scheduled_book.h).
// Only members of a conversation schedule into it, and each user sees and
// changes only their own entries (another user's id answers 404).
//   GET    /biz/msgs/scheduled?conv=ID      -> {"scheduled": [records]}
//   POST   /biz/msgs/scheduled {"conversationID", "at" (ISO-8601), "contentType"
//          (101, 102, 104, 105, 114), "content" (the element), "ex"} -> the record
//          400 {"error"} when "at" is less than 60 s or more than 365 days ahead
//   PUT    /biz/msgs/scheduled/{id} {"at"}  -> {}
//   POST   /biz/msgs/scheduled/{id}/send    -> {} (sent at once through the relay)
//   DELETE /biz/msgs/scheduled/{id}         -> {}
// Records: {"id", "conv", "at", "contentType", "content", "ex", "status"
// ("pending", "sending", "failed"), "err"}. At their time they go out through
// the relay as if the owner had sent them, to the owner's own links as well.
namespace fenk::backend {

class LocalServer;

namespace scheduled_routes {

// Checks the due entries this often.
constexpr int kTickMs = 1000;

void install(LocalServer& server);

}  // namespace scheduled_routes
}  // namespace fenk::backend
