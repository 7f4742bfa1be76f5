/*
 * Posts text to a URL and returns the reply's body as text, throwing ApiException for a server
 * error or an empty body.
 */
#include "api/post_text.h"

#include "services/i18n.h"

namespace fenk::api {

QCoro::Task<QString> postText(QString url, HeaderList headers, QString text) {
    Request request;
    request.method = "POST";
    request.url = Request::urlOf(url);
    request.headers = std::move(headers);
    request.body = text.toUtf8();
    request.responseType = ResponseType::Text;
    const Response reply = co_await sharedClient().send(std::move(request));
    // A 404 with a body is returned just like a 200, while an empty 200 throws with code 200;
    // transport failures pass through as NetworkError.
    if (reply.status < 500 && !reply.bytes.isEmpty()) co_return QString::fromUtf8(reply.bytes);
    const int code = reply.status == 0 ? -1 : reply.status;
    throw ApiException(code, i18n::t(QStringLiteral("app.api.http.serverDown"),
                                     {{QStringLiteral("status"), reply.status}}));
}

}  // namespace fenk::api
