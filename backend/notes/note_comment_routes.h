#pragma once
// Inline comments of notes: GET/POST "/biz/notes/{id}/comments", POST
// "/biz/note-comments/{id}/resolve" {"resolved"} and DELETE
// "/biz/note-comments/{id}" (the author or the note's owner). Comments are
// kept in their note's record ("comments"); every change is told to the
// note's live streams as a "comment" event.
namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_comment_routes {

void install(LocalServer& server);

}  // namespace fenk::backend::note_comment_routes
