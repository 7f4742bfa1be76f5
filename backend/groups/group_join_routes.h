#pragma once
// Joining groups through the server (rules in group_join_book.h):
//   POST /biz/groups/{id}/invites {"expiresInHours", "maxUses"} -> {"token", "url", ...}
//        a member who may invite; 403 otherwise, 404 for a stranger
//   POST /biz/groups/{id}/members/invite {"userIDs"} -> {"joined", "pending"}
//        users who want to be asked get an invitation instead of being added
//   GET  /biz/groups/public?q=&offset= -> {"groups": [{"groupID", "groupName",
//        "faceURL", "memberCount", "needApply"}]}  (groups marked "public")
//   GET  /biz/invites/{token} -> {"groupID", "groupName", "memberCount", "needApply"}
//   POST /biz/invites/{token}/join -> {"groupID", "needApply"}; with approval
//        needed a request to join is filed with the group's owner and admins
//   GET  /biz/me/group-invites -> {"invites": [{"id", "groupID", "groupName",
//        "inviter", "inviterName", "createdAt"}]}
//   POST /biz/group-invites/{id}/accept -> {"groupID"};  .../decline -> {}
// Unknown, expired and used-up links all answer 404.
#include <QString>

#include <functional>

namespace fenk::backend {

class LocalServer;

namespace group_join_routes {

constexpr int kDirectoryPage = 50;

// now: the clock of link expiry (milliseconds since the epoch).
void install(LocalServer& server, std::function<qint64()> now = {});

}  // namespace group_join_routes
}  // namespace fenk::backend
