/*
 * Turns back-end replies into the notebook's structs, and holds the tag clean-up and the web link
 * of a note. The fromJson readers go member by member through noteText(), num() and textList(), so
 * one bad member costs only its own value. Most lists go through listOf(), which checks the key
 * member and then calls the reader for the entry; log entries have no id and are filtered by their
 * own loop.
 */
#include "notes/book/note_records.h"
#include "util/json_string.h"

#include "api/reply_reader.h"
#include "services/share_link.h"

namespace fenk::notes {

namespace {

// Entries that are not strings, or are empty, are skipped; order and repeats are kept.
QStringList textList(const Json& record, std::string_view key) {
    QStringList out;
    for (const Json& v : api::list(record, key))
        if (v.is_string() && !v.get_ref<const std::string&>().empty()) out.append(QString::fromStdString(jsafe::stringOnly(v)));
    return out;
}

qint64 num(const Json& record, std::string_view key, qint64 fallback = 0) {
    return api::asInteger(api::member(record, key)).value_or(fallback);
}

// T appears only in the result, so callers must name it; Read is deduced from the function or
// lambda passed in.
template <typename T, typename Read>
QList<T> listOf(const Json& reply, std::string_view listKey, std::string_view idKey, Read read) {
    QList<T> out;
    for (const Json& item : api::list(reply, listKey))
        if (item.is_object() && !noteText(item, idKey).isEmpty()) out.append(read(item));
    return out;
}

}  // namespace

QString noteText(const Json& record, std::string_view key) {
    const Json& v = api::member(record, key);
    return QString::fromStdString(jsafe::stringOnly(v));
}

QString noteDelta(const Json& record) {
    const QString d = noteText(record, "delta");
    // The empty document is a single newline and not an empty list of operations, so whoever takes
    // the delta gets a document with one line.
    return d.isEmpty() ? QStringLiteral(R"({"ops":[{"insert":"\n"}]})") : d;
}

Note Note::fromJson(const Json& j) {
    Note n;
    n.id = noteText(j, "id");
    n.folder = noteText(j, "folder");
    n.title = noteText(j, "title");
    n.delta = noteDelta(j);
    n.thumb = noteText(j, "thumb");
    n.version = num(j, "version");
    n.updatedAt = num(j, "updatedAt");
    n.owner = noteText(j, "owner");
    n.role = noteText(j, "role");
    // A note without a role is taken as the reader's own, so isOwner() is true for it. NoteSummary
    // does not do this and leaves the role empty.
    if (n.role.isEmpty()) n.role = QStringLiteral("owner");
    n.tags = textList(j, "tags");
    // Without an access object the rules stay at their defaults, for which isPrivate() is true.
    if (api::member(j, "access").is_object()) n.access = NoteAccess::fromJson(api::member(j, "access"));
    n.editedBy = noteText(j, "editedBy");
    // Only a literal true counts: 1 or "true" compares unequal and gives false, without the
    // exception a typed get would throw.
    n.shareOff = api::member(j, "shareOff") == Json(true);
    return n;
}

NoteSummary NoteSummary::fromJson(const Json& j) {
    NoteSummary s;
    s.id = noteText(j, "id");
    s.folder = noteText(j, "folder");
    s.title = noteText(j, "title");
    s.preview = noteText(j, "preview");
    s.thumb = noteText(j, "thumb");
    s.updatedAt = num(j, "updatedAt");
    s.deletedAt = num(j, "deletedAt");
    s.tags = textList(j, "tags");
    s.shared = api::member(j, "shared") == Json(true);
    s.owner = noteText(j, "owner");
    s.role = noteText(j, "role");
    s.editedBy = noteText(j, "editedBy");
    s.shareOff = api::member(j, "shareOff") == Json(true);
    return s;
}

QList<NoteSummary> NoteSummary::listFrom(const Json& reply) {
    return listOf<NoteSummary>(reply, "notes", "id", NoteSummary::fromJson);
}

QList<NoteFolder> NoteFolder::listFrom(const Json& reply) {
    return listOf<NoteFolder>(reply, "folders", "id",
                              [](const Json& j) { return NoteFolder{noteText(j, "id"), noteText(j, "name")}; });
}

QList<NoteLogEntry> NoteLogEntry::listFrom(const Json& reply) {
    QList<NoteLogEntry> out;
    for (const Json& j : api::list(reply, "items")) {
        if (!j.is_object()) continue;
        NoteLogEntry e{noteText(j, "user"), noteText(j, "kind"), num(j, "at"), num(j, "n", 1)};
        // An entry stands for at least one event: a missing count becomes 1 through the fallback,
        // and 0 or -3 is raised to 1 here.
        if (e.n <= 0) e.n = 1;
        // Entries need a user, except those of kind "public", which are kept without one.
        if (!e.user.isEmpty() || e.kind == QLatin1String("public")) out.append(e);
    }
    return out;
}

NoteShare NoteShare::fromJson(const Json& j) { return {noteText(j, "title"), noteDelta(j), noteText(j, "thumb")}; }

NoteVersion NoteVersion::fromJson(const Json& j) {
    NoteVersion v;
    v.id = noteText(j, "id");
    v.at = num(j, "at");
    for (const Json& e : api::list(j, "editors"))
        if (e.is_string()) v.editors.append(QString::fromStdString(jsafe::stringOnly(e)));
    // Read directly and not through noteDelta(), so a version sent without its text keeps an empty
    // delta and can be told from an empty document.
    v.delta = noteText(j, "delta");
    return v;
}

QList<NoteVersion> NoteVersion::listFrom(const Json& reply) {
    return listOf<NoteVersion>(reply, "versions", "id", NoteVersion::fromJson);
}

NotePublink NotePublink::fromJson(const Json& j) {
    NotePublink p;
    p.on = api::member(j, "on") == Json(true);
    p.url = noteText(j, "url");
    // The expiry may come as ISO text or as milliseconds since the epoch. Text that does not
    // parse, zero and negative numbers leave expiresAt unset.
    const Json& e = api::member(j, "expiresAt");
    if (e.is_string() && !e.get_ref<const std::string&>().empty()) {
        const QDateTime t = QDateTime::fromString(QString::fromStdString(jsafe::stringOnly(e)), Qt::ISODateWithMs);
        if (t.isValid()) p.expiresAt = t.toLocalTime();
    } else if (e.is_number() && api::asInteger(e).value_or(0) > 0) {
        // The dereference relies on the test above: value_or(0) is greater than 0 only when there
        // is a value.
        p.expiresAt = QDateTime::fromMSecsSinceEpoch(*api::asInteger(e));
    }
    p.hasPassword = api::member(j, "hasPassword") == Json(true);
    // The other way round from the flags around it: a missing or mistyped member means true, and
    // only a literal false hides the author.
    p.showAuthor = api::member(j, "showAuthor") != Json(false);
    p.views = num(j, "views");
    p.canManage = api::member(j, "canManage") == Json(true);
    p.shareOff = api::member(j, "shareOff") == Json(true);
    return p;
}

QStringList cleanNoteTags(const QStringList& tags) {
    QStringList out;
    for (QString tag : tags) {
        // The limit counts tags kept, not tags read, so blanks and repeats do not use up places.
        if (out.size() >= 10) break;
        tag = tag.trimmed();
        while (tag.startsWith(QChar('#')) || tag.startsWith(QChar(0xFF03))) tag.remove(0, 1);
        // Trimmed again because removing the mark can expose a space: "# travel" becomes "travel".
        // A tag of marks alone ends up empty and is skipped.
        tag = tag.trimmed();
        if (tag.isEmpty()) continue;
        // Counted in code points so that the cut cannot split a surrogate pair: 25 emoji outside
        // the basic plane take 50 QChars but count as 25 and are cut to 20. The cut may end on a
        // space, hence the last trim.
        const QList<uint> points = tag.toUcs4();
        if (points.size() > 20)
            tag = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 20).trimmed();
        bool seen = false;
        // Compared after shortening, so two long tags that share their first 20 code points count
        // as one. The first spelling wins: "Work", "work" gives "Work".
        for (const QString& t : out) seen = seen || t.toLower() == tag.toLower();
        if (!seen) out.append(tag);
    }
    return out;
}

// The host is asked of share_link on each call and not stored here; the id goes into the path as
// given.
QString noteLink(const QString& noteID) {
    return QStringLiteral("https://") + share_link::linkHosts().webHost + QStringLiteral("/note/") + noteID;
}

}  // namespace fenk::notes
