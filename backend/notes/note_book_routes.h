#pragma once
// The notebook's routes: the user's note list with folder, tag, search and
// trash filters (GET "/biz/notes"), the notes shared with the user
// ("/biz/notes/shared"), moving a note between folders with a version check
// (PUT "/biz/notes/{id}", 409 on a stale version), the trash (DELETE
// "/biz/notes/{id}" moves a note there, "?forever=1" ends it, POST
// ".../restore", DELETE "/biz/notes/trash"), folders ("/biz/note-folders"),
// tags ("/biz/note-tags") and a group's notes ("/biz/note-groups/{id}/notes").
#include <QString>

#include <string>

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_book_routes {

void install(LocalServer& server);
// folderID names a folder of me's.
bool ownsFolder(LocalServer& server, const QString& me, const std::string& folderID);

}  // namespace fenk::backend::note_book_routes
