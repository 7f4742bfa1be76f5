// Changing the own avatar: pick a picture, upload it made ready (upright,
// bounded, in a private temporary copy) and set it as the self profile's face.
#include <QDateTime>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/lifetime.h"
#include "ui/me/my_profile_page.h"
#include "ui/widgets/common.h"
#include "ui/widgets/upload_picture.h"

namespace fenk::ui::me {

// Runs the flow on the session that Im::I() returns, for callers that have only a widget at hand.
QCoro::Task<> changeMyAvatar(QWidget* context) {
    QCoro::Task<> changing = changeMyAvatar(context, Im::I());
    co_await std::move(changing);
}

QCoro::Task<> changeMyAvatar(QWidget* context, Im& im) {
    if (profileNotReady(context, im)) co_return;
    if (!auth::hooks().pickPicture) co_return;
    // The context can be destroyed while a task is suspended. If it is gone after the pick,
    // nothing is uploaded; once the upload has started the change carries on without it, and only
    // the failure toast still needs it.
    Alive alive(context);
    QCoro::Task<QString> picking = auth::hooks().pickPicture(context);
    const QString picked = co_await std::move(picking);
    if (picked.isEmpty() || !alive) co_return;
    try {
        const QString name = "avatar-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".jpg";
        QCoro::Task<QString> uploading = uploadBoundedPicture(im, picked, name);
        const QString url = co_await std::move(uploading);
        // Thrown so that an empty URL ends in the same toast as a failed call and is not written
        // to faceURL.
        if (url.isEmpty()) throw std::runtime_error(i18n::t("app.settingsTab.uploadFailed").toStdString());
        QCoro::Task<> setting = im.client().userManager().setSelfInfo({{"faceURL", url.toStdString()}});
        co_await std::move(setting);
        // The profile is read back after the write, so selfInfo publishes the user manager's
        // record and not a locally patched copy.
        QCoro::Task<imsdk::ImUser> reading = im.client().userManager().getSelfUserInfo();
        imsdk::ImUser self = co_await std::move(reading);
        im.selfInfo.set(std::move(self));
    } catch (const std::exception& e) {
        if (alive)
            common::toast(context, i18n::t("app.settingsTab.avatarFailed", {{"err", common::errText(e)}}));
    }
}

}  // namespace fenk::ui::me
