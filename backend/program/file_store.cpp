/*
 * Takes uploads under an IM token and gives the bytes back under a URL built around a random id.
 * One refusal check serves an upload twice, first on its head and then on the whole body, before
 * the bytes are stored and counted in the running total. A download goes by the id alone.
 */
#include "backend/program/file_store.h"

#include "backend/envelope.h"

#include <QRandomGenerator>
#include <QUrl>

namespace fenk::backend {

namespace {

// Sixteen bytes are filled as four 32-bit words and give 32 hex digits; the word count has to
// match the buffer size.
QString newID() {
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
    return QString::fromLatin1(raw.toHex());
}

// Only the last path part of a client's name, and never empty.
QString safeName(QString name) {
    // Backslashes are turned first, so "C:\pics\a.png" gives "a.png" too; "pics/" leaves nothing
    // and becomes "file".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
               ? QStringLiteral("file")
               : name;
}

}  // namespace

void FileStore::install(RouteTable& routes, std::function<QString()> origin) {
    // Asked at each upload rather than here, so the routes can be added before the origin is
    // known.
    origin_ = std::move(origin);
    routes.add(
        "POST", QStringLiteral("/im-api/third/upload"),
        [this](const HttpRequest& r) { return upload(r); }, kMaxFileBytes);
    // The token and the declared size decide before a byte of the body is kept.
    routes.setHeadCheck("POST", QStringLiteral("/im-api/third/upload"),
                        [this](const HttpRequest& head, qint64 bodyLength) { return refusal(head, bodyLength); });
    routes.add("GET", QStringLiteral("/im-api/third/files/{id}/{name}"),
               [this](const HttpRequest& r) { return download(r); });
}

std::optional<HttpReply> FileStore::refusal(const HttpRequest& r, qint64 bodyLength) const {
    const QString token = QString::fromLatin1(r.header("token").trimmed());
    if (token.isEmpty()) return envelope::reply(1501, "missing token");
    if (!accounts_.userOfImToken(token)) return envelope::reply(1501, "invalid or expired token");
    if (bodyLength > kMaxFileBytes) return envelope::reply(1001, "file too large");
    // An upload that lands exactly on the limit still fits.
    if (totalBytes_ + bodyLength > maxTotalBytes) return envelope::reply(1001, "the server's file storage is full");
    return std::nullopt;
}

HttpReply FileStore::upload(const HttpRequest& r) {
    // Checked again: the token may have been signed out while the body came in.
    if (auto refused = refusal(r, r.body.size())) return *refused;
    const QString id = newID(), name = safeName(r.queryValue(QStringLiteral("name")));
    // The total has to grow with the map, since refusal() reads only the total.
    files_.insert(id, {name, r.body});
    totalBytes_ += r.body.size();
    const QString url = origin_() + QStringLiteral("/im-api/third/files/") + id + QLatin1Char('/') +
                        QString::fromLatin1(QUrl::toPercentEncoding(name));
    return envelope::reply(0, "", {{"url", url.toStdString()}, {"size", r.body.size()}});
}

HttpReply FileStore::download(const HttpRequest& r) const {
    // The name in the URL plays no part in the lookup.
    const auto it = files_.constFind(r.params.value(QStringLiteral("id")));
    if (it == files_.constEnd()) return HttpReply::json({{"error", "no such file"}}, 404);
    return HttpReply::text(it->bytes, 200, "application/octet-stream");
}

}  // namespace fenk::backend
