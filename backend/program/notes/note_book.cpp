/*
 * Finds notes in the server's shared documents, works out what a user may do with one, and creates
 * records and the form sent to a reader. Lookups return pointers into server.data, while create
 * goes through store.edit so that the change is committed. The role from roleOf is what mayEdit
 * and recordFor take, and neither checks it again.
 */
#include "backend/program/notes/note_book.h"

#include "backend/program/local_server.h"
#include "notes/delta/note_document.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QUuid>

namespace fenk::backend::note_book {

const Json* find(LocalServer& server, const QString& noteID) {
    const Json& all = jsafe::member(server.data, "notes");
    const Json& note = jsafe::member(all, noteID.toStdString());
    return note.is_object() ? &note : nullptr;
}

// Gives nullptr both for a deleted note and for one that never existed; only find tells them
// apart.
const Json* live(LocalServer& server, const QString& noteID) {
    const Json* note = find(server, noteID);
    return note && !jsafe::flag(*note, "deleted") ? note : nullptr;
}

QString roleOf(const Json& note, const QString& userID) {
    // Otherwise an empty ID would equal an empty "owner" and be given the owner's role.
    if (userID.isEmpty()) return {};
    const std::string me = userID.toStdString();
    if (jsafe::text(note, "owner") == me) return QStringLiteral("owner");
    for (const Json& rule : jsafe::list(jsafe::object(note, "access"), "users")) {
        // The first rule with a known role wins: "view" then "edit" for one user gives "view". A
        // rule with another role is passed over and the search goes on.
        if (jsafe::text(rule, "id") != me) continue;
        const std::string role = jsafe::text(rule, "role");
        if (role == "edit" || role == "view") return QString::fromStdString(role);
    }
    return {};
}

bool mayEdit(const QString& role) { return role == QLatin1String("owner") || role == QLatin1String("edit"); }

Json create(LocalServer& server, const QString& owner, const QString& title, const notes::Delta& doc) {
    // 24 hex digits: the form note links carry.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(24);
    // A doc without the closing line break is replaced whole, not completed.
    const notes::Delta body = notes::endsWithLineBreak(doc) ? doc : notes::emptyDocument();
    Json& note = server.store.edit("notes", id.toStdString());
    // The empty user list leaves the owner as the only one with a role. The title is cut to 200
    // characters before trimming, so it may end up shorter.
    note = Json{{"id", id.toStdString()},
                {"owner", owner.toStdString()},
                {"title", title.left(200).trimmed().toStdString()},
                {"folder", ""},
                {"tags", Json::array()},
                {"delta", notes::documentToStoredText(body).toStdString()},
                {"version", 0},
                {"updatedAt", QDateTime::currentMSecsSinceEpoch()},
                {"access", {{"users", Json::array()}}}};
    return note;
}

// Copies named keys only, so "access", which lists the other users, is not sent to a reader.
Json recordFor(const Json& note, const QString& role) {
    Json out = Json::object();
    for (const char* key : {"id", "owner", "title", "folder", "tags", "delta", "version", "updatedAt", "editedBy"})
        out[key] = jsafe::member(note, key);
    out["role"] = role.toStdString();
    return out;
}

}  // namespace fenk::backend::note_book
