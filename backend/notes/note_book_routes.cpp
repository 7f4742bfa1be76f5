/*
 * Answers the notebook's HTTP requests by walking the records in server.data and making changes
 * through server.store. The list handlers share one path: collect pointers to the matching notes,
 * sort them newest first, then turn them into summaries up to a limit. Those pointers lead into
 * server.data, so nothing may be edited until the summaries are built. What a user sees or may
 * change depends on note_book::roleOf or on a direct comparison with the stored owner. Deleting
 * for good leaves a small marker record in place of the note, so code that walks the notes has to
 * expect records without a title, tags or rules.
 */
#include "backend/notes/note_book_routes.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "util/json_safe.h"

#include <QDateTime>

#include <algorithm>

namespace fenk::backend::note_book_routes {

// A missing folder, a row that is not an object and a folder of someone else all give false.
// Callers therefore answer "no such folder" in each case and do not reveal that another user's
// folder exists.
bool ownsFolder(LocalServer& server, const QString& me, const std::string& folderID) {
    const Json& f = jsafe::member(jsafe::member(server.data, "noteFolders"), folderID);
    return f.is_object() && jsafe::text(f, "owner") == me.toStdString();
}

namespace {

HttpReply refusal(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

// The most notes one list reply carries. It is also what ownNotes uses when the request gives no
// usable limit.
constexpr int kMaxList = 200;
constexpr int kMaxFolders = 100;
// Compared with QString::size(), so it counts UTF-16 units: a character outside the basic plane
// takes two of the 40. The refusal texts spell the number out and must change with it.
constexpr int kMaxFolderName = 40;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Compares whole tags and ignores case: "Work" is found by "work" but not by "wor". Entries that
// are not strings are passed over.
bool hasTag(const Json& note, const QString& tag) {
    for (const Json& t : jsafe::list(note, "tags"))
        if (t.is_string() && QString::fromStdString(t.get<std::string>()).compare(tag, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An empty query matches everything. Otherwise the title is tried first, and the summary is built
// only when the title fails. Title and preview match on any part, a tag only as a whole: "wor"
// finds the title "Homework" but not a note whose only link to it is the tag "work".
bool matchesQuery(LocalServer& server, const Json& note, const QString& q) {
    if (q.isEmpty()) return true;
    if (QString::fromStdString(jsafe::text(note, "title")).contains(q, Qt::CaseInsensitive)) return true;
    const Json summary = note_book::summaryFor(server, note, {});
    return QString::fromStdString(jsafe::text(summary, "preview")).contains(q, Qt::CaseInsensitive) || hasTag(note, q);
}

// Newest first: the trash by when notes went there, the rest by last edit.
void sortNewest(std::vector<const Json*>& notes, const char* key) {
    // The sort is stable, so notes with the same time keep the order in which they were collected.
    std::stable_sort(notes.begin(), notes.end(),
                     [key](const Json* a, const Json* b) { return jsafe::integer(*a, key) > jsafe::integer(*b, key); });
}

// roles[i] must belong to notes[i], so both vectors need the same length and order. The limit cuts
// from the end, which keeps the newest notes only if the caller has sorted first.
Json listReply(LocalServer& server, const std::vector<const Json*>& notes, const std::vector<QString>& roles, int limit) {
    Json list = Json::array();
    for (size_t i = 0; i < notes.size() && int(list.size()) < limit; ++i)
        list.push_back(note_book::summaryFor(server, *notes[i], roles[i]));
    return {{"notes", std::move(list)}};
}

// Lists either the user's trash or the notes outside it, never both. In the trash the folder and
// tag filters are ignored, while the search text still applies.
HttpReply ownNotes(LocalServer& server, const HttpRequest& r, const QString& me) {
    bool ok = false;
    int limit = r.queryValue("limit").toInt(&ok);
    // A missing, unreadable, zero, negative or too large limit becomes the maximum: "abc", 0 and
    // 500 all give 200, while 50 stays 50.
    if (!ok || limit <= 0 || limit > kMaxList) limit = kMaxList;
    const bool trash = r.queryValue("trash") == QLatin1String("1");
    // Whether the parameter is there matters apart from its value: without "folder" notes from
    // every folder are listed, while an empty "folder=" picks just the unfiled ones, whose folder
    // is "".
    const bool byFolder = r.query().hasQueryItem(QStringLiteral("folder"));
    const std::string folder = r.queryValue("folder").toStdString();
    const QString q = r.queryValue("q").trimmed(), tag = r.queryValue("tag").trimmed();
    std::vector<const Json*> found;
    const std::string owner = me.toStdString();
    for (const auto& [id, note] : jsafe::object(server.data, "notes").items()) {
        if (!note.is_object() || jsafe::flag(note, "deleted") || jsafe::text(note, "owner") != owner) continue;
        if (note_book::inTrash(note) != trash) continue;
        if (!trash && byFolder && jsafe::text(note, "folder") != folder) continue;
        if (!trash && !tag.isEmpty() && !hasTag(note, tag)) continue;
        if (matchesQuery(server, note, q)) found.push_back(&note);
    }
    sortNewest(found, trash ? "deletedAt" : "updatedAt");
    // The loop let through only notes owned by the user, so the role is "owner" throughout and
    // roleOf need not be asked.
    return HttpReply::json(listReply(server, found, std::vector<QString>(found.size(), QStringLiteral("owner")), limit));
}

HttpReply sharedNotes(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString q = r.queryValue("q").trimmed(), tag = r.queryValue("tag").trimmed();
    std::vector<const Json*> found;
    std::vector<QString> roles;
    const std::string myID = me.toStdString();
    for (const auto& [id, note] : jsafe::object(server.data, "notes").items()) {
        if (!note.is_object() || jsafe::text(note, "owner") == myID) continue;
        // "everyone" reaches people holding the link, not every user's list.
        Json narrowed = note;
        // The change is made to a copy, so the stored rules stay as they are. With this rule
        // blanked, a role can come only from a friends, group or user rule.
        narrowed["access"]["everyone"] = "";
        const QString role = note_book::roleOf(server, narrowed, me);
        if (role.isEmpty() || (!tag.isEmpty() && !hasTag(note, tag)) || !matchesQuery(server, note, q)) continue;
        found.push_back(&note);
    }
    sortNewest(found, "updatedAt");
    // Roles are worked out after the sort so that they line up with the notes. They come from the
    // full record, not the narrowed copy: a user with a "view" rule on a note that everyone may
    // edit is listed with "edit".
    for (const Json* n : found) roles.push_back(note_book::roleOf(server, *n, me));
    return HttpReply::json(listReply(server, found, roles, kMaxList));
}

// Group membership is checked before any note is looked at. A note is then listed when one of its
// rules names the group and the reader also ends up with a role.
HttpReply groupNotes(LocalServer& server, const HttpRequest& r, const QString& me) {
    const std::string groupID = r.params.value("id").toStdString();
    bool member = false;
    for (const Json& g : jsafe::list(server.data, "groups"))
        if (jsafe::text(g, "groupID") == groupID)
            for (const Json& m : jsafe::list(g, "members")) member = member || (m.is_string() && m.get<std::string>() == me.toStdString());
    if (!member) return refusal(403, "you are not in this group");
    std::vector<const Json*> found;
    std::vector<QString> roles;
    for (const auto& [id, note] : jsafe::object(server.data, "notes").items()) {
        if (!note.is_object()) continue;
        bool listed = false;
        for (const Json& rule : jsafe::list(jsafe::object(note, "access"), "groups"))
            listed = listed || jsafe::text(rule, "id") == groupID;
        // The rule alone does not decide: roleOf has the last word, so a note whose rules give
        // this reader nothing stays out of the list.
        if (listed && !note_book::roleOf(server, note, me).isEmpty()) found.push_back(&note);
    }
    sortNewest(found, "updatedAt");
    for (const Json* n : found) roles.push_back(note_book::roleOf(server, *n, me));
    return HttpReply::json(listReply(server, found, roles, kMaxList));
}

HttpReply moveNote(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const Json* note = note_book::live(server, id);
    // Someone without a role gets 404, as for a note that does not exist. The 403 below goes only
    // to people who can already open the note.
    if (!note || note_book::roleOf(server, *note, me).isEmpty()) return refusal(404, "no such note");
    if (note_book::roleOf(server, *note, me) != QLatin1String("owner")) return refusal(403, "only the owner files a note");
    const Json body = r.json();
    const auto version = jsafe::asInteger(jsafe::member(body, "version"));
    // The folder must be present as a string, but it may be empty: "" passes the folder check
    // below and takes the note out of its folder.
    if (!body.is_object() || !version || !jsafe::member(body, "folder").is_string())
        return refusal(400, "version and folder are required");
    const std::string folder = jsafe::text(body, "folder");
    if (!folder.empty() && !ownsFolder(server, me, folder)) return refusal(400, "no such folder");
    // The client must name the revision it last saw. If it sends 4 while the note stands at 5,
    // nothing is written and the 409 carries the current record, from which the client can try
    // again.
    if (*version != jsafe::integer(*note, "version"))
        return HttpReply::json({{"error", "the note changed meanwhile"}, {"current", note_book::recordFor(server, *note, "owner")}},
                               409);
    Json& stored = server.store.edit("notes", id.toStdString());
    stored["folder"] = folder;
    return HttpReply::json({{"version", jsafe::integer(stored, "version")}});
}

HttpReply deleteNote(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    // Uses kept rather than live, because a note already in the trash must still be reachable to
    // be deleted for good.
    const Json* note = note_book::kept(server, id);
    if (!note || note_book::roleOf(server, *note, me).isEmpty()) return refusal(404, "no such note");
    if (note_book::roleOf(server, *note, me) != QLatin1String("owner")) return refusal(403, "only the owner deletes a note");
    Json& stored = server.store.edit("notes", id.toStdString());
    if (r.queryValue("forever") == QLatin1String("1")) {
        // Replaces the whole record, so title, text, rules and comments go. The id stays in the
        // store marked as deleted, and kept and live no longer return it.
        stored = Json{{"id", id.toStdString()}, {"owner", me.toStdString()}, {"deleted", true}};
    } else if (!note_book::inTrash(stored)) {
        // Set only on the first delete. Deleting a trashed note again keeps its original time and
        // so its place in the trash list.
        stored["deletedAt"] = nowMs();
    }
    NoteLiveHub::of(server)->noteDeleted(id);
    return HttpReply::json(Json::object());
}

HttpReply restoreNote(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const Json* note = note_book::kept(server, id);
    // Anyone but the owner gets 404 here, even someone named in the note's rules.
    if (!note || note_book::roleOf(server, *note, me) != QLatin1String("owner")) return refusal(404, "no such note");
    Json& stored = server.store.edit("notes", id.toStdString());
    // Being in the trash is just this member, so erasing it brings the note back with its folder,
    // tags and rules. For a note that is not in the trash the erase does nothing.
    stored.erase("deletedAt");
    return HttpReply::json(Json::object());
}

HttpReply emptyTrash(LocalServer& server, const QString& me) {
    // The ids are gathered first and the records replaced afterwards, so the notes are not changed
    // while they are being walked.
    std::vector<std::string> ids;
    for (const auto& [id, note] : jsafe::object(server.data, "notes").items())
        if (jsafe::text(note, "owner") == me.toStdString() && !jsafe::flag(note, "deleted") && note_book::inTrash(note))
            ids.push_back(id);
    for (const std::string& id : ids) {
        server.store.edit("notes", id) = Json{{"id", id}, {"owner", me.toStdString()}, {"deleted", true}};
        NoteLiveHub::of(server)->noteDeleted(QString::fromStdString(id));  // its logged edits go too
    }
    return HttpReply::json({{"deleted", ids.size()}});
}

HttpReply folders(LocalServer& server, const QString& me) {
    Json list = Json::array();
    for (const auto& [id, f] : jsafe::object(server.data, "noteFolders").items())
        if (jsafe::text(f, "owner") == me.toStdString()) list.push_back({{"id", id}, {"name", jsafe::text(f, "name")}});
    return HttpReply::json({{"folders", std::move(list)}});
}

HttpReply addFolder(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString name = QString::fromStdString(jsafe::text(r.json(), "name")).trimmed();
    if (name.isEmpty() || name.size() > kMaxFolderName) return refusal(400, "a folder name of 1 to 40 characters");
    int mine = 0;
    for (const auto& [id, f] : jsafe::object(server.data, "noteFolders").items())
        mine += jsafe::text(f, "owner") == me.toStdString();
    // Only the user's own folders count. With 99 a new one is accepted, with 100 it is refused.
    if (mine >= kMaxFolders) return refusal(400, "too many folders");
    // Eight random bytes give an id of 16 hex digits.
    const QString id = note_book::randomHex(8);
    server.store.edit("noteFolders", id.toStdString()) = Json{{"owner", me.toStdString()}, {"name", name.toStdString()}};
    return HttpReply::json({{"id", id.toStdString()}, {"name", name.toStdString()}});
}

HttpReply renameFolder(LocalServer& server, const HttpRequest& r, const QString& me) {
    const std::string id = r.params.value("id").toStdString();
    if (!ownsFolder(server, me, id)) return refusal(404, "no such folder");
    const QString name = QString::fromStdString(jsafe::text(r.json(), "name")).trimmed();
    if (name.isEmpty() || name.size() > kMaxFolderName) return refusal(400, "a folder name of 1 to 40 characters");
    server.store.edit("noteFolders", id)["name"] = name.toStdString();
    return HttpReply::json(Json::object());
}

HttpReply deleteFolder(LocalServer& server, const HttpRequest& r, const QString& me) {
    const std::string id = r.params.value("id").toStdString();
    if (!ownsFolder(server, me, id)) return refusal(404, "no such folder");
    // Trashed notes are included, so a note restored later does not point to a folder that is
    // gone. As in emptyTrash, collecting comes before editing.
    std::vector<std::string> filed;
    for (const auto& [noteID, note] : jsafe::object(server.data, "notes").items())
        if (jsafe::text(note, "folder") == id && jsafe::text(note, "owner") == me.toStdString()) filed.push_back(noteID);
    // Its notes go to the unfiled ones; none is deleted.
    for (const std::string& noteID : filed) server.store.edit("notes", noteID)["folder"] = "";
    // The row and the cached member both go.
    server.store.erase("noteFolders", id);
    if (auto it = server.data.find("noteFolders"); it != server.data.end() && it->is_object()) it->erase(id);
    return HttpReply::json(Json::object());
}

HttpReply tags(LocalServer& server, const QString& me) {
    QMap<QString, int> counts;
    // QMap would give the tags back sorted by name; this list keeps the order in which they were
    // first met. Counting is by exact spelling, so "Work" and "work" are separate entries.
    QStringList order;
    for (const auto& [id, note] : jsafe::object(server.data, "notes").items()) {
        if (jsafe::text(note, "owner") != me.toStdString() || jsafe::flag(note, "deleted") || note_book::inTrash(note))
            continue;
        for (const Json& t : jsafe::list(note, "tags")) {
            if (!t.is_string()) continue;
            const QString tag = QString::fromStdString(t.get<std::string>());
            if (!counts.contains(tag)) order.append(tag);
            ++counts[tag];
        }
    }
    Json list = Json::array();
    for (const QString& t : order) list.push_back({{"tag", t.toStdString()}, {"count", counts.value(t)}});
    return HttpReply::json({{"tags", std::move(list)}});
}

}  // namespace

// Registers the handlers through addAuthed, which hands each one the user's id. The handlers keep
// a plain pointer to server, so it must outlive its routes. The add helper takes functions and
// lambdas alike; the lambdas adapt handlers that have no use for the request.
void install(LocalServer& server) {
    LocalServer* s = &server;
    auto add = [s](const char* method, const char* path, auto fn) {
        s->addAuthed(method, QString::fromLatin1(path),
                     [s, fn](const HttpRequest& r, const QString& me) { return fn(*s, r, me); });
    };
    add("GET", "/biz/notes", ownNotes);
    add("PUT", "/biz/notes/{id}", moveNote);
    add("DELETE", "/biz/notes/{id}", deleteNote);
    add("POST", "/biz/notes/{id}/restore", restoreNote);
    // Added after "/biz/notes/{id}": a later route wins the same match.
    add("GET", "/biz/notes/shared", sharedNotes);
    // The order counts here as well: registered before the DELETE on "/biz/notes/{id}", this path
    // would be taken for a note with the id "trash".
    add("DELETE", "/biz/notes/trash", [](LocalServer& sv, const HttpRequest&, const QString& me) { return emptyTrash(sv, me); });
    add("GET", "/biz/note-folders", [](LocalServer& sv, const HttpRequest&, const QString& me) { return folders(sv, me); });
    add("POST", "/biz/note-folders", addFolder);
    add("PUT", "/biz/note-folders/{id}", renameFolder);
    add("DELETE", "/biz/note-folders/{id}", deleteFolder);
    add("GET", "/biz/note-tags", [](LocalServer& sv, const HttpRequest&, const QString& me) { return tags(sv, me); });
    add("GET", "/biz/note-groups/{id}/notes", groupNotes);
}

}  // namespace fenk::backend::note_book_routes
