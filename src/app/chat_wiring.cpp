/*
 * Connects the chat screen to navigation and fills the hooks it borrows from the group and profile
 * code.
 */
#include "app/chat_wiring.h"

#include "app/app_shell.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "im/kinds/kind_hooks.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/groups/group_rules.h"
#include "ui/profile/user_profile_page.h"
#include "ui/composer/composer_pieces.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"

namespace fenk::app {

void installChatHooks() {
    // A missing ex counts as not a channel; the group rule is asked only when ex has a value.
    kinds::KindHooks::I().isChannelEx = [](const kinds::OptText& ex) {
        return ex && group_rules::isChannelEx(*ex);
    };
    ui::chat::menu::chatMenuExtras().askNudge = [](ui::chat::ChatPage& page, QString peer,
                                                   QString name) -> QCoro::Task<> {
        return ui::profile::askNudge(&page, std::move(peer), std::move(name));
    };
}

void installChatScreen(Im& im, AppShell& shell) {
    ui::installComposerPieces();
    installChatHooks();
    // The factory keeps im by reference, so im must outlive its use by the navigation.
    nav::setChatPageFactory([&im](const imsdk::ImConversation& conversation) -> QWidget* {
        return new ui::chat::ChatPage(im, send::outbox(), conversation);
    });
    // An opener set earlier, such as wireHome's, stays in place.
    if (!shell.openChat)
        shell.openChat = [](ui::Navigator* root, const imsdk::ImConversation& conversation) {
            split::showChat(root, conversation);
        };
}

}  // namespace fenk::app
