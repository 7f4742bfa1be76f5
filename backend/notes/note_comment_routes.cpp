/*
 * Keeps a note's comments as a flat list inside the note's own record, with replies pointing to a
 * top comment through "parent". Handlers check the caller's role, change the list through
 * server.store.edit and then tell the live hub, so a change is stored before anyone hears of it. A
 * new comment also sends chat tips to the people it mentions. Requests to resolve or delete name
 * only the comment, so the note is searched for first. Threads are one level deep: add enforces
 * this and remove relies on it.
 */
#include "backend/notes/note_comment_routes.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "notes/delta/delta_algebra.h"
#include "notes/delta/note_document.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QUuid>

namespace fenk::backend::note_comment_routes {

namespace {

HttpReply refusal(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

constexpr int kMaxText = 2000;
constexpr size_t kMaxMentions = 20;
constexpr size_t kMaxComments = 2000;

// The note holding a comment, and the comment's place in its list.
struct Found {
    QString noteID;
    // Counted from 0, and good only until the note's comment list changes.
    size_t index = 0;
};
// Searches note by note, so the cost grows with the number of comments in the store. It skips
// notes deleted for good but not those in the trash; callers look the note up again with
// note_book::live, which turns the latter away.
std::optional<Found> findComment(LocalServer& server, const std::string& commentID) {
    const Json& all = jsafe::member(server.data, "notes");
    if (!all.is_object()) return std::nullopt;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (jsafe::flag(it.value(), "deleted")) continue;
        const Json& list = jsafe::list(it.value(), "comments");
        for (size_t i = 0; i < list.size(); ++i)
            if (jsafe::text(list[i], "id") == commentID) return Found{QString::fromStdString(it.key()), i};
    }
    return std::nullopt;
}

// Whether owner's blacklist holds other.
bool blacklisted(const LocalServer& server, const QString& owner, const QString& other) {
    const Json& list = jsafe::member(jsafe::member(server.data, "blacks"), owner.toStdString());
    if (!list.is_array()) return false;
    return std::find(list.begin(), list.end(), Json(other.toStdString())) != list.end();
}

// Everyone a new comment mentions gets a chat tip from its author, once: only
// people who can open the note, not the author, and nobody who blacklisted
// the author (or whom the author blacklisted).
void tellMentioned(LocalServer& server, const QString& noteID, const QString& me, const Json& comment) {
    // Looks the note up afresh, since add has just edited its record.
    const Json* note = note_book::live(server, noteID);
    if (!note) return;
    const Json tip = {{"type", "fenk.note"},
                      {"op", "mention"},
                      {"note", noteID.toStdString()},
                      {"comment", jsafe::text(comment, "id")},
                      {"title", jsafe::text(*note, "title")}};
    // Holds those already tipped: if "me" mentions "a", "a" and "me", one tip goes out, to "a".
    QStringList told;
    for (const Json& m : jsafe::list(comment, "mentions")) {
        const QString user = QString::fromStdString(jsafe::textOf(m));
        if (user.isEmpty() || user == me || told.contains(user)) continue;
        if (note_book::roleOf(server, *note, user).isEmpty()) continue;
        if (blacklisted(server, user, me) || blacklisted(server, me, user)) continue;
        told << user;
        server.relay.writeTip(me, user, tip);
    }
}

HttpReply list(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json* note = note_book::live(server, r.params.value("id"));
    if (!note || note_book::roleOf(server, *note, me).isEmpty()) return refusal(404, "no such note");
    return HttpReply::json({{"comments", jsafe::list(*note, "comments")}});
}

// Any role is enough to comment, "view" included. The checks and the whole comment come first and
// the store is touched last, so a refused request changes nothing.
HttpReply add(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value("id");
    const Json* note = note_book::live(server, id);
    if (!note || note_book::roleOf(server, *note, me).isEmpty()) return refusal(404, "no such note");
    const Json body = r.json();
    const QString text = QString::fromStdString(jsafe::text(body, "text")).trimmed();
    // The length is taken after trimming, so a text of blanks counts as empty.
    if (text.isEmpty() || text.size() > kMaxText) return refusal(400, "a comment holds 1 to 2000 characters");
    const Json& comments = jsafe::list(*note, "comments");
    // Replies sit in the same list and count towards this limit too.
    if (comments.size() >= kMaxComments) return refusal(400, "too many comments on this note");
    const std::string parent = jsafe::text(body, "parent");
    Json comment = Json::object();
    // Id128 gives 32 hex digits without dashes or braces, of which the first 24 are kept.
    comment["id"] = QUuid::createUuid().toString(QUuid::Id128).left(24).toStdString();
    comment["user"] = me.toStdString();
    comment["text"] = text.toStdString();
    Json mentions = Json::array();
    // Keeps the first 20 entries that are strings. The rest are dropped without an error.
    for (const Json& m : jsafe::list(body, "mentions"))
        if (m.is_string() && mentions.size() < kMaxMentions) mentions.push_back(m);
    comment["mentions"] = std::move(mentions);
    const notes::Delta doc = note_book::document(server, id);
    qint64 index = 0, length = 0;
    if (parent.empty()) {
        // The anchor must lie inside the document.
        index = std::clamp<qint64>(jsafe::integer(body, "index"), 0, doc.length());
        length = std::clamp<qint64>(jsafe::integer(body, "length"), 0, doc.length() - index);
    } else {
        // The parent must be in this note and have no parent itself, so a reply to a reply is
        // refused. Replies have no anchor of their own: index and length stay 0 and the quote is
        // empty.
        bool parentIsTop = false;
        for (const Json& c : comments)
            parentIsTop = parentIsTop || (jsafe::text(c, "id") == parent && jsafe::text(c, "parent").empty());
        if (!parentIsTop) return refusal(400, "a reply answers a top comment of this note");
    }
    comment["index"] = index;
    comment["length"] = length;
    // The quote is cut from the stored document, not taken from the request, and holds at most 200
    // characters.
    comment["quote"] = parent.empty()
                           ? notes::documentPlainText(notes::slice(doc, index, index + length)).left(200).toStdString()
                           : std::string();
    comment["parent"] = parent;
    comment["at"] = QDateTime::currentMSecsSinceEpoch();
    comment["resolved"] = false;
    comment["resolvedBy"] = "";
    comment["gone"] = false;
    Json& stored = server.store.edit("notes", id.toStdString());
    // On a note's first comment the member does not exist yet; the lookup creates it as null, and
    // it is made an array before the append.
    if (!stored["comments"].is_array()) stored["comments"] = Json::array();
    stored["comments"].push_back(comment);
    NoteLiveHub::of(server)->tell(id, notes::LiveComment{QStringLiteral("add"), comment});
    tellMentioned(server, id, me, comment);
    return HttpReply::json(comment);
}

HttpReply resolve(LocalServer& server, const HttpRequest& r, const QString& me) {
    const auto found = findComment(server, r.params.value("id").toStdString());
    if (!found) return refusal(404, "no such comment");
    // Null when the note is in the trash. The role then stays empty, and the answer is the same
    // 404 as for an unknown comment.
    const Json* note = note_book::live(server, found->noteID);
    const QString role = note ? note_book::roleOf(server, *note, me) : QString();
    if (role.isEmpty()) return refusal(404, "no such comment");
    // A reader who may only view settles just the threads they started.
    const Json& target = jsafe::list(*note, "comments")[found->index];
    if (!note_book::mayEdit(role) && jsafe::text(target, "user") != me.toStdString())
        return refusal(403, "only editors and the comment's author resolve a thread");
    const Json body = r.json();
    const Json& resolved = jsafe::member(body, "resolved");
    // Only a JSON boolean will do: 1 or "true" is refused before anything is stored.
    if (!resolved.is_boolean()) return refusal(400, "resolved must be true or false");
    Json& stored = server.store.edit("notes", found->noteID.toStdString());
    Json& comment = stored["comments"][found->index];
    comment["resolved"] = resolved;
    // Reopening a thread clears the name, so resolvedBy is set only while the comment is resolved.
    comment["resolvedBy"] = jsafe::flag(body, "resolved") ? me.toStdString() : std::string();
    NoteLiveHub::of(server)->tell(found->noteID, notes::LiveComment{QStringLiteral("update"), comment});
    return HttpReply::json(Json::object());
}

HttpReply remove(LocalServer& server, const HttpRequest& r, const QString& me) {
    const auto found = findComment(server, r.params.value("id").toStdString());
    if (!found) return refusal(404, "no such comment");
    const Json* note = note_book::live(server, found->noteID);
    const QString role = note ? note_book::roleOf(server, *note, me) : QString();
    if (role.isEmpty()) return refusal(404, "no such comment");
    // A copy, not a reference: the list it comes from is replaced below, and the hub still needs
    // the comment after that.
    const Json comment = jsafe::list(*note, "comments")[found->index];
    // Being an editor is not enough here, unlike in resolve: only the comment's author and the
    // note's owner get past.
    if (jsafe::text(comment, "user") != me.toStdString() && role != QLatin1String("owner"))
        return refusal(403, "only the author or the note's owner deletes a comment");
    Json& stored = server.store.edit("notes", found->noteID.toStdString());
    Json kept = Json::array();
    const std::string cid = jsafe::text(comment, "id");
    // Drops the comment and its direct replies in one pass, which is enough because replies cannot
    // have replies. With A, a reply B to A, and C, deleting A leaves C, while deleting B leaves A
    // and C.
    for (const Json& c : stored["comments"])
        if (jsafe::text(c, "id") != cid && jsafe::text(c, "parent") != cid) kept.push_back(c);
    stored["comments"] = std::move(kept);
    // One message is sent, carrying the named comment only; replies removed with it are not
    // announced separately.
    NoteLiveHub::of(server)->tell(found->noteID, notes::LiveComment{QStringLiteral("delete"), comment});
    return HttpReply::json(Json::object());
}

}  // namespace

// The handlers hold a plain pointer to server, which must therefore outlive them. In the first two
// routes {id} is a note's id, in the last two a comment's.
void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/notes/{id}/comments"),
                     [s](const HttpRequest& r, const QString& me) { return list(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/notes/{id}/comments"),
                     [s](const HttpRequest& r, const QString& me) { return add(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/note-comments/{id}/resolve"),
                     [s](const HttpRequest& r, const QString& me) { return resolve(*s, r, me); });
    server.addAuthed("DELETE", QStringLiteral("/biz/note-comments/{id}"),
                     [s](const HttpRequest& r, const QString& me) { return remove(*s, r, me); });
}

}  // namespace fenk::backend::note_comment_routes
