/*
 * Changes a note's title and tags, and ties the note routes together. A change request passes the
 * role check and the type checks before the stored note is opened for editing, so a refused one
 * alters nothing. What was stored is then read back and told to the note's live hub. The install
 * function also calls those of comments, notebook, sharing and versions, so one call registers
 * them with it.
 */
#include "backend/notes/note_meta_routes.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_book_routes.h"
#include "backend/notes/note_share_routes.h"
#include "backend/notes/note_version_routes.h"
#include "backend/notes/note_comment_routes.h"
#include "backend/notes/note_live_hub.h"
#include "util/json_safe.h"

#include <QDateTime>

namespace fenk::backend::note_meta_routes {

namespace {

HttpReply refusal(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

constexpr int kMaxTitle = 200;
constexpr int kMaxTags = 10;
constexpr int kMaxTag = 20;

HttpReply patchMeta(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const Json* note = note_book::live(server, id);
    if (!note) return refusal(404, "no such note");
    // An empty role gets the same 404 as a missing note, so the answer does not reveal that the id
    // exists.
    const QString role = note_book::roleOf(server, *note, me);
    if (role.isEmpty()) return refusal(404, "no such note");
    if (!note_book::mayEdit(role)) return refusal(403, "this note is read-only for you");
    const Json body = r.json();
    if (!body.is_object()) return refusal(400, "the body must be a JSON object");
    const Json& title = jsafe::member(body, "title");
    const Json& tags = jsafe::member(body, "tags");
    if (!title.is_null() && !title.is_string()) return refusal(400, "title must be text");
    if (!tags.is_null() && !tags.is_array()) return refusal(400, "tags must be a list");
    // Past this point nothing refuses. A field left out or null stays as stored, yet even an empty
    // object sets editedBy and updatedAt and tells the hub.
    Json& stored = server.store.edit("notes", id.toStdString());
    if (title.is_string())
        stored["title"] = QString::fromStdString(jsafe::text(body, "title")).trimmed().left(kMaxTitle).toStdString();
    if (tags.is_array()) {
        Json list = Json::array();
        for (const QString& t : cleanTags(tags)) list.push_back(t.toStdString());
        stored["tags"] = std::move(list);
    }
    stored["editedBy"] = me.toStdString();
    stored["updatedAt"] = QDateTime::currentMSecsSinceEpoch();
    // Filled from the stored note, not from the body: a request with tags alone still sends the
    // current title.
    notes::LiveMeta meta;
    meta.title = QString::fromStdString(jsafe::text(stored, "title"));
    meta.editedBy = me;
    for (const Json& t : jsafe::list(stored, "tags"))
        if (t.is_string()) meta.tags.append(QString::fromStdString(jsafe::textOf(t)));
    NoteLiveHub::of(server)->tell(id, meta);
    return HttpReply::json(Json::object());
}

}  // namespace

// Trimmed, without leading "#"/"＃", at most 20 code points, no empty ones,
// no repeats ignoring case; at most 10.
QStringList cleanTags(const Json& list) {
    QStringList out;
    for (const Json& item : list) {
        if (!item.is_string() || out.size() >= kMaxTags) continue;
        QString tag = QString::fromStdString(jsafe::textOf(item)).trimmed();
        while (tag.startsWith(QChar('#')) || tag.startsWith(QChar(0xFF03))) tag.remove(0, 1);
        tag = tag.trimmed();
        // Counted in code points, so a cut cannot split a surrogate pair.
        const auto points = tag.toUcs4();
        if (points.size() > kMaxTag) tag = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxTag);
        if (tag.isEmpty()) continue;
        // Compared after cleaning and cutting: " # Work " becomes "Work", and a later "work" is
        // dropped.
        bool seen = false;
        for (const QString& t : out) seen = seen || t.compare(tag, Qt::CaseInsensitive) == 0;
        if (!seen) out.append(tag);
    }
    return out;
}

void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("PATCH", QStringLiteral("/biz/notes/{id}/meta"),
                     [s](const HttpRequest& r, const QString& me) { return patchMeta(*s, r, me); });
    note_comment_routes::install(server);
    note_book_routes::install(server);
    note_share_routes::install(server);
    note_versions::install(server);
}

}  // namespace fenk::backend::note_meta_routes
