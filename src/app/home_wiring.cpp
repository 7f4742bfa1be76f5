#include "app/home_wiring.h"

#include "app/app_shell.h"
#include "desktop/updater.h"
#include "im/session/im_async.h"

#include <QPointer>

#include "ui/home/home_page.h"
#include "ui/home/update_dialog.h"
#include "ui/nav/links.h"
#include "ui/nav/split.h"

namespace fenk::app {

void wireHome(AppShell& shell) {
    shell.openChat = [](ui::Navigator* root, const imsdk::ImConversation& conversation) {
        split::showChat(root, conversation);
    };
    shell.routeLink = [](QWidget* context, const QString& link) {
        im_async::spawn([](QPointer<QWidget> at, QString text) -> QCoro::Task<> {
            if (!at) co_return;
            QCoro::Task<bool> opened = links::openShareLink(at, text);
            co_await std::move(opened);
        }(context, link));
    };
    shell.showUpdate = [](QWidget* context, AvailableUpdate offer) {
        return ui::update_dialog::showUpdateDialog(context, std::move(offer));
    };
}

QWidget* homeScreen(Im& im) {
    return new ui::HomePage(im);
}

}  // namespace fenk::app
