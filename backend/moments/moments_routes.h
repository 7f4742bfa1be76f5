#pragma once
// The friends' timeline under "/biz/moments" (rules in moments_book.h):
//   GET    /biz/moments/feed?limit=&before=           -> {"posts", "next"}
//   GET    /biz/moments/user/{id}?limit=&before=      -> {"posts", "next", "cover"}
//   POST   /biz/moments  {"text", "media", "visibility", "mentions"} -> the post
//   GET    /biz/moments/{id}                          -> the post
//   DELETE /biz/moments/{id}                          (the author)
//   POST   /biz/moments/{id}/like {"on"}              -> the post
//   POST   /biz/moments/{id}/comments {"text", "replyTo"?} -> the comment
//   DELETE /biz/moments/{id}/comments/{cid}           (its writer or the post's author)
//   GET    /biz/moments/inbox?limit=&before=          -> {"notes", "next"}
//   POST   /biz/moments/inbox/read
//   GET    /biz/moments/badge                         -> {"unread", "latest"?: {"author", "at"}}
//   GET|PUT /biz/moments/settings, GET|PUT /biz/moments/tags {"tags"}
// Every change that concerns someone reaches them as the business notice
// {"key": "tavro.moments", "data": {"kind"}}. The notes feed and collections
// are note_feed_routes.h.
namespace fenk::backend {

class LocalServer;
class MomentsBook;

void installMomentsRoutes(LocalServer& server);
// The server's book (tests and the benchmark read it).
MomentsBook& momentsBookOf(LocalServer& server);

}  // namespace fenk::backend
