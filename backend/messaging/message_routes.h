#pragma once
// What the message menu asks of the back end besides the IM link:
//   POST /biz/msgs/delete {"conversationID", "seqs": [int], "both"} -> {}
//        deletes for the caller (and, with both, for the peer of a one-to-one
//        chat while the configuration's forBoth.delete is on); members only
//   GET  /biz/users/forward-name?id=<user> -> {"show"}: whether forwards may
//        name that user (off when their preference "hideForwardName" is true)
//   POST /biz/favorites {"kind", "summary", "sourceID", "payload"} -> {"id"}
//   GET  /biz/favorites?q=&kind=&offset= -> {"items": [{"id", "kind", "summary",
//        "payload", "createdAt"}]}: the caller's own, newest first
//   DELETE /biz/favorites/<id> -> {"ok"}; 404 for an id not among the caller's
namespace fenk::backend {

class LocalServer;

namespace message_routes {

constexpr int kMaxDeleteSeqs = 1000;
constexpr int kMaxFavorites = 2000;  // per user; the oldest go first
constexpr qsizetype kMaxFavoriteBytes = 64 * 1024;
constexpr int kFavoritesPerReply = 200;  // one list reply; the newest first

void install(LocalServer& server);

}  // namespace message_routes
}  // namespace fenk::backend
