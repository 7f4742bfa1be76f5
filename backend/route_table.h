#pragma once
// Routes of the local back end: method + path pattern -> handler. Patterns
// match the RAW path segment by segment, so "%2F" inside an id never splits
// it. Pattern segments: a literal; one "{name}" slot, optionally with a
// literal prefix/suffix ("{code}.json"); or a final "*" that takes the rest.
// Slot values are percent-decoded into HttpRequest::params ("*" for the rest).
// A route added later wins over an earlier one with the same match.
#include "backend/http_types.h"

#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace fenk::backend {

class RawConnection;

using Handler = std::function<HttpReply(const HttpRequest&)>;
// Takes over the connection: write what you like, now or later.
using RawHandler = std::function<void(RawConnection&)>;
// Looks at a request's head before its body is read: a reply refuses it (the
// body is never read and the connection closes), nothing lets it through. It
// may set head.ticket, held until the request is answered or dropped.
using HeadCheck = std::function<std::optional<HttpReply>(HttpRequest& head, qint64 bodyLength)>;

struct Route {
    QByteArray method;  // "*" matches every method
    QString pattern;
    Handler handler;
    RawHandler raw;
    qint64 maxBody = kMaxJsonBodyBytes;  // a longer body is refused with 413
    HeadCheck headCheck;
    bool spool = false;  // the body is written to disk as it arrives (HttpRequest::bodyFile)
};

class RouteTable {
public:
    void add(const QByteArray& method, const QString& pattern, Handler handler,
             qint64 maxBody = kMaxJsonBodyBytes);
    void addRaw(const QByteArray& method, const QString& pattern, RawHandler handler,
                qint64 maxBody = kMaxJsonBodyBytes);
    // Sets the head check of the routes with this method and pattern.
    void setHeadCheck(const QByteArray& method, const QString& pattern, HeadCheck check);
    // The routes with this method and pattern get their bodies on disk.
    void setSpooled(const QByteArray& method, const QString& pattern);
    // Removes every route with this method and pattern.
    void remove(const QByteArray& method, const QString& pattern);
    void clear() { routes_.clear(); }

    // The matching route, with request.params filled; nullptr when none. A
    // HEAD is served by the route its GET would reach unless one is for HEAD.
    const Route* match(HttpRequest& request) const;
    // True when some route has the path but not the method (for 405).
    bool pathKnown(const HttpRequest& request) const;

private:
    const Route* matchMethod(HttpRequest& request, const QByteArray& method,
                             bool anyMethod) const;

    std::vector<Route> routes_;
};

// Matches one raw path against a pattern; fills params on success.
bool matchPattern(const QString& pattern, const QByteArray& rawPath,
                  QHash<QString, QString>* params);

}  // namespace fenk::backend
