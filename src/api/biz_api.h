#pragma once
// The back end's REST client: one awaitable method per operation, all built on
// the request core _req. Tokens are read through the creator's functions at
// each request, so a sign-in or account switch applies to the next request.
//
// Adding an operation is one line over _req and the path helpers, e.g.
//   QCoro::Task<Json> user(QString id) { return _req("GET", "/users/" + seg(id)); }
#include "api/errors.h"
#include "api/http_client.h"
#include "api/reply_reader.h"
#include "api/url_encoding.h"

#include <QString>
#include <functional>
#include <optional>

namespace fenk::api {

struct BizRequestOptions {
    bool auth = true;                 // carry "Authorization: Bearer <imToken>"
    std::optional<Json> body;         // sent as JSON; nullopt sends no body
    std::optional<HeaderList> extra;  // more headers; they win over the bearer header
};

class BizApi {
public:
    using TokenFn = std::function<QString()>;

    BizApi(TokenFn imTokenOf, TokenFn chatTokenOf);

    TokenFn imTokenOf;
    TokenFn chatTokenOf;

    using Options = BizRequestOptions;

    // method + path below "/biz" (already encoded, query included). Completes
    // with the decoded body for 200..299, else throws BizException; transport
    // failures throw NetworkError unchanged.
    QCoro::Task<Json> _req(QByteArray method, QString path, Options options = {});

    // Path and query helpers.
    static QString seg(const QString& text) { return encodeSegment(text); }
    static QString q(const QString& text) { return encodeQueryValue(text); }
    static QString _c(const QString& id) { return QStringLiteral("/channels/") + seg(id); }
    static QString _n(const QString& id) { return QStringLiteral("/notes/") + seg(id); }
    static QString _mine(const QString& id) { return QStringLiteral("/bots/mine/") + seg(id); }
    static QString _pair(const QString& id) { return QStringLiteral("/pairs/") + seg(id); }
    // "?limit=<n>" then "&before=<cursor>" when a cursor is given.
    static QString _page(const std::optional<QString>& before, int limit);
    // "before=<cursor>", or "" without a cursor.
    static QString _b(const std::optional<QString>& before);
    // The text coercion of reply records.
    static QString _s(const Json& value) { return textOf(value); }

    // Messages: pins. Fails with PinLimitException when the chat is full.
    QCoro::Task<void> pinMessage(QString conversationID, QString clientMsgID, qint64 seq,
                                 bool forAll);

    // The error for a reply outside 200..299.
    static BizException errorOf(int status, const Json& body);
};

}  // namespace fenk::api
