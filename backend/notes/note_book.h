#pragma once
// The notes kept by the back end: records in the store's kind "notes" (one
// per note id); their accepted edits are logged by the live hub.
// A note: {"id", "owner", "title", "folder", "tags", "delta" (JSON text of
// the document at revision "deltaV", a snapshot: document() is the note as it
// stands), "version" (its revision), "updatedAt", "deletedAt" (in the
// trash since), "deleted" (gone for good), "shareOff", "access": {"everyone",
// "friends", "groups": [{"id", "member", "admin"}], "users": [{"id", "role"}]}}.
#include "notes/delta/delta.h"
#include "util/json.h"

#include <QString>

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::note_book {

// The note, or nullptr when there is none (deleted ones included).
const Json* find(LocalServer& server, const QString& noteID);
// A note that is there, not deleted and not in the trash.
const Json* live(LocalServer& server, const QString& noteID);
// A note that is there and not deleted for good (in the trash or not).
const Json* kept(LocalServer& server, const QString& noteID);
bool inTrash(const Json& note);

// "owner", "edit" or "view" for a user who may open the note; "" otherwise.
// Computed from the stored rules on every call: the owner; else the highest
// role among the rules for everyone, friends of the owner, each group the
// user is in (its member or admin role) and the user's own rule. A note in
// the trash is its owner's only.
QString roleOf(LocalServer& server, const Json& note, const QString& userID);
bool mayEdit(const QString& role);
// The higher of two roles ("" < "view" < "edit" < "owner").
QString higher(const QString& a, const QString& b);

// The access rules as the back end keeps them: roles other than "view" and
// "edit" dropped, ids non-empty, one rule per group and user (the last wins).
Json cleanAccess(const Json& access);
// Whether anyone but the owner may open the note under its rules.
bool isShared(const Json& note);

// n random bytes from the system's secure source, as hex digits.
QString randomHex(int bytes);

// A new note of owner holding doc (one empty line when doc is not a
// document ending with a line break); its record.
Json create(LocalServer& server, const QString& owner, const QString& title, const notes::Delta& doc);

// Who may open the note by name (the owner, user rules, members of groups
// with a rule, and for the owner, their friends under a friends rule), at
// most 200: the editor's mention candidates. A reader not named by any rule
// gets the owner alone, and group members only of groups they are in.
Json peopleOf(LocalServer& server, const Json& note, const QString& viewer);

// The note's document as it stands (empty for a note that is not there).
notes::Delta document(LocalServer& server, const QString& noteID);
// The same as stored: JSON text holding {"ops": [...]}.
std::string documentText(LocalServer& server, const Json& note);

// What a note's reader gets: the record with the reader's role.
Json recordFor(LocalServer& server, const Json& note, const QString& role);
// One line of a note list for a reader with role.
Json summaryFor(LocalServer& server, const Json& note, const QString& role);

}  // namespace fenk::backend::note_book
