/*
 * Holds the process-wide session override and hook table behind function-local statics, created on
 * first use.
 */
#include "ui/auth/auth_env.h"

#include <QFileDialog>
#include <QPointer>

#include "im/session/im.h"

namespace fenk::ui::auth {
namespace {

Im*& override() {
    static Im* instance = nullptr;
    return instance;
}

QCoro::Task<QString> pickWithDialog(QWidget* context) {
    const QString file = QFileDialog::getOpenFileName(
        context, {}, {}, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    co_return file;
}

QCoro::Task<bool> noRouter(QString, QWidget*) {
    co_return false;
}

}  // namespace

Im& im() {
    // Decided on each call, so setIm affects later calls but not references already taken; the
    // override is not owned here.
    return override() ? *override() : Im::I();
}

void setIm(Im* instance) {
    override() = instance;
}

AuthHooks& hooks() {
    // devicesPage starts empty, so test it before calling.
    static AuthHooks h{.devicesPage = {}, .openShareLink = noRouter, .pickPicture = pickWithDialog};
    return h;
}

}  // namespace fenk::ui::auth
