/*
 * Builds paths and JSON bodies for live note editing and hands them to the request core of BizApi.
 * note() and createNote() await the reply and check that it is an object; the other requests
 * return the core's task as it is, so its reply and failures go straight to the caller.
 * noteLiveUrl() sends nothing and only builds the address for the stream.
 */
#include "notes/live/live_requests.h"

#include "api/origin.h"

namespace fenk::notes::live_requests {

using api::BizApi;

QCoro::Task<Json> note(BizApi& biz, QString noteID) {
    Json reply = co_await biz._req("GET", BizApi::_n(noteID));
    // Tested before the object check, since null is not an object either and would otherwise throw
    // BadReply.
    if (reply.is_null()) co_return Json::object();
    if (!reply.is_object()) throw api::BadReply(QStringLiteral("the note is not an object"));
    co_return reply;
}

QCoro::Task<Json> postNoteOps(BizApi& biz, QString noteID, qint64 base, Json delta, QString cid) {
    return biz._send("POST", BizApi::_n(noteID) + QStringLiteral("/ops"),
                     Json{{"base", base}, {"delta", std::move(delta)}, {"cid", cid.toStdString()}});
}

QCoro::Task<Json> notePresence(BizApi& biz, QString noteID, QString cid, std::optional<Json> sel) {
    Json body{{"cid", cid.toStdString()}};
    // Without a selection the key is still sent, as null.
    body["sel"] = sel ? *sel : Json();
    return biz._send("POST", BizApi::_n(noteID) + QStringLiteral("/presence"), std::move(body));
}

QCoro::Task<Json> createNote(BizApi& biz, QString title, QString folder, QString delta, QString text,
                             QString thumb, std::optional<QStringList> tags) {
    Json body{{"folder", folder.toStdString()},
              {"title", title.toStdString()},
              {"delta", delta.toStdString()},
              {"text", text.toStdString()},
              {"thumb", thumb.toStdString()}};
    // No list leaves "tags" out; an empty list is sent as [].
    if (tags) {
        Json list = Json::array();
        for (const QString& t : *tags) list.push_back(t.toStdString());
        body["tags"] = std::move(list);
    }
    Json reply = co_await biz._send("POST", QStringLiteral("/notes"), std::move(body));
    if (!reply.is_object()) throw api::BadReply(QStringLiteral("the note is not an object"));
    co_return reply;
}

QCoro::Task<Json> patchNoteMeta(BizApi& biz, QString noteID, std::optional<QStringList> tags,
                                std::optional<QString> title) {
    // Made an object at once, so that a call with neither value sends {} and not null.
    Json body = Json::object();
    if (title) body["title"] = title->toStdString();
    if (tags) {
        Json list = Json::array();
        for (const QString& t : *tags) list.push_back(t.toStdString());
        body["tags"] = std::move(list);
    }
    return biz._send("PATCH", BizApi::_n(noteID) + QStringLiteral("/meta"), std::move(body));
}

QUrl noteLiveUrl(const QString& noteID, const QString& cid, std::optional<qint64> since) {
    QString path = BizApi::_n(noteID) + QStringLiteral("/live?cid=") + BizApi::q(cid);
    // Revision 0 gives "&since=0"; a negative one such as -1 counts as none.
    if (since && *since >= 0) path += QStringLiteral("&since=") + QString::number(*since);
    return api::Request::urlOf(api::bizBase() + path);
}

}  // namespace fenk::notes::live_requests
