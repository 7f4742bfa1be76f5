/*
 * Turns each notebook action into a REST call on BizApi and, where a record is wanted, the JSON
 * reply into that record. A function builds the path and body, hands them to biz._req or
 * biz._send, and either awaits and parses the reply or passes the task on so the caller gets the
 * raw JSON. No state is kept between calls. The coroutines hold BizApi by reference across their
 * suspension, so it must outlive them. Request errors pass through to the awaiting caller; only
 * updateNote translates one of them.
 */
#include "notes/book/note_requests.h"

namespace fenk::notes::book_requests {

namespace {

// The tail is appended as it stands, so it must bring its own leading slash, and a second id has
// to go through BizApi::seg at the call, as noteVersion does.
QString path(const QString& noteID, const char* tail = "") { return BizApi::_n(noteID) + QLatin1String(tail); }


// A null reply becomes an empty object, so the record readers are always handed an object. An
// array, string or number throws BadReply with the given words in its message, such as "the note
// is not an object".
Json objectOrEmpty(const Json& reply, const char* what) {
    if (reply.is_null()) return Json::object();
    if (!reply.is_object()) throw api::BadReply(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return reply;
}

// Accepts the reply to a link change as the link's state only if it is an object with an "on" key.
// Anything else, such as null or {}, leads to a second request that reads the state through
// notePublink. The id and reply are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<NotePublink> publinkOr(BizApi& biz, QString noteID, Json reply) {
    if (reply.is_object() && reply.contains("on")) co_return NotePublink::fromJson(reply);
    auto request = notePublink(biz, noteID);
    co_return co_await std::move(request);
}

}  // namespace

QString expiryWire(PublinkExpiry e) {
    switch (e) {
    case PublinkExpiry::day1: return QStringLiteral("1d");
    case PublinkExpiry::day7: return QStringLiteral("7d");
    case PublinkExpiry::day30: return QStringLiteral("30d");
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumerators.
    case PublinkExpiry::never: break;
    }
    return QStringLiteral("never");
}

QCoro::Task<QList<NoteSummary>> notes(BizApi& biz, QString q, std::optional<QString> folder, int limit, QString tag,
                                      bool trash) {
    // The offset is fixed at 0, so limit alone decides how much is asked for. With limit 200,
    // trash set and no other filter the path is "/notes?limit=200&offset=0&trash=1".
    QString p = QStringLiteral("/notes?limit=%1&offset=0").arg(limit);
    // An absent folder sends no parameter, while a present but empty one still does, so the two
    // stay distinct for the server.
    if (folder) p += QStringLiteral("&folder=") + BizApi::q(*folder);
    if (!q.trimmed().isEmpty()) p += QStringLiteral("&q=") + BizApi::q(q.trimmed());
    if (trash) p += QStringLiteral("&trash=1");
    if (!tag.isEmpty()) p += QStringLiteral("&tag=") + BizApi::q(tag);
    auto request = biz._req("GET", p);
    const Json reply = co_await std::move(request);
    co_return NoteSummary::listFrom(reply);
}

QCoro::Task<QList<NoteSummary>> sharedNotes(BizApi& biz, QString q, QString tag) {
    // Both parameters are sent even when empty, unlike in notes(), which leaves blank filters out.
    const QString p = QStringLiteral("/notes/shared?q=") + BizApi::q(q.trimmed()) + QStringLiteral("&tag=") + BizApi::q(tag);
    auto request = biz._req("GET", p);
    const Json reply = co_await std::move(request);
    co_return NoteSummary::listFrom(reply);
}

QCoro::Task<Note> note(BizApi& biz, QString noteID) {
    auto request = biz._req("GET", path(noteID));
    const Json reply = co_await std::move(request);
    co_return Note::fromJson(objectOrEmpty(reply, "the note"));
}

// Sends the version the caller holds together with the target folder, so that the server can
// refuse the move if the note has changed since.
QCoro::Task<qint64> updateNote(BizApi& biz, QString noteID, qint64 version, QString folder) {
    Json reply;
    Json body = {{"version", version}, {"folder", folder.toStdString()}};
    std::optional<NoteConflict> conflict;
    try {
        auto putting = biz._send("PUT", path(noteID), std::move(body));
        reply = co_await std::move(putting);
    } catch (const api::BizException& e) {
        if (e.status != 409) throw;
        // The conflict is kept here and thrown after the handler has ended, so NoteConflict does
        // not leave from inside the catch block. Any other status is rethrown unchanged above.
        conflict.emplace(e.message);
    }
    if (conflict) throw *conflict;
    // A reply without a usable version counts as one step forward: 7 sent and none returned gives
    // 8.
    co_return api::asInteger(api::member(reply, "version")).value_or(version + 1);
}

// An empty thumb leaves its key out of the body instead of sending "". This is a plain function
// that returns the task of _send, so awaiting it yields the reply unparsed.
QCoro::Task<Json> appendNote(BizApi& biz, QString noteID, QString delta, QString text, QString thumb) {
    Json body = {{"delta", delta.toStdString()}, {"text", text.toStdString()}};
    if (!thumb.isEmpty()) body["thumb"] = thumb.toStdString();
    return biz._send("POST", path(noteID, "/append"), std::move(body));
}

QCoro::Task<Json> restoreNote(BizApi& biz, QString noteID) { return biz._req("POST", path(noteID, "/restore")); }
QCoro::Task<Json> emptyNoteTrash(BizApi& biz) { return biz._req("DELETE", QStringLiteral("/notes/trash")); }

QCoro::Task<QList<NoteFolder>> noteFolders(BizApi& biz) {
    auto request = biz._req("GET", QStringLiteral("/note-folders"));
    const Json reply = co_await std::move(request);
    co_return NoteFolder::listFrom(reply);
}

QCoro::Task<NoteFolder> addNoteFolder(BizApi& biz, QString name) {
    Json body = {{"name", name.toStdString()}};
    auto request = biz._send("POST", QStringLiteral("/note-folders"), std::move(body));
    const Json reply = objectOrEmpty(co_await std::move(request), "the folder");
    // May refer into reply, which therefore has to stay alive while id is used. A null id becomes
    // an empty string.
    const Json& id = api::member(reply, "id");
    NoteFolder f{id.is_null() ? QString() : api::textOf(id), noteText(reply, "name")};
    // Only a missing or non-string name falls back to the requested one; a string in the reply
    // wins, even if it differs from what was sent.
    if (!api::member(reply, "name").is_string()) f.name = name;
    co_return f;
}

QCoro::Task<Json> renameNoteFolder(BizApi& biz, QString folderID, QString name) {
    return biz._send("PUT", QStringLiteral("/note-folders/") + BizApi::seg(folderID), {{"name", name.toStdString()}});
}

QCoro::Task<Json> deleteNoteFolder(BizApi& biz, QString folderID) {
    return biz._req("DELETE", QStringLiteral("/note-folders/") + BizApi::seg(folderID));
}

QCoro::Task<QStringList> noteTags(BizApi& biz) {
    auto request = biz._req("GET", QStringLiteral("/note-tags"));
    const Json reply = co_await std::move(request);
    QStringList out;
    // Entries without a non-empty "tag" text are skipped; the reply's order and any duplicates are
    // kept.
    for (const Json& t : api::list(reply, "tags"))
        if (!noteText(t, "tag").isEmpty()) out.append(noteText(t, "tag"));
    co_return out;
}

QCoro::Task<QList<NoteSummary>> groupNotes(BizApi& biz, QString groupID) {
    auto request = biz._req("GET", QStringLiteral("/note-groups/") + BizApi::seg(groupID) + QStringLiteral("/notes"));
    const Json reply = co_await std::move(request);
    co_return NoteSummary::listFrom(reply);
}

QCoro::Task<Json> setNoteAccess(BizApi& biz, QString noteID, NoteAccess access) {
    return biz._send("PUT", path(noteID, "/access"), {{"access", access.toJson()}});
}

// The flag is inverted: true turns sharing off, and the result has the same sense.
QCoro::Task<bool> setNoteSharing(BizApi& biz, QString noteID, bool off) {
    Json body = {{"off", off}};
    auto request = biz._send("PUT", path(noteID, "/sharing"), std::move(body));
    const Json reply = co_await std::move(request);
    const Json& v = api::member(reply, "shareOff");
    // The server's boolean is preferred over the requested value. With off true and no boolean
    // "shareOff" in the reply, the result is true.
    co_return v.is_boolean() ? v.get<bool>() : off;
}

QCoro::Task<NotePublink> notePublink(BizApi& biz, QString noteID) {
    auto request = biz._req("GET", path(noteID, "/publink"));
    const Json reply = co_await std::move(request);
    co_return NotePublink::fromJson(objectOrEmpty(reply, "the public link"));
}

QCoro::Task<NotePublink> putNotePublink(BizApi& biz, QString noteID, std::optional<PublinkExpiry> expiry, bool on,
                                        std::optional<QString> password, bool showAuthor) {
    Json body = {{"on", on}};
    // Without an expiry the key is left out altogether, whereas an absent password below is sent
    // as an explicit null. An empty password string goes out as "", which is a third case distinct
    // from null.
    if (expiry) body["expiry"] = expiryWire(*expiry).toStdString();
    body["password"] = password ? Json(password->toStdString()) : Json();
    body["showAuthor"] = showAuthor;
    auto request = biz._send("PUT", path(noteID, "/publink"), std::move(body));
    Json reply = co_await std::move(request);
    // A reply that does not describe the link costs one further read, so the caller gets the
    // link's state either way.
    auto reading = publinkOr(biz, noteID, std::move(reply));
    co_return co_await std::move(reading);
}

QCoro::Task<NotePublink> regenerateNotePublink(BizApi& biz, QString noteID) {
    auto request = biz._req("POST", path(noteID, "/publink/regenerate"));
    Json reply = co_await std::move(request);
    auto reading = publinkOr(biz, noteID, std::move(reply));
    co_return co_await std::move(reading);
}

QCoro::Task<NoteCard> shareNote(BizApi& biz, QString noteID) {
    auto request = biz._req("POST", path(noteID, "/share"));
    const Json reply = objectOrEmpty(co_await std::move(request), "the share");
    co_return NoteCard{noteText(reply, "shareID"), {}, noteText(reply, "title"), noteText(reply, "preview"),
                       noteText(reply, "thumb")};
}

QCoro::Task<NoteShare> noteShare(BizApi& biz, QString shareID) {
    auto request = biz._req("GET", QStringLiteral("/note-shares/") + BizApi::seg(shareID));
    const Json reply = co_await std::move(request);
    co_return NoteShare::fromJson(objectOrEmpty(reply, "the share"));
}

QCoro::Task<QList<NoteLogEntry>> noteLog(BizApi& biz, QString noteID, int offset) {
    // The page size is fixed at 50, so a caller walks the log with offsets 0, 50, 100 and so on.
    auto request = biz._req("GET", path(noteID, "/log") + QStringLiteral("?offset=%1&limit=50").arg(offset));
    const Json reply = co_await std::move(request);
    co_return NoteLogEntry::listFrom(reply);
}

QCoro::Task<QList<NoteVersion>> noteVersions(BizApi& biz, QString noteID) {
    auto request = biz._req("GET", path(noteID, "/versions"));
    const Json reply = co_await std::move(request);
    co_return NoteVersion::listFrom(reply);
}

QCoro::Task<NoteVersion> noteVersion(BizApi& biz, QString noteID, QString versionID) {
    auto request = biz._req("GET", path(noteID, "/versions/") + BizApi::seg(versionID));
    const Json reply = co_await std::move(request);
    co_return NoteVersion::fromJson(objectOrEmpty(reply, "the version"));
}

QCoro::Task<Json> restoreNoteVersion(BizApi& biz, QString noteID, QString versionID) {
    return biz._req("POST", path(noteID, "/versions/") + BizApi::seg(versionID) + QStringLiteral("/restore"));
}

}  // namespace fenk::notes::book_requests
