/*
 * Keeps a history of each note and lets its readers list, open, restore and append to it. The live
 * hub calls beforeEdit as edits are accepted; it notes the editor and, once enough time has
 * passed, has saveInto put the document as it stood at the front of the note's record. Restore and
 * append write no text themselves: they build a delta against the current document and hand it to
 * the hub. Each route first settles the caller's role, and the two that change a note also need
 * the right to edit.
 */
#include "backend/notes/note_version_routes.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "util/json_safe.h"

#include <QDateTime>

#include <algorithm>

namespace fenk::backend::note_versions {

namespace {

HttpReply refusal(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
std::string s(const QString& q) { return q.toStdString(); }

// Gives the note's record for writing, creating it or repairing its two arrays so that callers can
// index them without checks. Code that only reads goes through server.data instead, which leaves
// no empty record behind.
Json& recordOf(LocalServer& server, const QString& noteID) {
    Json& r = server.store.edit("noteVersions", s(noteID));
    if (!r.is_object()) r = Json::object();
    if (!r["list"].is_array()) r["list"] = Json::array();
    if (!r["editors"].is_array()) r["editors"] = Json::array();
    return r;
}

// Relies on the list being newest first: after the entries past the age limit are gone, cutting
// the tail beyond kMaxVersions drops the oldest of the rest.
void prune(Json& list) {
    const qint64 oldest = nowMs() - kKeepMs;
    for (auto it = list.begin(); it != list.end();)
        it = jsafe::integer(*it, "at") < oldest ? list.erase(it) : it + 1;
    if (list.size() > size_t(kMaxVersions)) list.erase(list.begin() + kMaxVersions, list.end());
}

// Files doc as the newest version, credited to the editors gathered since the last save. Emptying
// the editors and setting savedAt starts the next period, so both must happen after the version is
// built.
void saveInto(LocalServer& server, Json& r, const QString& noteID, const notes::Delta& doc) {
    const Json* note = note_book::find(server, noteID);
    Json version = {{"id", s(note_book::randomHex(12))},
                    {"v", note ? jsafe::integer(*note, "version") : 0},
                    {"at", nowMs()},
                    {"editors", r["editors"]},
                    {"delta", s(notes::documentToStoredText(doc))}};
    r["list"].insert(r["list"].begin(), std::move(version));
    r["editors"] = Json::array();
    r["savedAt"] = nowMs();
    prune(r["list"]);
}

void addEditor(Json& r, const QString& user) {
    for (const Json& e : r["editors"])
        if (e == s(user)) return;
    r["editors"].push_back(s(user));
}

// The pointer leads into the stored list and holds only until that list changes; saveInto inserts
// and prunes there.
const Json* findVersion(LocalServer& server, const QString& noteID, const QString& versionID) {
    for (const Json& v : jsafe::list(jsafe::member(jsafe::member(server.data, "noteVersions"), s(noteID)), "list"))
        if (jsafe::text(v, "id") == s(versionID)) return &v;
    return nullptr;
}

// The note for a reader; nullopt when missing or not theirs to open.
std::optional<QString> roleIn(LocalServer& server, const QString& noteID, const QString& me) {
    const Json* note = note_book::live(server, noteID);
    if (!note) return std::nullopt;
    const QString role = note_book::roleOf(server, *note, me);
    // An empty role becomes nullopt, so the routes answer 404 both for a missing note and for one
    // the caller may not open.
    return role.isEmpty() ? std::nullopt : std::optional(role);
}

// Sends change through the hub as an edit of me based on the current revision.
HttpReply applyAsEdit(LocalServer& server, const QString& noteID, const QString& me, const notes::Delta& change) {
    const Json* note = note_book::live(server, noteID);
    if (!note) return refusal(404, "no such note");
    // A fresh client id for each call keeps this edit apart from those of the open editors,
    // including the caller's own.
    const QString cid = QStringLiteral("srv") + note_book::randomHex(8);
    return NoteLiveHub::of(server)->accept(noteID, me, cid, jsafe::integer(*note, "version"), change);
}

notes::Delta currentDoc(LocalServer& server, const QString& noteID) { return note_book::document(server, noteID); }

HttpReply listVersions(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    if (!roleIn(server, id, me)) return refusal(404, "no such note");
    Json out = Json::array();
    // The document text is left out to keep the list small; readVersion returns it. Indexing a
    // const Json needs the key to exist, which holds because saveInto writes all of these.
    for (const Json& v : jsafe::list(jsafe::member(jsafe::member(server.data, "noteVersions"), s(id)), "list"))
        out.push_back({{"id", v["id"]}, {"v", v["v"]}, {"at", v["at"]}, {"editors", v["editors"]}});
    return HttpReply::json({{"versions", std::move(out)}});
}

HttpReply readVersion(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    if (!roleIn(server, id, me)) return refusal(404, "no such note");
    const Json* v = findVersion(server, id, r.params.value("v"));
    if (!v) return refusal(404, "no such version");
    return HttpReply::json(*v);
}

HttpReply restore(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto role = roleIn(server, id, me);
    if (!role) return refusal(404, "no such note");
    if (!note_book::mayEdit(*role)) return refusal(403, "this note is read-only for you");
    const Json* v = findVersion(server, id, r.params.value("v"));
    if (!v) return refusal(404, "no such version");
    // Parsed into a value of its own before saveInto runs, since inserting and pruning there may
    // move or remove the entry v points to.
    const notes::Delta target = notes::documentFromStoredText(QString::fromStdString(jsafe::text(*v, "delta")));
    const notes::Delta now = currentDoc(server, id);
    // The current content is kept as a version of its own first.
    Json& rec = recordOf(server, id);
    // This also restarts the spacing and empties the editors, so the edit sent below does not make
    // beforeEdit save the same content again.
    saveInto(server, rec, id, now);
    // The whole document is replaced: the target's ops go in at the start, then everything that
    // was there is removed. With 30 characters now and a target of 12, the change inserts 12 and
    // deletes 30.
    notes::Delta change;
    for (const auto& op : target.ops()) change.push(op);
    change.remove(now.length());
    return applyAsEdit(server, id, me, change);
}

// Limits the bytes of the delta's JSON text, not the characters of the note.
constexpr qint64 kMaxAppend = 1'000'000;

HttpReply append(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const auto role = roleIn(server, id, me);
    if (!role) return refusal(404, "no such note");
    if (!note_book::mayEdit(*role)) return refusal(403, "this note is read-only for you");
    const Json body = r.json();
    const Json& delta = jsafe::member(body, "delta");
    if (!delta.is_string() || delta.get_ref<const std::string&>().size() > size_t(kMaxAppend))
        return refusal(400, "delta must be the document's JSON text");
    const notes::Delta added = notes::documentFromStoredText(QString::fromStdString(delta.get<std::string>()));
    // The added part becomes the end of the document, so it has to bring the closing line break
    // itself.
    if (!notes::endsWithLineBreak(added) || added.length() == 0) return refusal(400, "the added text must end with a line break");
    const notes::Delta now = currentDoc(server, id);
    notes::Delta change;
    // Skips the whole current text so the new ops land after it: 12 characters now and 5 added
    // give retain 12, insert 5.
    change.retain(now.length());
    for (const auto& op : added.ops()) change.push(op);
    const std::string thumb = jsafe::text(body, "thumb");
    HttpReply reply = applyAsEdit(server, id, me, change);
    // A thumb sent along is used only if the hub took the edit and the note has none yet; an
    // existing one stays.
    if (reply.status == 200 && !thumb.empty() && jsafe::text(*note_book::live(server, id), "thumb").empty())
        server.store.edit("notes", s(id))["thumb"] = thumb;
    return reply;
}

}  // namespace

void beforeEdit(LocalServer& server, const QString& noteID, const QString& user,
                const std::function<notes::Delta()>& before) {
    // The record holds whole documents: written only when it changes, not on every keystroke.
    const Json& seen = jsafe::member(jsafe::member(server.data, "noteVersions"), s(noteID));
    const Json& editors = jsafe::list(seen, "editors");
    // Time runs from the last save, not the last edit, so steady typing still yields a version
    // every five minutes. Say A makes the first edit at 0:00, which only starts the clock, and B
    // joins at 0:02. B's edit at 0:06 is due: the text before it is saved with editors A and B,
    // and the new period begins with B alone.
    const bool due = nowMs() - jsafe::integer(seen, "savedAt") >= kSpacingMs && !editors.empty();
    const bool first = jsafe::list(seen, "list").empty() && !seen.contains("savedAt");
    const bool known = std::find(editors.begin(), editors.end(), Json(s(user))) != editors.end();
    if (!due && !first && known) return;
    Json& r = recordOf(server, noteID);
    if (due) saveInto(server, r, noteID, before());
    if (r["list"].empty() && !r.contains("savedAt")) r["savedAt"] = nowMs();
    // Added after the save, because this edit is not in the saved text and its author belongs to
    // the next version.
    addEditor(r, user);
}

// Counts as a regular save too: it takes over the gathered editors and restarts the spacing for
// beforeEdit.
void save(LocalServer& server, const QString& noteID, const notes::Delta& doc) {
    Json& r = recordOf(server, noteID);
    saveInto(server, r, noteID, doc);
}

void install(LocalServer& server) {
    LocalServer* sv = &server;
    // Adapts the plain functions above to route handlers. The handlers keep a pointer to the
    // server, which must outlive them.
    auto add = [sv](const char* method, const char* path, auto fn) {
        sv->addAuthed(method, QString::fromLatin1(path),
                      [sv, fn](const HttpRequest& r, const QString& me) { return fn(*sv, r, me); });
    };
    add("GET", "/biz/notes/{id}/versions", listVersions);
    add("GET", "/biz/notes/{id}/versions/{v}", readVersion);
    add("POST", "/biz/notes/{id}/versions/{v}/restore", restore);
    add("POST", "/biz/notes/{id}/append", append);
}

}  // namespace fenk::backend::note_versions
