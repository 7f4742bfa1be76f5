#pragma once
// The notebook's back-end requests (below "/biz", through the REST client's
// request core): lists, folders, tags, trash, moving with a version check,
// access rules, the re-sharing switch, snapshot shares, the public link, the
// access log and versions.
#include "api/biz_api.h"
#include "api/errors.h"
#include "notes/book/note_card.h"
#include "notes/book/note_records.h"

#include <optional>

namespace fenk::notes::book_requests {

// A move refused because the note changed meanwhile (status 409).
class NoteConflict : public api::Error {
public:
    explicit NoteConflict(QString message) : api::Error(message), message(std::move(message)) {}
    QString message;
};

enum class PublinkExpiry { never, day1, day7, day30 };
QString expiryWire(PublinkExpiry e);

using api::BizApi;

QCoro::Task<QList<NoteSummary>> notes(BizApi& biz, QString q, std::optional<QString> folder, int limit = 200,
                                      QString tag = {}, bool trash = false);
QCoro::Task<QList<NoteSummary>> sharedNotes(BizApi& biz, QString q, QString tag = {});
QCoro::Task<Note> note(BizApi& biz, QString noteID);
// The new version; NoteConflict on 409.
QCoro::Task<qint64> updateNote(BizApi& biz, QString noteID, qint64 version, QString folder);
QCoro::Task<Json> appendNote(BizApi& biz, QString noteID, QString delta, QString text, QString thumb);
QCoro::Task<Json> restoreNote(BizApi& biz, QString noteID);
QCoro::Task<Json> emptyNoteTrash(BizApi& biz);
QCoro::Task<QList<NoteFolder>> noteFolders(BizApi& biz);
QCoro::Task<NoteFolder> addNoteFolder(BizApi& biz, QString name);
QCoro::Task<Json> renameNoteFolder(BizApi& biz, QString folderID, QString name);
QCoro::Task<Json> deleteNoteFolder(BizApi& biz, QString folderID);
QCoro::Task<QStringList> noteTags(BizApi& biz);
QCoro::Task<QList<NoteSummary>> groupNotes(BizApi& biz, QString groupID);

QCoro::Task<Json> setNoteAccess(BizApi& biz, QString noteID, NoteAccess access);
QCoro::Task<bool> setNoteSharing(BizApi& biz, QString noteID, bool off);
QCoro::Task<NotePublink> notePublink(BizApi& biz, QString noteID);
QCoro::Task<NotePublink> putNotePublink(BizApi& biz, QString noteID, std::optional<PublinkExpiry> expiry, bool on,
                                        std::optional<QString> password, bool showAuthor);
QCoro::Task<NotePublink> regenerateNotePublink(BizApi& biz, QString noteID);
// The card of a new snapshot (its note member empty).
QCoro::Task<NoteCard> shareNote(BizApi& biz, QString noteID);
QCoro::Task<NoteShare> noteShare(BizApi& biz, QString shareID);
QCoro::Task<QList<NoteLogEntry>> noteLog(BizApi& biz, QString noteID, int offset);
QCoro::Task<QList<NoteVersion>> noteVersions(BizApi& biz, QString noteID);
QCoro::Task<NoteVersion> noteVersion(BizApi& biz, QString noteID, QString versionID);
QCoro::Task<Json> restoreNoteVersion(BizApi& biz, QString noteID, QString versionID);

}  // namespace fenk::notes::book_requests
