#pragma once
// The notes kept by the back end: records in the store's kind "notes" (one
// per note id) and the recent accepted operations of each note in "noteOps".
// A note: {"id", "owner", "title", "folder", "tags", "delta" (JSON text of
// the document), "version" (its revision), "updatedAt", "deleted",
// "access": {"users": [{"id", "role"}]}}.
#include "notes/delta/delta.h"
#include "util/json.h"

#include <QString>

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_book {

// The note, or nullptr when there is none (deleted ones included).
const Json* find(LocalServer& server, const QString& noteID);
// A note that is there and not deleted.
const Json* live(LocalServer& server, const QString& noteID);

// "owner", "edit" or "view" for a user who may open the note; "" otherwise.
// Only the owner and the note's user rules count here; the rules for
// everyone, friends and groups come with the access rules' routes.
QString roleOf(const Json& note, const QString& userID);
bool mayEdit(const QString& role);

// A new note of owner holding doc (one empty line when doc is not a
// document ending with a line break); its record.
Json create(LocalServer& server, const QString& owner, const QString& title, const notes::Delta& doc);

// What a note's reader gets: the record with the reader's role.
Json recordFor(const Json& note, const QString& role);

}  // namespace fenk::backend::note_book
