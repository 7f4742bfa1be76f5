#pragma once
// The notebook's records as the back end sends them, read leniently: a
// missing or mistyped member takes its fallback, list readers drop entries
// without their key member.
#include "notes/book/note_access.h"
#include "util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fenk::notes {

struct Note {
    QString id{}, folder{}, title{}, delta{}, thumb{};
    qint64 version = 0, updatedAt = 0;
    QString owner{}, role{};
    QStringList tags{};
    NoteAccess access{};
    QString editedBy{};
    bool shareOff = false;

    static Note fromJson(const Json& json);
    bool isOwner() const { return role == QLatin1String("owner"); }
};

struct NoteSummary {
    QString id{}, folder{}, title{}, preview{}, thumb{};
    qint64 updatedAt = 0, deletedAt = 0;
    QStringList tags{};
    bool shared = false;
    QString owner{}, role{}, editedBy{};
    bool shareOff = false;

    static NoteSummary fromJson(const Json& json);
    static QList<NoteSummary> listFrom(const Json& reply);
};

struct NoteFolder {
    QString id{}, name{};
    static QList<NoteFolder> listFrom(const Json& reply);
};

struct NoteLogEntry {
    QString user{}, kind{};
    qint64 at = 0, n = 1;
    static QList<NoteLogEntry> listFrom(const Json& reply);
};

struct NoteShare {
    QString title{}, delta{}, thumb{};
    static NoteShare fromJson(const Json& json);
};

struct NoteVersion {
    QString id{};
    qint64 at = 0;
    QStringList editors{};
    QString delta{};
    static NoteVersion fromJson(const Json& json);
    static QList<NoteVersion> listFrom(const Json& reply);
};

struct NotePublink {
    bool on = false;
    QString url{};
    std::optional<QDateTime> expiresAt{};
    bool hasPassword = false, showAuthor = true;
    qint64 views = 0;
    bool canManage = false, shareOff = false;
    static NotePublink fromJson(const Json& json);
};

// The text of a notes record member: a string as it is, else "".
QString noteText(const Json& record, std::string_view key);
// The delta text of a record, or the empty document's when missing or empty.
QString noteDelta(const Json& record);
// Trimmed, without leading "#"/"＃", at most 20 code points, no repeats
// ignoring case, at most 10.
QStringList cleanNoteTags(const QStringList& tags);
// The note's web link on the public web host.
QString noteLink(const QString& noteID);

}  // namespace fenk::notes
