/*
 * Stores pending edits, pending title and tags, and unfinished new notes as JSON files in one
 * folder, all through put(), get() and drop(). Writing is best effort: a bad name, an empty folder
 * path or a failed write is passed over silently. Reading is strict: what does not parse or lacks
 * its needed fields counts as not there. A record with nothing pending has its file removed
 * instead of written.
 */
#include "notes/live/note_journal.h"

#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "util/json_bounded.h"
#include "util/json_safe.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace fenk::notes {

namespace {

// Names become file names: note ids and our own keys only, with our own
// suffixes.
bool safeName(const QString& name) {
    // The pattern covers the whole name, so a slash or a dot outside the two suffixes is refused:
    // "abc.edits" passes, "../abc" does not. The limit of 80 does not count the suffix.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z_-]{1,80}(\\.edits|\\.meta)?$"));
    return re.match(name).hasMatch();
}

Json deltaJson(const std::optional<Delta>& d) { return d ? deltaToJson(*d) : Json(); }

// An empty delta reads as none, so callers need only test whether a value is there.
std::optional<Delta> deltaOf(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    auto d = deltaFromJson(value);
    if (!d || d->empty()) return std::nullopt;
    return normalizedLineBreaks(*d);
}

// Entries that are not strings are skipped, and so are those after the 64th. An empty array gives
// an empty list, which differs from none: the first is a pending change to no tags, the second no
// change.
std::optional<QStringList> textList(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    QStringList out;
    for (const Json& t : value)
        if (t.is_string() && out.size() < 64) out << QString::fromStdString(t.get<std::string>());
    return out;
}

Json listJson(const QStringList& list) {
    Json out = Json::array();
    for (const QString& t : list) out.push_back(t.toStdString());
    return out;
}

}  // namespace

NoteJournal::NoteJournal(QString folder) : folder_(std::move(folder)) {}

QString NoteJournal::file(const QString& name) const { return folder_ + QLatin1Char('/') + name + ".json"; }

void NoteJournal::put(const QString& name, const Json& value) {
    if (folder_.isEmpty() || !safeName(name)) return;
    QDir().mkpath(folder_);
    const QString path = file(name), part = path + ".part";
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const std::string text = value.dump();
    const bool written = out.write(text.data(), qint64(text.size())) == qint64(text.size());
    // Closing flushes QFile's buffer, so it has to come before the rename.
    out.close();
    // After a short write only the part file goes; the earlier file stays as it was.
    if (!written) {
        QFile::remove(part);
        return;
    }
    // rename(2) replaces the old file in one step: a reader sees one or the other.
    if (std::rename(part.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) QFile::remove(part);
}

void NoteJournal::drop(const QString& name) {
    if (folder_.isEmpty() || !safeName(name)) return;
    QFile::remove(file(name));
}

// Every failure gives null, so callers test is_object() and nothing else.
Json NoteJournal::get(const QString& name) const {
    if (folder_.isEmpty() || !safeName(name)) return Json();
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxFileBytes) return Json();
    const Json value = parseJsonOrDiscarded(in.readAll().toStdString());
    return value.is_object() ? value : Json();
}

std::optional<JournalEdits> NoteJournal::edits(const QString& noteID) const {
    const Json j = get(noteID + ".edits");
    if (!j.is_object()) return std::nullopt;
    JournalEdits e;
    e.cid = QString::fromStdString(jsafe::text(j, "cid"));
    e.rev = jsafe::integer(j, "rev", -1);
    e.outstanding = deltaOf(jsafe::member(j, "outstanding"));
    e.buffer = deltaOf(jsafe::member(j, "buffer"));
    // A missing "rev" has read as -1 and is refused here, while 0 is a valid base. Without a
    // usable client id or any delta there is nothing to replay.
    if (!safeName(e.cid) || e.rev < 0 || (!e.outstanding && !e.buffer)) return std::nullopt;
    return e;
}

void NoteJournal::setEdits(const QString& noteID, const JournalEdits& edits) {
    if (!edits.outstanding && !edits.buffer) return drop(noteID + ".edits");
    put(noteID + ".edits", {{"cid", edits.cid.toStdString()},
                            {"rev", edits.rev},
                            {"outstanding", deltaJson(edits.outstanding)},
                            {"buffer", deltaJson(edits.buffer)}});
}

std::optional<JournalMeta> NoteJournal::meta(const QString& noteID) const {
    const Json j = get(noteID + ".meta");
    if (!j.is_object()) return std::nullopt;
    JournalMeta m;
    if (const Json& t = jsafe::member(j, "title"); t.is_string())
        m.title = QString::fromStdString(t.get<std::string>()).left(200);
    m.tags = textList(jsafe::member(j, "tags"));
    // A title that is present but empty still counts as pending.
    if (!m.title && !m.tags) return std::nullopt;
    return m;
}

void NoteJournal::setMeta(const QString& noteID, const JournalMeta& meta) {
    if (!meta.title && !meta.tags) return drop(noteID + ".meta");
    // An absent value is written as null, which meta() reads back as none.
    put(noteID + ".meta", {{"title", meta.title ? Json(meta.title->toStdString()) : Json()},
                           {"tags", meta.tags ? listJson(*meta.tags) : Json()}});
}

std::vector<JournalNewNote> NoteJournal::newNotes() const {
    std::vector<JournalNewNote> out;
    if (folder_.isEmpty()) return out;
    // Sorted by name, so the order is that of the keys. A leftover "new-1.json.part" does not
    // match the pattern.
    const QStringList names = QDir(folder_).entryList({QStringLiteral("new-*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // Cuts ".json": "new-12.json" gives the key "new-12".
        const QString key = name.chopped(5);
        const Json j = get(key);
        if (!j.is_object()) continue;
        JournalNewNote n;
        n.key = key;
        n.title = QString::fromStdString(jsafe::text(j, "title")).left(200);
        n.folder = QString::fromStdString(jsafe::text(j, "folder"));
        n.tags = textList(jsafe::member(j, "tags")).value_or(QStringList());
        n.doc = documentFromStored(jsafe::member(j, "doc"));
        out.push_back(std::move(n));
    }
    return out;
}

void NoteJournal::setNewNote(const JournalNewNote& note) {
    // newNotes() finds its files by this prefix; under another key the note would be written but
    // not listed.
    if (!note.key.startsWith(QLatin1String("new-"))) return;
    put(note.key, {{"title", note.title.toStdString()},
                   {"folder", note.folder.toStdString()},
                   {"tags", listJson(note.tags)},
                   {"doc", deltaToJson(note.doc)}});
}

void NoteJournal::dropNewNote(const QString& key) {
    // The prefix test keeps a key such as "abc.edits" from removing another record's file.
    if (key.startsWith(QLatin1String("new-"))) drop(key);
}

}  // namespace fenk::notes
