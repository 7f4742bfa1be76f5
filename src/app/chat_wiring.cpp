#include "app/chat_wiring.h"

#include "app/app_shell.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "ui/chat/chat_page.h"
#include "ui/composer/composer_pieces.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"

namespace fenk::app {

void installChatScreen(Im& im, AppShell& shell) {
    ui::installComposerPieces();
    nav::setChatPageFactory([&im](const imsdk::ImConversation& conversation) -> QWidget* {
        return new ui::chat::ChatPage(im, send::outbox(), conversation);
    });
    if (!shell.openChat)
        shell.openChat = [](ui::Navigator* root, const imsdk::ImConversation& conversation) {
            split::showChat(root, conversation);
        };
}

}  // namespace fenk::app
