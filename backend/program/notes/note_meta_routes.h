#pragma once
// A note's title and tags (PATCH "/biz/notes/{id}/meta", told to the live
// streams as a meta event) and its per-user rules (PUT "/biz/notes/{id}/access",
// the owner's only; users who lose the note get a bye).
namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_meta_routes {

void install(LocalServer& server);

}  // namespace fenk::backend::note_meta_routes
