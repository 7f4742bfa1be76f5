#include "backend/http_parser.h"

namespace fenk::backend {

namespace {

ParseResult fail(int status) {
    ParseResult r;
    r.status = ParseResult::Error;
    r.errorStatus = status;
    return r;
}

bool validToken(const QByteArray& t) {
    if (t.isEmpty()) return false;
    for (char c : t)
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    return true;
}

}  // namespace

ParseResult parseRequest(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return buffer.size() > kMaxHeadBytes ? fail(431) : ParseResult{};
    if (headEnd > kMaxHeadBytes) return fail(431);

    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> parts = lines[0].trimmed().split(' ');
    if (parts.size() != 3 || !validToken(parts[0]) || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/1."))
        return fail(400);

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
        if (colon <= 0 || !validToken(line.left(colon))) return fail(400);
        // Leading blanks go; trailing ones are kept so tests see the value as sent.
        QByteArray value = line.mid(colon + 1);
        while (!value.isEmpty() && (value[0] == ' ' || value[0] == '\t')) value.remove(0, 1);
        q.headers.append({line.left(colon), value});
    }

    if (!q.header("Transfer-Encoding").trimmed().isEmpty()) return fail(501);
    qint64 length = 0;
    const QList<QByteArray> lengths = q.headerValues("Content-Length");
    if (!lengths.isEmpty()) {
        bool ok = false;
        length = lengths[0].trimmed().toLongLong(&ok);
        for (const QByteArray& other : lengths)
            if (other.trimmed() != lengths[0].trimmed()) ok = false;
        if (!ok || length < 0) return fail(400);
        if (length > kMaxBodyBytes) return fail(413);
    }
    const qsizetype bodyStart = headEnd + 4;
    if (buffer.size() - bodyStart < length) return ParseResult{};
    q.body = buffer.mid(bodyStart, length);
    r.consumed = bodyStart + length;
    r.status = ParseResult::Complete;
    return r;
}

}  // namespace fenk::backend
