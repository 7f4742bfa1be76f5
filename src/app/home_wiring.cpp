/*
 * Connects the shell's chat, link and update actions and the home window's header actions to the
 * screens behind them, and builds the home page.
 */
#include "app/home_wiring.h"

#include "app/app_shell.h"
#include "desktop/updater.h"
#include "im/session/im_async.h"

#include <QPointer>

#include "ui/chats/chats_env.h"
#include "ui/chats/new_chat.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/home/home_page.h"
#include "ui/home/home_services.h"
#include "ui/kit/lifetime.h"
#include "ui/home/update_dialog.h"
#include "ui/nav/links.h"
#include "ui/nav/split.h"

namespace fenk::app {

void wireHome(AppShell& shell) {
    // Assigned without a check, unlike installChatScreen, which fills openChat only when it is
    // empty; either order ends with an opener set.
    shell.openChat = [](ui::Navigator* root, const imsdk::ImConversation& conversation) {
        split::showChat(root, conversation);
    };
    shell.routeLink = [](QWidget* context, const QString& link) {
        // The lambda captures nothing and takes its data as parameters, which the coroutine frame
        // keeps until it ends. The link is thus copied, and the QPointer turns null if the widget
        // is destroyed, where captured references could dangle.
        im_async::spawn([](QPointer<QWidget> at, QString text) -> QCoro::Task<> {
            if (!at) co_return;
            QCoro::Task<bool> opened = links::openShareLink(at, text);
            co_await std::move(opened);
        }(context, link));
    };
    shell.showUpdate = [](QWidget* context, AvailableUpdate offer) {
        return ui::update_dialog::showUpdateDialog(context, std::move(offer));
    };
    // The header's add-friend, new-group and new-chat buttons, the add-friend shortcut,
    // and the contacts shortcut shown while the contacts tab is hidden.
    auto& home = ui::HomeServices::I();
    home.openAddFriend = [](QWidget* context) { ui::chats::new_chat::openAddFriend(context); };
    home.openNewGroup = [](QWidget* context) { ui::chats::openScreen(context, ui::chats::Screen::newGroup); };
    home.showNewChatMenu = [](QWidget* context) {
        ui::launch(context, ui::chats::new_chat::showNewChatMenu(context));
    };
    home.contactsButton = [](QWidget* parent) -> QWidget* {
        return new ui::contacts::ContactsButton(parent);
    };
}

QWidget* homeScreen(Im& im, QWidget* parent) {
    return new ui::HomePage(im, parent);
}

}  // namespace fenk::app
