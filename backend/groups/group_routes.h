#pragma once
// A group's settings kept beside the IM server's record, and its admin list
// with each admin's rights, title and promoter. Every read needs membership;
// changing a setting needs the "changeInfo" right; admins are managed by the
// owner, or by an admin with "addAdmins" for members it promotes and admins
// it promoted, granting no right it lacks itself.
//   GET/PUT /biz/groups/{id}/public       {"public": bool}
//   GET/PUT /biz/groups/{id}/history      {"hidden": bool}  (409 while public)
//   GET/PUT /biz/groups/{id}/pin-setting  {"membersPin": bool}
//   GET     /biz/groups/{id}/admins       {"admins": [{"userID", "roleLevel",
//            "rights": {six flags}, "title", "promotedBy"}]}  owner first
//   PUT     /biz/groups/{id}/admins/{userID}  {"rights"?, "title"}  promotes a
//            member; for the owner only the title is kept
//   DELETE  /biz/groups/{id}/admins/{userID}  back to member
// The settings live in the group's record ("public", "historyHidden",
// "membersPin"); the admin records under "adminRecords".
namespace fenk::backend {

class LocalServer;

namespace group_routes {

constexpr int kMaxAdminTitle = 16;

void install(LocalServer& server);

}  // namespace group_routes
}  // namespace fenk::backend
