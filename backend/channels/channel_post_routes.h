#pragma once
// What hangs off a channel's posts under "/biz/channels/{id}": views,
// reactions, comments, comment bans and scheduled posts. A post is a message
// of the channel's group above its conversion seq and at most its newest seq.
// Roles as in channel_routes.h (100 owner, 60 admin, 20 subscriber, 0 none).
//   GET  .../stats?seqs=1,2,3          members; <= 100 seqs, each a post ->
//        {"stats": {"<seq>": {"views", "comments", "reactions", "mine", "latest"}}}
//   POST .../views {"seq"}             members; a high-water mark per user: a
//        post's views are the members whose mark reached it (once each)
//   POST .../posts/{seq}/reaction {"emoji"}   members; one of the ten or "" (none)
//        -> {"reactions", "mine"}
//   GET  .../posts/{seq}/comments?before=<floor>  members -> {"comments" (newest
//        first, 50 a page), "open", "role"}
//   POST .../posts/{seq}/comments {"text", "replyTo"?}  members, comments on, not
//        banned, 1-1000 characters, replyTo a comment of the same post -> comment
//   DELETE .../comments/{cid}          its author or an admin
//   POST .../comments/{cid}/reaction {"emoji"}  members, comments on
//   POST .../comment-bans/{user}       admins; not oneself, only lower roles
//   GET|POST .../scheduled, DELETE .../scheduled/{sid}   admins
// Data kinds: "channelViews" (group -> {user: seq}), "channelReactions"
// ("group/seq" -> {user: emoji}), "channelComments" ("group/seq" -> {"next",
// "count", "items": {floor: comment}}), "channelBans" (group -> {user: true}),
// "channelScheduled" (channel_schedule_book.h).
namespace fenk::backend {

class LocalServer;

namespace channel_post_routes {

void install(LocalServer& server);

}  // namespace channel_post_routes
}  // namespace fenk::backend
