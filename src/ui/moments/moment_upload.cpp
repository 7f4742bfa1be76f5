/*
 * Prepares picture and video files and uploads them through the IM client. An upload turns a
 * picture upright, waits until the session is ready, sends the file under a new unique name and
 * accepts the reply only if it holds a media link that passes the check. The bounded JPEG copy is
 * a separate step that a caller can run first.
 */
#include "ui/moments/moment_upload.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryFile>

#include <chrono>
#include <stdexcept>

#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "media/media_rules.h"
#include "media/upright.h"
#include "services/i18n.h"
#include "util/app_paths.h"
#include "util/json_bounded.h"
#include "util/json_safe.h"

namespace fenk::ui::moments {

namespace {
constexpr size_t kUploadReplyMax = 64 * 1024;
QString extensionOf(const QString& path) {
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    // The dot must come after the last separator of either kind, so "dir.v2/photo" has no
    // extension, while "dir/IMG.PNG" gives "png".
    const int slash = int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}
}  // namespace

QString contentTypeOf(const QString& path) {
    static const QHash<QString, QString> types{
        {"png", "image/png"},       {"gif", "image/gif"},         {"webp", "image/webp"},
        {"heic", "image/heic"},     {"mp4", "video/mp4"},         {"m4v", "video/mp4"},
        {"mov", "video/quicktime"}, {"webm", "video/webm"},       {"3gp", "video/3gpp"},
        {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"},
    };
    return types.value(extensionOf(path), QStringLiteral("image/jpeg"));
}

QString newUploadID() {
    static quint32 counter = 0;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return QStringLiteral("moment-%1-%2").arg(qint64(micros)).arg(++counter);
}

QString boundedJpegCopy(const QString& path, int side, int quality) {
    QImage image(path);
    if (image.isNull()) return {};
    // Only shrinks: with side 2048, 4000x3000 becomes 2048x1536 and 800x600 keeps its size.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QTemporaryFile file(QDir(paths::tempDir()).filePath("moment-XXXXXX.jpg"));
    // The file must outlive this object, so the caller has to delete it; a failed save is removed
    // below for the same reason.
    file.setAutoRemove(false);
    if (!file.open()) return {};
    const bool saved = image.convertToFormat(QImage::Format_RGB888).save(&file, "JPEG", quality);
    file.close();
    if (!saved) {
        QFile::remove(file.fileName());
        return {};
    }
    return file.fileName();
}

QCoro::Task<QString> uploadMomentFile(Im& im, QString path) {
    QString file = path;
    // Deletes the turned copy on every way out, exceptions included. Its path is set only when the
    // copy differs from the input, so the caller's own file is never removed.
    struct RemoveCopy {
        QString path;
        ~RemoveCopy() {
            if (!path.isEmpty()) QFile::remove(path);
        }
    } turned;
    if (contentTypeOf(path).startsWith(QLatin1String("image/"))) {
        QCoro::Task<QString> turning = upright::uprightImage(path);
        file = co_await std::move(turning);
        if (file != path) turned.path = file;
    }
    QCoro::Task<> ready = im.untilReady();
    co_await std::move(ready);
    const QString ext = extensionOf(path);
    const QString uploadID = newUploadID();
    const QString name = ext.isEmpty() ? uploadID : uploadID + QLatin1Char('.') + ext;
    QCoro::Task<std::string> uploading = im.client().uploadFile(uploadID.toStdString(), file.toStdString(),
                                                                name.toStdString(), contentTypeOf(path).toStdString());
    const std::string reply = co_await std::move(uploading);
    // A reply over 64 KiB is not parsed at all. That case, a reply that does not parse and a link
    // that is refused all end in the same exception below.
    const std::optional<Json> answer = reply.size() <= kUploadReplyMax ? parseJsonBounded(reply) : std::nullopt;
    const QString url = answer ? QString::fromStdString(jsafe::text(*answer, "url")) : QString();
    const auto safe = media::safeMediaUrl(url);
    if (!safe) throw std::runtime_error(i18n::t("app.moments.widgets.uploadFailed").toStdString());
    co_return *safe;
}

}  // namespace fenk::ui::moments
