/*
 * Answers lookups on a received request and builds the replies to it. The request accessors decode
 * from the raw fields on each call and store nothing, so the bytes stay as they arrived. The reply
 * builders start from a default record, set status and body, and add headers through the appending
 * call that callers can chain.
 */
#include "backend/http_types.h"

#include "util/json_bounded.h"

#include <QUrl>

namespace fenk::backend {

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Tells a header sent with an empty value from an absent one; header() gives an empty array for
// both.
bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QList<QByteArray> HttpRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> out;
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) out << v;
    return out;
}

QString HttpRequest::path() const {
    // Decoding loses the difference between "/a%2Fb" and "/a/b", so anything that splits the path
    // into segments has to work on rawPath.
    return QUrl::fromPercentEncoding(rawPath);
}

QUrlQuery HttpRequest::query() const {
    QByteArray q = rawQuery;
    // QUrlQuery leaves "+" as it is, so it becomes an encoded space first. A real plus arrives as
    // "%2B" and is not touched.
    q.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(q));
}

QString HttpRequest::queryValue(const QString& key) const {
    // Split before decoding, so an encoded "&" or "=" stays inside its value. Only the first "="
    // separates: "a=b=c" gives "b=c" for "a". The first pair with a matching key wins.
    for (const QByteArray& pair : rawQuery.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Has to come before percent-decoding: "a+b%2Bc" gives "a b+c", while the other order
        // would turn the decoded plus into a space too.
        k.replace('+', ' ');
        v.replace('+', ' ');
        if (QUrl::fromPercentEncoding(k) == key) return QUrl::fromPercentEncoding(v);
    }
    return {};
}

Json HttpRequest::json() const {
    return parseJsonOrDiscarded(std::string_view(body.constData(), size_t(body.size())));
}

HttpReply& HttpReply::header(const QByteArray& name, const QByteArray& value) {
    // Does not look for an earlier entry: setting a name twice leaves both in the list.
    headers.append({name, value});
    return *this;
}

HttpReply HttpReply::json(const Json& body, int status) {
    HttpReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    r.header("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpReply HttpReply::text(const QByteArray& body, int status, const QByteArray& contentType) {
    HttpReply r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty()) r.header("Content-Type", contentType);
    return r;
}

HttpReply HttpReply::empty(int status) {
    HttpReply r;
    r.status = status;
    return r;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace fenk::backend
