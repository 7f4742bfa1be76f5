// Changing the own avatar: pick a picture, turn it upright, bound it to
// 640 x 640 as a JPEG of quality 85, upload it through the IM core and set it
// as the self profile's face.
#include <QDateTime>
#include <QDir>
#include <QImage>

#include "im/session/im.h"
#include "api/reply_reader.h"
#include "media/upright.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/lifetime.h"
#include "ui/me/my_profile_page.h"
#include "ui/widgets/common.h"
#include "util/json_bounded.h"

namespace fenk::ui::me {
namespace {

constexpr int kAvatarSide = 640;
constexpr int kAvatarQuality = 85;
constexpr size_t kAvatarReplyMax = 64 * 1024;

// A JPEG copy within the bound; the path itself when it cannot be read.
QString boundedAvatarJpeg(const QString& path) {
    QImage image(path);
    if (image.isNull()) return path;
    if (image.width() > kAvatarSide || image.height() > kAvatarSide)
        image = image.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString out = QDir::tempPath() + "/avatar-" +
                        QString::number(QDateTime::currentMSecsSinceEpoch()) + ".jpg";
    return image.convertToFormat(QImage::Format_RGB888).save(out, "JPEG", kAvatarQuality) ? out : path;
}

}  // namespace

QCoro::Task<> changeMyAvatar(QWidget* context) {
    QCoro::Task<> changing = changeMyAvatar(context, Im::I());
    co_await std::move(changing);
}

QCoro::Task<> changeMyAvatar(QWidget* context, Im& im) {
    if (profileNotReady(context, im)) co_return;
    if (!auth::hooks().pickPicture) co_return;
    Alive alive(context);
    QCoro::Task<QString> picking = auth::hooks().pickPicture(context);
    const QString picked = co_await std::move(picking);
    if (picked.isEmpty() || !alive) co_return;
    const QString uploadID = "avatar-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    try {
        QCoro::Task<QString> turning = upright::uprightImage(picked);
        const QString upright = co_await std::move(turning);
        const QString file = boundedAvatarJpeg(upright);
        const QString name = "avatar-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".jpg";
        QCoro::Task<std::string> uploading = im.client().uploadFile(
            uploadID.toStdString(), file.toStdString(), name.toStdString(), "image/jpeg");
        const std::string reply = co_await std::move(uploading);
        // The core's reply is read with a size and nesting bound.
        const std::optional<Json> answer =
            reply.size() <= kAvatarReplyMax ? parseJsonBounded(reply) : std::nullopt;
        const Json url = answer ? api::member(*answer, "url") : Json();
        if (!url.is_string() || url.get<std::string>().empty())
            throw std::runtime_error(i18n::t("app.settingsTab.uploadFailed").toStdString());
        QCoro::Task<> setting = im.client().userManager().setSelfInfo({{"faceURL", url}});
        co_await std::move(setting);
        QCoro::Task<imsdk::ImUser> reading = im.client().userManager().getSelfUserInfo();
        imsdk::ImUser self = co_await std::move(reading);
        im.selfInfo.set(std::move(self));
    } catch (const std::exception& e) {
        if (alive)
            common::toast(context, i18n::t("app.settingsTab.avatarFailed", {{"err", common::errText(e)}}));
    }
}

}  // namespace fenk::ui::me
