#pragma once
// A note's title and tags (PATCH "/biz/notes/{id}/meta", told to the live
// streams as a meta event); installs the notebook's, sharing's and
// comments' routes with it.
namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_meta_routes {

void install(LocalServer& server);

}  // namespace fenk::backend::note_meta_routes
