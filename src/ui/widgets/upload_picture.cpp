/*
 * Turns a picked picture into a small JPEG and sends it through the IM core, as a chain of
 * coroutines. pickAndUploadPicture runs the picker, waits until the core is ready, builds an
 * object name and hands over to uploadBoundedPicture. That one turns the picture upright, shrinks
 * it on a worker thread, uploads it and reads the address from the reply. A reply it cannot read
 * gives an empty address; pickAndUploadPicture throws when safeMediaUrl yields nothing for the
 * address.
 */
#include "ui/widgets/upload_picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <memory>

#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "media/media_rules.h"
#include "media/upright.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/lifetime.h"
#include "util/app_paths.h"
#include "util/json_bounded.h"

namespace fenk::ui {
namespace {

constexpr int kPictureSide = 640;
constexpr int kPictureQuality = 85;
constexpr size_t kUploadReplyMax = 64 * 1024;

// A JPEG copy within the bound in a new private temporary file (the caller
// removes it); empty when the picture cannot be read or written. Run on a
// worker: a large photo takes a second or more to decode.
QString boundedJpeg(const QString& path) {
    QImage image(path);
    if (image.isNull()) return {};
    // One side over the bound is enough to scale, with the proportions kept: 4000 x 3000 becomes
    // 640 x 480. Smaller pictures are not enlarged.
    if (image.width() > kPictureSide || image.height() > kPictureSide)
        image = image.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QTemporaryFile file(QDir(paths::tempDir()).filePath("picture-XXXXXX.jpg"));
    // The file has to outlive this object because the caller uploads it by path, so a failed save
    // below must remove it by hand.
    file.setAutoRemove(false);
    if (!file.open()) return {};
    const bool saved = image.convertToFormat(QImage::Format_RGB888).save(&file, "JPEG", kPictureQuality);
    file.close();
    if (!saved) {
        file.remove();
        return {};
    }
    return file.fileName();
}

}  // namespace

QCoro::Task<QString> uploadBoundedPicture(Im& im, QString picked, QString name) {
    QCoro::Task<QString> turning = upright::uprightImage(picked);
    const QString upright = co_await std::move(turning);
    // The upright copy, when one was made, is ours to remove.
    struct RemoveCopy {
        QString path;
        // Runs when the coroutine's locals are destroyed: after the upload has answered, and also
        // when it throws. An empty path means there is nothing to remove.
        ~RemoveCopy() {
            if (!path.isEmpty()) QFile::remove(path);
        }
    } uprightCopy{upright != picked ? upright : QString()};
    QFuture<QString> bounding = QtConcurrent::run([upright] { return boundedJpeg(upright); });
    const QString boundedPath = co_await bounding;
    const RemoveCopy bounded{boundedPath};
    // Without a bounded copy the upright picture is sent at its own size.
    const QString file = bounded.path.isEmpty() ? upright : bounded.path;
    // The upload ID is the name up to its first dot: "moment-17.jpg" gives "moment-17".
    const QString uploadID = name.section('.', 0, 0);
    QCoro::Task<std::string> uploading =
        im.client().uploadFile(uploadID.toStdString(), file.toStdString(), name.toStdString(), "image/jpeg");
    const std::string reply = co_await std::move(uploading);
    // The core's reply is read with a size and nesting bound.
    const std::optional<Json> answer = reply.size() <= kUploadReplyMax ? parseJsonBounded(reply) : std::nullopt;
    QString url;
    if (answer && answer->is_object())
        if (auto it = answer->find("url"); it != answer->end() && it->is_string())
            url = QString::fromStdString(it->get<std::string>());
    co_return url;
}

QCoro::Task<std::optional<QString>> pickAndUploadPicture(QWidget* context, Im& im) {
    // An unset picker hook answers the same as a cancelled pick.
    if (!auth::hooks().pickPicture) co_return std::nullopt;
    QCoro::Task<QString> picking = guard(context, auth::hooks().pickPicture(context));
    const QString picked = co_await std::move(picking);
    if (picked.isEmpty()) co_return std::nullopt;
    QCoro::Task<> ready = im.untilReady();
    co_await std::move(ready);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString name = "moment-" + QString::number(qint64(micros)) + ".jpg";
    QCoro::Task<QString> uploading = uploadBoundedPicture(im, picked, name);
    const QString url = co_await std::move(uploading);
    const auto safe = media::safeMediaUrl(url);
    if (!safe) throw std::runtime_error(i18n::t("app.settingsTab.uploadFailed").toStdString());
    co_return safe;
}

}  // namespace fenk::ui
