#pragma once
// Broadcast channels under "/biz" (records in channel_book.h). Roles: 100
// owner, 60 admin, 20 subscriber, 0 none. A private channel is answered 404 to
// anyone outside it, so it is never found, previewed or probed by name or id.
//   GET  /biz/channels/public?q=&offset=       -> {"channels": [card]}, 20 a page
//   GET  /biz/channel-names/{name}             -> card (404: none, or private)
//   GET  /biz/channel-names/{name}/preview     -> {"messages", "next": ""}: the
//        newest posts after the conversion seq, newest first
//   POST /biz/channels {"name", "faceURL", "intro", "username", "public"} -> {"id"}
//        name 1-64, intro <= 500, user name ^[A-Za-z0-9_]{5,32}$ unique in any
//        case, a public channel needs one
//   POST /biz/channels/{id}/convert            the group's owner; -> {"id", "convertedSeq"}
//   GET  /biz/channels/{id}                    -> {"username", "public", "sign",
//        "comments", "commentFold", "convertedSeq", "role"}
//   PUT  /biz/channels/{id} {"public"?, "sign"?, "comments"?, "commentFold"?, "username"?}
//        public and username the owner, the rest an admin
//   POST /biz/channels/{id}/subscribe          public channels only
//   POST /biz/channels/{id}/dissolve           the owner
//   GET  /biz/channels/{id}/members?q=&offset=&limit=  admins; <= 100 a page
//   POST /biz/channels/{id}/invite {"userIDs"} admins, friends only, <= 500 ->
//        {"joined", "pending", "waiting"} (lists of user ids): members skipped,
//        users who ask first get an invitation (pending), a non-owner's
//        invitations wait for the owner (waiting)
//   GET  /biz/channels/{id}/invite-requests    the owner -> {"requests"}
//   POST /biz/channel-invite-requests/{id}/approve|decline  the channel's owner
// Posting stays with the relay: only the owner and admins send into a channel.
namespace fenk::backend {

class LocalServer;

namespace channel_routes {

void install(LocalServer& server);

}  // namespace channel_routes
}  // namespace fenk::backend
