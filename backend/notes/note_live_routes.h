#pragma once
// Notes on the back end: reading and creating a note, deleting it, and live
// editing: "GET /biz/notes/{id}/live" (server-sent events), "POST
// /biz/notes/{id}/ops" and "POST /biz/notes/{id}/presence".
namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_live_routes {

void install(LocalServer& server);

}  // namespace fenk::backend::note_live_routes
