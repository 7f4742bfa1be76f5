#pragma once
// The notes feed under "/biz/moments/notes" (rules in note_feed_book.h):
//   GET    videos|discover?cursor=&limit=        -> {"posts", "next"}  (square notes; limit 1..20)
//   GET    friends?before=, topic/{t}?before=, saves?before= -> {"posts", "next"}
//   POST|DELETE saves/{id}                       -> {"saved", "saves"} (notes the user may see)
//   GET    search?type=notes|users|topics&q=&cursor= -> {"posts"|"users"|"topics", "next"}
//   GET    hot-topics                            -> {"topics": [{"name", "count"}]}
//   GET|POST|DELETE follow/{user}                -> {"following"}  (never oneself)
//   GET    following                             -> {"users", "profiles"}
//   GET    collections, collections/user/{id}    -> {"collections": [{"id","name","cover","count"}]}
//   GET    collections/{id}                      -> {"id", "owner", "name", "posts"}
//   PUT    collections/{id} {"name"?, "items"?}  (owner only; items the owner's notes)
//   DELETE collections/{id}, collections/{id}/items/{post} (owner only)
// A new note is an ordinary POST /biz/moments with "note": true and its
// "title", "topics", "music" and "collection" ({"id"} or {"name"}).
namespace fenk::backend {

class LocalServer;
class NoteFeedBook;

namespace note_feed_routes {
// After installMomentsRoutes.
void install(LocalServer& server);
}  // namespace note_feed_routes

}  // namespace fenk::backend
