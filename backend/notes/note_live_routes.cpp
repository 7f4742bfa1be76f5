/*
 * Connects the HTTP routes for reading, creating and editing notes to the note book and the live
 * hub. Each handler settles who is asking, whether the note is live and what role the caller has,
 * then checks the shape of the input. Edits, selections and streams are passed on to the hub,
 * which judges them against the note's revision and its open streams. install() creates that hub,
 * so it has to run before a handler can look it up.
 */
#include "backend/notes/note_live_routes.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_book_routes.h"
#include "backend/notes/note_live_hub.h"
#include "backend/notes/note_meta_routes.h"
#include "backend/notes/note_share_routes.h"
#include "backend/raw_connection.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "util/json_safe.h"

#include <QRegularExpression>

namespace fenk::backend::note_live_routes {

namespace {

HttpReply noteError(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

// One to 64 characters. An empty id has to fail, because the hub's broadcast takes an empty id to
// mean that nobody is left out.
bool validCid(const QString& cid) {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
    return re.match(cid).hasMatch();
}

// Edits arrive as {"base", "delta": {"ops": [...]}, "cid"}; a whole note fits.
constexpr qint64 kMaxOpsBody = 4 * 1024 * 1024;

// Checks only what can be told without the note's content; accept() decides whether the base and
// the edit fit the document.
HttpReply postOps(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return noteError(400, "the body must be a JSON object");
    const QString noteID = r.params.value("id");
    const Json* note = note_book::live(server, noteID);
    if (!note) return noteError(404, "no such note");
    const QString role = note_book::roleOf(server, *note, me);
    // The same answer as for a missing note, so a caller without a role does not learn that it
    // exists.
    if (role.isEmpty()) return noteError(404, "no such note");
    // 409, not 403: the client sends again on 403 and would loop.
    if (!note_book::mayEdit(role)) return noteError(409, "this note is read-only for you");
    const auto base = jsafe::asInteger(jsafe::member(body, "base"));
    const QString cid = QString::fromStdString(jsafe::text(body, "cid"));
    // The base is tested for being present, not for being nonzero: 0 is a valid base for a note
    // without edits.
    if (!base || !validCid(cid)) return noteError(400, "base and cid are required");
    const Json& wire = jsafe::member(body, "delta");
    // Takes the operations either as a bare array or as the "ops" of an object.
    const Json& list = wire.is_array() ? wire : jsafe::member(wire, "ops");
    QString why;
    const auto delta = notes::deltaFromJson(list, {}, &why);
    if (!delta) return HttpReply::json({{"error", why.toStdString()}}, 400);
    // The edit's own rows are all it writes (the log, the versions record
    // through edit()): no comparing of every kind, which costs with the data.
    server.store.touchesComplete();
    NoteLiveHub* hub = NoteLiveHub::of(server);
    return hub->accept(noteID, me, cid, *base, *delta);
}

// Passes a selection to the hub, which keeps it on the caller's stream and shows it to the others.
HttpReply postPresence(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    const QString noteID = r.params.value("id");
    const Json* note = note_book::live(server, noteID);
    if (!note || note_book::roleOf(server, *note, me).isEmpty()) return noteError(404, "no such note");
    const QString cid = QString::fromStdString(jsafe::text(body, "cid"));
    if (!body.is_object() || !validCid(cid)) return noteError(400, "cid is required");
    // Presence belongs to an open stream, so the client has to open its live stream with the same
    // cid first.
    if (!NoteLiveHub::of(server)->presence(noteID, me, cid, notes::NoteSel::fromJson(jsafe::member(body, "sel"))))
        return noteError(409, "no open stream of this client");
    return HttpReply::json(Json::object());
}

// A raw route: each refusal is written to the connection here, and after the last check the hub
// takes the connection over.
void openLive(LocalServer& server, RawConnection& c) {
    const HttpRequest& r = c.request();
    auto who = server.userOf(r);
    // The lookup gives either a user id or a ready reply that refuses the request.
    if (auto* refused = std::get_if<HttpReply>(&who)) return c.reply(*refused);
    const QString me = std::get<QString>(who);
    const QString noteID = r.params.value("id");
    const Json* note = note_book::live(server, noteID);
    if (!note) return c.reply(noteError(404, "no such note"));
    const QString role = note_book::roleOf(server, *note, me);
    if (role.isEmpty()) return c.reply(noteError(403, "this note is not shared with you"));
    const QString cid = r.queryValue("cid");
    if (!validCid(cid)) return c.reply(noteError(400, "cid is required"));
    bool ok = false;
    const qint64 since = r.queryValue("since").toLongLong(&ok);
    // A value of 0 asks for a replay from the start. A missing one, "abc" or "-3" leaves this
    // empty, and the hub sends the whole document.
    const std::optional<qint64> from = ok && since >= 0 ? std::optional(since) : std::nullopt;
    NoteLiveHub::of(server)->open(c, noteID, cid, me, from, role);
}

}  // namespace

void install(LocalServer& server) {
    // The handlers outlive this call, so they capture the pointer by value.
    LocalServer* s = &server;
    // Not leaked: the hub makes the server its parent and is found again through of().
    new NoteLiveHub(server);
    server.addAuthed("GET", QStringLiteral("/biz/notes/{id}"), [s](const HttpRequest& r, const QString& me) {
        const Json* note = note_book::live(*s, r.params.value("id"));
        if (!note) return noteError(404, "no such note");
        const QString role = note_book::roleOf(*s, *note, me);
        if (role.isEmpty()) return noteError(403, "this note is not shared with you");
        // Views are logged for people the note is shared with, not for its owner.
        if (role != QLatin1String("owner"))
            note_share_routes::logView(*s, r.params.value("id"), me, note_book::mayEdit(role));
        Json record = note_book::recordFor(*s, *note, role);
        record["people"] = note_book::peopleOf(*s, *note, me);
        return HttpReply::json(record);
    });
    // Folder, embeds and size are all checked before the note is created, so a refused request
    // leaves no note behind.
    server.addAuthed("POST", QStringLiteral("/biz/notes"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        // A note may be filed at once, only in a folder of the caller's own.
        const Json& folderValue = jsafe::member(body, "folder");
        // Null passes as no folder given; a number or an object is refused.
        if (!folderValue.is_null() && !folderValue.is_string()) return noteError(400, "folder must be text");
        const std::string folder = jsafe::text(body, "folder");
        if (!folder.empty() && !note_book_routes::ownsFolder(*s, me, folder)) return noteError(400, "no such folder");
        const notes::Delta doc = notes::documentFromStored(jsafe::member(body, "delta"));
        if (const QString why = notes::embedsProblem(doc); !why.isEmpty())
            return HttpReply::json({{"error", why.toStdString()}}, 400);
        // The same limits as for edits, so a note cannot start out larger than editing could make
        // it.
        if (doc.length() > NoteLiveHub::kMaxNoteLength || notes::documentBytes(doc) > NoteLiveHub::kMaxNoteBytes)
            return noteError(400, "the note is too long");
        Json note = note_book::create(*s, me, QString::fromStdString(jsafe::text(body, "title")), doc);
        if (!folder.empty() && !jsafe::text(note, "id").empty()) {
            // Written to the stored record and to the local copy, because the answer is built from
            // the copy.
            s->store.edit("notes", jsafe::text(note, "id"))["folder"] = folder;
            note["folder"] = folder;
        }
        // Tags given while the note was being made belong to it from the start.
        if (const Json& tags = jsafe::member(body, "tags"); tags.is_array() && !jsafe::text(note, "id").empty()) {
            Json list = Json::array();
            for (const QString& t : note_meta_routes::cleanTags(tags)) list.push_back(t.toStdString());
            Json& stored = s->store.edit("notes", jsafe::text(note, "id"));
            // Copied here and moved only afterwards, as both places need the list.
            stored["tags"] = list;
            note["tags"] = std::move(list);
        }
        return HttpReply::json(note_book::recordFor(*s, note, QStringLiteral("owner")));
    });
    server.http.routes().addRaw("GET", QStringLiteral("/biz/notes/{id}/live"),
                                [s](RawConnection& c) { openLive(*s, c); });
    // Registered with add() to give it a body limit of its own, so the handler looks up the user
    // itself instead of being handed one.
    server.http.routes().add(
        "POST", QStringLiteral("/biz/notes/{id}/ops"),
        [s](const HttpRequest& r) {
            auto who = s->userOf(r);
            if (auto* refused = std::get_if<HttpReply>(&who)) return *refused;
            return postOps(*s, r, std::get<QString>(who));
        },
        kMaxOpsBody);
    server.addAuthed("POST", QStringLiteral("/biz/notes/{id}/presence"),
                     [s](const HttpRequest& r, const QString& me) { return postPresence(*s, r, me); });
    note_meta_routes::install(server);
}

}  // namespace fenk::backend::note_live_routes
