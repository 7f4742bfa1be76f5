#pragma once
// The back-end requests of live note editing, built on the REST client's
// request core (paths below "/biz", bearer token, JSON bodies).
#include "api/biz_api.h"

#include <optional>

namespace fenk::notes::live_requests {

// GET "/notes/<id>": the note record as it came ({} for a null reply);
// "version" is its revision.
QCoro::Task<Json> note(api::BizApi& biz, QString noteID);
// POST "/notes/<id>/ops" {"base", "delta": {"ops": [...]}, "cid"}
QCoro::Task<Json> postNoteOps(api::BizApi& biz, QString noteID, qint64 base, Json delta, QString cid);
// POST "/notes/<id>/presence" {"cid", "sel": {"index", "length"} or null}
QCoro::Task<Json> notePresence(api::BizApi& biz, QString noteID, QString cid, std::optional<Json> sel);
// POST "/notes" {"folder", "title", "delta" (JSON text), "text", "thumb"} plus "tags" when given: the new note.
QCoro::Task<Json> createNote(api::BizApi& biz, QString title, QString folder, QString delta, QString text,
                             QString thumb, std::optional<QStringList> tags);
// PATCH "/notes/<id>/meta" with "title" and "tags" only when given.
QCoro::Task<Json> patchNoteMeta(api::BizApi& biz, QString noteID, std::optional<QStringList> tags,
                                std::optional<QString> title);
// The stream's URL: "/biz/notes/<id>/live?cid=<cid>", then "&since=<since>" when
// resuming. A session resuming from revision 0 sends "&since=0": leaving it out
// would ask for the whole note and drop the edits not yet taken.
QUrl noteLiveUrl(const QString& noteID, const QString& cid, std::optional<qint64> since);

}  // namespace fenk::notes::live_requests
