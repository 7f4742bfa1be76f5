/*
 * Gives the screenshot code its permission prompt: a coroutine that shows a confirm dialog and
 * returns the answer.
 */
#include "ui/widgets/screen_access_dialog.h"

#include <QWidget>

#include "desktop/screenshot.h"
#include "services/i18n.h"
#include "ui/widgets/common.h"

namespace fenk::ui {

void installScreenAccessDialog() {
    screenshot::setPermissionDialog([](QObject* context) -> QCoro::Task<bool> {
        // Null when the context is no widget, so confirm() may be called without a view.
        const auto* view = qobject_cast<const QWidget*>(context);
        common::ConfirmOptions options{i18n::t("app.desktop.screenshot.permBody"),
                                       i18n::t("app.desktop.screenshot.openSettings")};
        auto ask = common::confirm(view, i18n::t("app.desktop.screenshot.permTitle"), options);
        co_return co_await ask;
    });
}

}  // namespace fenk::ui
