/*
 * Reads a note, posts its edits and presence, and builds the address of its live channel, all on
 * the _n(noteID) path.
 */
#include "api/biz_api.h"
#include "api/origin.h"

namespace fenk::api {

QCoro::Task<Json> BizApi::note(QString noteID) {
    Json reply = co_await _req("GET", _n(noteID));
    // A missing reply becomes an empty object; any other shape throws.
    if (reply.is_null()) co_return Json::object();
    if (!reply.is_object()) throw BadReply(QStringLiteral("the note is not an object"));
    co_return reply;
}

QCoro::Task<Json> BizApi::postNoteOps(QString noteID, qint64 base, Json delta, QString cid) {
    return _send("POST", _n(noteID) + QStringLiteral("/ops"),
                 Json{{"base", base}, {"delta", std::move(delta)}, {"cid", cid.toStdString()}});
}

QCoro::Task<Json> BizApi::notePresence(QString noteID, QString cid, std::optional<Json> sel) {
    Json body{{"cid", cid.toStdString()}};
    // With no selection the key is still sent, as null.
    body["sel"] = sel ? *sel : Json();
    return _send("POST", _n(noteID) + QStringLiteral("/presence"), std::move(body));
}

QUrl BizApi::noteLiveUrl(const QString& noteID, const QString& cid, qint64 since) {
    QString path = _n(noteID) + QStringLiteral("/live?cid=") + q(cid);
    // Zero or less means no starting point, so the parameter is left out.
    if (since > 0) path += QStringLiteral("&since=") + QString::number(since);
    return Request::urlOf(bizBase() + path);
}

}  // namespace fenk::api
