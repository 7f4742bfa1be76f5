#pragma once
// The request and reply records of the local back end. A request keeps the
// target exactly as the client sent it, so tests can check percent-encoding.
#include "util/json.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <memory>

namespace fenk::backend {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The body a route takes unless it says otherwise (JSON requests).
constexpr qint64 kMaxJsonBodyBytes = 1024 * 1024;

struct HttpRequest {
    QByteArray method;      // as sent, e.g. "GET"
    QByteArray target;      // the raw request target: path plus "?query"
    QByteArray rawPath;     // target before "?", still percent-encoded
    QByteArray rawQuery;    // target after "?", without it; empty when absent
    bool hasQuery = false;  // a "?" was present (even with nothing after it)
    QByteArray version;     // "HTTP/1.1"
    HeaderList headers;     // in arrival order, names as sent
    QByteArray body;
    // The body of a spooled route (routes.setSpooled), on disk; body stays empty.
    std::shared_ptr<QFile> bodyFile{};
    // Held for as long as the request lives (a head check's count of requests under way).
    std::shared_ptr<void> ticket{};
    QHash<QString, QString> params;  // path pattern slots, percent-decoded
    QString client{};                // the peer's address (guess limits per address)

    // First value of a header (name compared without case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QList<QByteArray> headerValues(const QByteArray& name) const;
    // The path with percent-encoding removed.
    QString path() const;
    QUrlQuery query() const;
    // A query value, form-decoded ("+" is a space); empty when absent.
    QString queryValue(const QString& key) const;
    // The body parsed as JSON; a discarded value when it is not JSON or nests
    // deeper than kMaxJsonDepth.
    Json json() const;
};

struct HttpReply {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    HttpReply& header(const QByteArray& name, const QByteArray& value);
    static HttpReply json(const Json& body, int status = 200);
    static HttpReply text(const QByteArray& body, int status = 200,
                          const QByteArray& contentType = "text/plain; charset=utf-8");
    static HttpReply empty(int status = 204);
};

QByteArray reasonPhrase(int status);

}  // namespace fenk::backend
