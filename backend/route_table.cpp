/*
 * Keeps the back end's routes in the order they were added and finds the one that serves a
 * request. A lookup walks the list from the newest route, filters by method, then lets
 * matchPattern compare the raw path segment by segment. Slot values are collected aside and reach
 * the request only when the whole path matched. Methods are stored in upper case, while a
 * request's method is compared as it came.
 */
#include "backend/route_table.h"

#include <QUrl>

namespace fenk::backend {

namespace {

QString decode(const QByteArray& raw) {
    return QUrl::fromPercentEncoding(raw);
}

bool matchSegment(const QString& pat, const QByteArray& seg, QHash<QString, QString>* params) {
    const qsizetype open = pat.indexOf('{');
    const qsizetype close = pat.indexOf('}', open);
    // No complete slot means a literal, compared after decoding, so "%61b" matches the pattern
    // "ab".
    if (open < 0 || close < 0) return decode(seg) == pat;
    const QByteArray prefix = pat.left(open).toUtf8();
    const QByteArray suffix = pat.mid(close + 1).toUtf8();
    // The extra 1 keeps a slot from being empty: for "{code}.json", "ab.json" gives "ab", but
    // ".json" has 5 bytes where 6 are needed.
    if (seg.size() < prefix.size() + suffix.size() + 1) return false;
    if (!seg.startsWith(prefix) || !seg.endsWith(suffix)) return false;
    const QByteArray value = seg.mid(prefix.size(), seg.size() - prefix.size() - suffix.size());
    params->insert(pat.mid(open + 1, close - open - 1), decode(value));
    return true;
}

}  // namespace

bool matchPattern(const QString& pattern, const QByteArray& rawPath,
                  QHash<QString, QString>* params) {
    const QStringList pats = pattern.split('/');
    const QList<QByteArray> segs = rawPath.split('/');
    // Filled aside so that params stays untouched when a later segment fails.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < pats.size(); ++i) {
        if (pats[i] == "*" && i == pats.size() - 1) {
            if (i >= segs.size()) return false;
            QList<QByteArray> rest = segs.mid(i);
            found.insert("*", decode(rest.join('/')));
            *params = found;
            return true;
        }
        if (i >= segs.size() || !matchSegment(pats[i], segs[i], &found)) return false;
    }
    if (pats.size() != segs.size()) return false;
    *params = found;
    return true;
}

void RouteTable::add(const QByteArray& method, const QString& pattern, Handler handler,
                     qint64 maxBody) {
    routes_.push_back({method.toUpper(), pattern, std::move(handler), {}, maxBody, {}, false});
}

void RouteTable::addRaw(const QByteArray& method, const QString& pattern, RawHandler handler,
                        qint64 maxBody) {
    routes_.push_back({method.toUpper(), pattern, {}, std::move(handler), maxBody, {}, false});
}

void RouteTable::remove(const QByteArray& method, const QString& pattern) {
    // Patterns are compared as text, not by what they match: "/a/{x}" does not remove "/a/{y}".
    std::erase_if(routes_, [&](const Route& r) {
        return r.method == method.toUpper() && r.pattern == pattern;
    });
}

// Reaches only routes already added, so it has to follow add() or addRaw().
void RouteTable::setHeadCheck(const QByteArray& method, const QString& pattern, HeadCheck check) {
    for (Route& r : routes_)
        if (r.method == method.toUpper() && r.pattern == pattern) r.headCheck = check;
}

void RouteTable::setSpooled(const QByteArray& method, const QString& pattern) {
    for (Route& r : routes_)
        if (r.method == method.toUpper() && r.pattern == pattern) r.spool = true;
}

const Route* RouteTable::match(HttpRequest& request) const {
    if (request.method == "HEAD") {
        // "*" routes are left out of this first pass; otherwise a newer one would hide a route
        // made for HEAD.
        if (const Route* head = matchMethod(request, "HEAD", false)) return head;
        return matchMethod(request, "GET", true);
    }
    return matchMethod(request, request.method, true);
}

const Route* RouteTable::matchMethod(HttpRequest& request, const QByteArray& method,
                                     bool anyMethod) const {
    // Newest first, which is what lets a later route win. The pointer returned points into routes_
    // and holds only until the table changes.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (!(anyMethod && it->method == "*") && it->method != method) continue;
        QHash<QString, QString> params;
        if (matchPattern(it->pattern, request.rawPath, &params)) {
            request.params = params;
            return &*it;
        }
    }
    return nullptr;
}

// Looks at the path alone, so it tells a wrong method from an unknown path only once match() has
// found nothing.
bool RouteTable::pathKnown(const HttpRequest& request) const {
    QHash<QString, QString> ignored;
    for (const Route& r : routes_)
        if (matchPattern(r.pattern, request.rawPath, &ignored)) return true;
    return false;
}

}  // namespace fenk::backend
