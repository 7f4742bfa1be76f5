/*
 * Answers a request for stored bytes, whole or in part. Both public reply functions find the size,
 * let rangeOf read the Range header against it, and pass the result to partReply with a callback
 * that fetches the bytes. No span means a 200 with everything, a negative span means 416, and any
 * other span means 206. The callback runs before partReply returns, so it may hold references to
 * the caller's locals.
 */
#include "backend/media/byte_ranges.h"

#include <QFile>
#include <QHash>

#include <functional>

namespace fenk::backend::byte_ranges {
namespace {

HttpReply partReply(qint64 size, std::optional<std::pair<qint64, qint64>> span, const QString& name,
                    const std::function<QByteArray(qint64 from, qint64 length)>& read) {
    // Checked before read is called, so a refused range fetches nothing; the 416 carries the real
    // size for the client to ask again.
    if (span && span->first < 0) {
        HttpReply refused = HttpReply::json({{"error", "range not satisfiable"}}, 416);
        refused.header("Content-Range", "bytes */" + QByteArray::number(size));
        return refused;
    }
    const qint64 from = span ? span->first : 0;
    // Both ends are inclusive, hence the + 1 in the length: 0 to 99 is 100 bytes. An empty file
    // gives 0 to -1, a length of 0.
    const qint64 to = span ? span->second : size - 1;
    HttpReply reply = HttpReply::text(read(from, to - from + 1), span ? 206 : 200, contentTypeOf(name));
    reply.header("Accept-Ranges", "bytes");
    reply.header("X-Content-Type-Options", "nosniff");
    if (span)
        reply.header("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                                          QByteArray::number(size));
    return reply;
}

}  // namespace

QByteArray contentTypeOf(const QString& name) {
    static const QHash<QString, QByteArray> types = {
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"png", "image/png"},        {"gif", "image/gif"},
        {"webp", "image/webp"}, {"heic", "image/heic"}, {"bmp", "image/bmp"},        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},   {"mov", "video/quicktime"}, {"webm", "video/webm"},  {"mkv", "video/x-matroska"},
        {"3gp", "video/3gpp"},  {"avi", "video/x-msvideo"}, {"m4a", "audio/mp4"},    {"aac", "audio/aac"},
        {"mp3", "audio/mpeg"},  {"ogg", "audio/ogg"},   {"opus", "audio/ogg"},       {"wav", "audio/wav"},
        {"amr", "audio/amr"},   {"pdf", "application/pdf"}, {"txt", "text/plain; charset=utf-8"},
    };
    // Only the text after the last dot counts, in lower case like the table's keys: "a.tar.JPG" is
    // looked up as "jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return "application/octet-stream";
    return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

std::optional<std::pair<qint64, qint64>> rangeOf(const QByteArray& header, qint64 size) {
    const QByteArray h = header.trimmed();
    if (!h.startsWith("bytes=")) return std::nullopt;
    const QByteArray span = h.mid(6).trimmed();
    if (span.contains(',')) return std::nullopt;  // several ranges: the whole file instead
    const qsizetype dash = span.indexOf('-');
    if (dash < 0) return std::nullopt;
    const QByteArray a = span.left(dash).trimmed(), b = span.mid(dash + 1).trimmed();
    bool okA = true, okB = true;
    // -1 stands for a side left out, and its ok flag stays true, so the check below can tell a
    // missing number from a bad one.
    const qint64 first = a.isEmpty() ? -1 : a.toLongLong(&okA);
    const qint64 last = b.isEmpty() ? -1 : b.toLongLong(&okB);
    // Digits only: "bytes=--1" must not read as the last -1 bytes.
    if (!okA || !okB || (a.isEmpty() && b.isEmpty()) || (!a.isEmpty() && first < 0) || (!b.isEmpty() && last < 0))
        return std::nullopt;
    if (a.isEmpty()) {  // the last n bytes
        if (last == 0 || size == 0) return std::pair<qint64, qint64>{-1, -1};
        // A suffix longer than the file means all of it: with size 10, "-50" gives {0, 9} and "-3"
        // gives {7, 9}.
        return std::pair<qint64, qint64>{std::max<qint64>(0, size - last), size - 1};
    }
    if (!b.isEmpty() && last < first) return std::nullopt;  // malformed: ignored
    // Also catches every start in an empty file, since 0 >= 0.
    if (first >= size) return std::pair<qint64, qint64>{-1, -1};
    // An end past the file is cut to the last byte: with size 10, "5-99" gives {5, 9}.
    return std::pair<qint64, qint64>{first, b.isEmpty() ? size - 1 : std::min(last, size - 1)};
}

HttpReply fileReply(const HttpRequest& r, const QString& path, const QString& name) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return HttpReply::json({{"error", "no such file"}}, 404);
    const qint64 size = f.size();
    return partReply(size, rangeOf(r.header("Range"), size), name, [&f](qint64 from, qint64 length) {
        // An empty file asks for length 0 and is answered without a read.
        if (length <= 0 || !f.seek(from)) return QByteArray();
        return f.read(length);
    });
}

HttpReply bytesReply(const HttpRequest& r, const QByteArray& bytes, const QString& name) {
    return partReply(bytes.size(), rangeOf(r.header("Range"), bytes.size()), name,
                     [&bytes](qint64 from, qint64 length) { return bytes.mid(from, length); });
}

}  // namespace fenk::backend::byte_ranges
