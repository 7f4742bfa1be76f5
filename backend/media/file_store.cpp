/*
 * Takes uploaded files, keeps their bytes and a record of each, and serves them again by id. An
 * upload passes refusal and then admit on its head alone, and refusal once more when the body is
 * in; then the bytes are stored, and after them the record that downloads depend on. Bytes live
 * under the store's folder, or in memory when it has none. A running total of stored bytes and a
 * count of uploads per user are shared between these steps.
 */
#include "backend/media/file_store.h"

#include "engine/clock.h"

#include "backend/envelope.h"
#include "backend/media/byte_ranges.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

namespace fenk::backend {

namespace {

// Four 32-bit words fill the 16 bytes, giving 32 lower-case hex digits. The pattern in download()
// accepts exactly this form, so the two must change together.
QString newID() {
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
    return QString::fromLatin1(raw.toHex());
}

// Only the last path part of a client's name, and never empty.
QString safeName(QString name) {
    // Backslashes first, so a Windows path splits too: "C:\dir\a.png" gives "a.png". A name ending
    // in a slash has an empty last part and becomes "file".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
               ? QStringLiteral("file")
               : name;
}

}  // namespace

void FileStore::install(RouteTable& routes, std::function<QString()> origin) {
    origin_ = std::move(origin);
    routes.add(
        "POST", QStringLiteral("/im-api/third/upload"),
        [this](const HttpRequest& r) { return upload(r); }, kMaxFileBytes);
    // The token and the declared size decide before a byte of the body is kept.
    routes.setHeadCheck("POST", QStringLiteral("/im-api/third/upload"), [this](HttpRequest& head, qint64 bodyLength) {
        // The order matters: admit() takes the token's user without a check and relies on
        // refusal() having just found one.
        if (auto refused = refusal(head, bodyLength)) return refused;
        return admit(head);
    });
    // Bodies go to disk as they come: uploads at once never pile up in memory.
    routes.setSpooled("POST", QStringLiteral("/im-api/third/upload"));
    routes.add("GET", QStringLiteral("/im-api/third/files/{id}/{name}"),
               [this](const HttpRequest& r) { return download(r); });
}

// The extension picks the setting, in MB: "a.png" with imageMB at 5 may have 5242880 bytes. A
// setting of zero or less gives way to the fallback, and kMaxFileBytes caps the result either way.
qint64 FileStore::limitFor(const QString& name) const {
    const QByteArray type = byte_ranges::contentTypeOf(safeName(name));
    const char* key = type.startsWith("image/") ? "imageMB" : type.startsWith("video/") ? "videoMB" : "fileMB";
    const qint64 fallback = type.startsWith("image/") ? 20 : 200;
    const Json settings = config ? config() : Json::object();
    const qint64 mb = jsafe::integer(jsafe::object(settings, "upload"), key, fallback);
    return std::min<qint64>(mb > 0 ? mb * 1024 * 1024 : fallback * 1024 * 1024, kMaxFileBytes);
}

qsizetype FileStore::totalBytes() {
    // A negative total means not counted yet. The records are summed once; after that upload() and
    // remove() keep the figure up to date.
    if (totalBytes_ < 0) {
        totalBytes_ = 0;
        for (const auto& [id, meta] : store_.records(".files"))
            if (meta.is_object() && meta.value("size", Json()).is_number_integer())
                totalBytes_ += meta["size"].get<qsizetype>();
    }
    return totalBytes_;
}

// Built from the id alone, so a client's file name never reaches the disk. Callers first check
// that the store has a folder.
QString FileStore::pathOf(const QString& id) const {
    return store_.folder() + QStringLiteral("/files/") + id;
}

std::optional<HttpReply> FileStore::refusal(const HttpRequest& r, qint64 bodyLength) {
    const QString token = QString::fromLatin1(r.header("token").trimmed());
    if (token.isEmpty()) return envelope::reply(1501, "missing token");
    if (!accounts_.userOfImToken(token)) return envelope::reply(1501, "invalid or expired token");
    if (bodyLength > limitFor(r.queryValue(QStringLiteral("name")))) return envelope::reply(1001, "file too large");
    // The total holds stored files only, not uploads still under way. Several can pass here on
    // their heads together, and the second call from upload() stops those that no longer fit.
    if (totalBytes() + bodyLength > maxTotalBytes) return envelope::reply(1001, "the server's file storage is full");
    return std::nullopt;
}

std::optional<HttpReply> FileStore::admit(HttpRequest& head) {
    const QString user = *accounts_.userOfImToken(QString::fromLatin1(head.header("token").trimmed()));
    if (uploading_.value(user) >= kMaxUploadsPerUser)
        return envelope::reply(1001, "too many uploads at once; wait for one to finish");
    ++uploading_[user];
    // Counted until the request is answered or its connection drops.
    QPointer<QObject> alive(guard_.get());
    // The deleter runs even though the pointer is null, once the last copy of the ticket is gone.
    // The guard pointer turns null when its object is destroyed, which keeps a late request from
    // touching the count. Entries are dropped at zero, so the map holds only users with uploads
    // under way.
    head.ticket = std::shared_ptr<void>(nullptr, [this, alive, user](void*) {
        if (alive && --uploading_[user] <= 0) uploading_.remove(user);
    });
    return std::nullopt;
}

HttpReply FileStore::upload(const HttpRequest& r) {
    const qint64 size = r.bodyFile ? r.bodyFile->size() : r.body.size();
    // Checked again: the token may have been signed out while the body came in.
    if (auto refused = refusal(r, size)) return *refused;
    const auto owner = accounts_.userOfImToken(QString::fromLatin1(r.header("token").trimmed()));
    const QString id = newID(), name = safeName(r.queryValue(QStringLiteral("name")));
    if (store_.folder().isEmpty()) {
        QByteArray bytes = r.body;
        // Rewound first, because reading starts at the file's current position, which may be its
        // end after writing.
        if (r.bodyFile && r.bodyFile->seek(0)) bytes = r.bodyFile->readAll();
        inMemory_.insert(id, bytes);
    } else if (r.bodyFile) {
        // On disk before its record is committed: a record never names a missing file.
        QFile& f = *r.bodyFile;
        // Each step runs only if the one before succeeded. flush() hands Qt's buffer to the
        // system, since fsync() can only force out what the system already has; the rename then
        // puts the file under its id.
        if (!f.flush() || ::fsync(f.handle()) != 0 || !QDir().mkpath(store_.folder() + QStringLiteral("/files")) ||
            !f.rename(pathOf(id)))
            return envelope::reply(1001, "the server cannot store the file");
        // A temporary file deletes itself when its object goes. This is switched off only after
        // the rename, so a failed upload still cleans up.
        if (auto* spooled = qobject_cast<QTemporaryFile*>(&f)) spooled->setAutoRemove(false);
    } else {
        // Writes to a temporary file and renames it on commit, so a failed write leaves nothing
        // under the id.
        QSaveFile f(pathOf(id));
        if (!f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size() || !f.commit())
            return envelope::reply(1001, "the server cannot store the file");
    }
    store_.put(".files", id.toStdString(),
               {{"name", name.toStdString()}, {"size", size}, {"owner", owner->toStdString()},
                {"at", Clock::I().nowMs()}});
    // refusal() has already made totalBytes() count, and did so before this record was put, so the
    // size is added once.
    totalBytes_ += size;
    // Encoding keeps the name a single path segment: "a b?.png" becomes "a%20b%3F.png".
    const QString url = origin_() + QStringLiteral("/im-api/third/files/") + id + QLatin1Char('/') +
                        QString::fromLatin1(QUrl::toPercentEncoding(name));
    return envelope::reply(0, "", {{"url", url.toStdString()}, {"size", size}});
}

// Limits downloads to the owner from now on. An unknown id or a file already private is left
// alone, without another write.
void FileStore::markPrivate(const QString& id) {
    auto meta = store_.record(".files", id.toStdString());
    if (!meta || jsafe::flag(*meta, "private")) return;
    (*meta)["private"] = true;
    store_.put(".files", id.toStdString(), *meta);
}

bool FileStore::remove(const QString& id) {
    const auto meta = store_.record(".files", id.toStdString());
    if (!meta) return false;
    if (store_.folder().isEmpty())
        inMemory_.remove(id);
    else
        QFile::remove(pathOf(id));
    store_.erase(".files", id.toStdString());
    // When nothing has been counted yet there is nothing to subtract: the later count will not see
    // the erased record.
    if (totalBytes_ >= 0) totalBytes_ = std::max<qsizetype>(0, totalBytes_ - jsafe::integer(*meta, "size"));
    return true;
}

HttpReply FileStore::download(const HttpRequest& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    // Only ids this store made (hex): never a path.
    static const QRegularExpression kId(QStringLiteral("^[0-9a-f]{32}$"));
    // The pattern is tested before the id is used for a lookup or a path.
    if (!kId.match(id).hasMatch() || !store_.record(".files", id.toStdString()))
        return HttpReply::json({{"error", "no such file"}}, 404);
    const auto meta = store_.record(".files", id.toStdString());
    if (meta && jsafe::flag(*meta, "private")) {
        QByteArray token = r.header("token").trimmed();
        // The Authorization header is read only when "token" is empty; 7 is the length of "Bearer
        // ".
        if (const QByteArray auth = r.header("Authorization").trimmed(); token.isEmpty() && auth.startsWith("Bearer "))
            token = auth.mid(7).trimmed();
        const auto user = accounts_.userOfImToken(QString::fromLatin1(token));
        // Anyone but the owner gets the same 404 as for an unknown id, so the reply does not show
        // that the file exists.
        if (!user || user->toStdString() != jsafe::text(*meta, "owner"))
            return HttpReply::json({{"error", "no such file"}}, 404);
    }
    // The name comes from the record, not from the URL, so changing the link's last part cannot
    // change the content type.
    const QString name = QString::fromStdString(jsafe::text(meta ? *meta : Json(), "name"));
    if (store_.folder().isEmpty()) {
        const auto it = inMemory_.constFind(id);
        if (it == inMemory_.constEnd()) return HttpReply::json({{"error", "no such file"}}, 404);
        return byte_ranges::bytesReply(r, *it, name);
    }
    return byte_ranges::fileReply(r, pathOf(id), name);
}

}  // namespace fenk::backend
