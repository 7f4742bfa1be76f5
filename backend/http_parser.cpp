/*
 * Turns raw bytes into an HTTP request without keeping state between calls. parseHead finds the
 * blank line, splits the request line and headers, and settles the body length; parseRequest
 * builds on it and cuts out the body. While bytes are missing the result is NeedMore with nothing
 * filled in, so the caller passes the same buffer again from its start once it has grown.
 */
#include "backend/http_parser.h"

namespace fenk::backend {

namespace {

ParseResult parseFailure(int status) {
    ParseResult r;
    r.status = ParseResult::Error;
    r.errorStatus = status;
    return r;
}

bool validHttpToken(const QByteArray& t) {
    if (t.isEmpty()) return false;
    // Bytes above 127 fail whether char is signed or not: as negative values they fall under the
    // first test.
    for (char c : t)
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    return true;
}

// Where the head's closing blank line starts and where the body starts;
// -1 while the blank line has not arrived. Looks at the first limit bytes only.
qsizetype findHeadEnd(QByteArrayView buffer, qsizetype limit, qsizetype* bodyStart) {
    const qsizetype end = qMin(buffer.size(), limit);
    // For "GET / HTTP/1.1\r\n\r\n" the newline at 15 is returned and the body starts at 18; the
    // head then keeps a trailing '\r', which parseHead strips.
    for (qsizetype i = buffer.indexOf('\n'); i >= 0 && i < end; i = buffer.indexOf('\n', i + 1)) {
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n') {
            *bodyStart = i + 2;
            return i;
        }
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') {
            *bodyStart = i + 3;
            return i;
        }
    }
    return -1;
}

}  // namespace

ParseResult parseHead(QByteArrayView buffer) {
    qsizetype bodyStart = 0;
    const qsizetype headEnd = findHeadEnd(buffer, kMaxHeadBytes + 1, &bodyStart);
    if (headEnd < 0) return buffer.size() > kMaxHeadBytes ? parseFailure(431) : ParseResult{};
    if (headEnd > kMaxHeadBytes) return parseFailure(431);

    const QList<QByteArray> lines = buffer.first(headEnd).toByteArray().split('\n');
    const QList<QByteArray> parts = lines[0].trimmed().split(' ');
    // Two spaces in a row make an empty fourth part, so they are refused too.
    if (parts.size() != 3 || !validHttpToken(parts[0]) || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/1."))
        return parseFailure(400);

    ParseResult r;
    HttpRequest& q = r.request;
    q.method = parts[0];
    q.target = parts[1];
    q.version = parts[2];
    const qsizetype mark = q.target.indexOf('?');
    q.hasQuery = mark >= 0;
    q.rawPath = q.hasQuery ? q.target.left(mark) : q.target;
    q.rawQuery = q.hasQuery ? q.target.mid(mark + 1) : QByteArray();

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // A folded continuation line also ends here, since its leading blank is no token
        // character.
        if (colon <= 0 || !validHttpToken(line.left(colon))) return parseFailure(400);
        // Leading blanks go; trailing ones are kept so tests see the value as sent.
        QByteArray value = line.mid(colon + 1);
        qsizetype blanks = 0;
        while (blanks < value.size() && (value[blanks] == ' ' || value[blanks] == '\t')) ++blanks;
        q.headers.append({line.left(colon), value.mid(blanks)});
    }

    if (!q.header("Transfer-Encoding").trimmed().isEmpty()) return parseFailure(501);
    const QList<QByteArray> lengths = q.headerValues("Content-Length");
    if (!lengths.isEmpty()) {
        bool ok = false;
        r.bodyLength = lengths[0].trimmed().toLongLong(&ok);
        // Repeated lengths must match as text: "5" twice passes, "5" and "05" do not.
        for (const QByteArray& other : lengths)
            if (other.trimmed() != lengths[0].trimmed()) ok = false;
        if (!ok || r.bodyLength < 0) return parseFailure(400);
    }
    r.consumed = bodyStart;
    r.status = ParseResult::Complete;
    return r;
}

ParseResult parseRequest(const QByteArray& buffer, qint64 maxBody) {
    ParseResult r = parseHead(buffer);
    if (r.status != ParseResult::Complete) return r;
    // Checked before the wait below, so an oversized body is refused without having to arrive.
    if (r.bodyLength > maxBody) return parseFailure(413);
    if (buffer.size() - r.consumed < r.bodyLength) return ParseResult{};
    r.request.body = buffer.mid(r.consumed, r.bodyLength);
    r.consumed += r.bodyLength;
    return r;
}

}  // namespace fenk::backend
