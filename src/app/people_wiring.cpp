/*
 * Registers builders for people and bot screens with the chat list's page hook, the chat header's
 * info hook and the named link pages. Both hooks are chained: the earlier function is copied first
 * and asked about whatever the new one does not answer. An area wired later is therefore asked
 * before one wired earlier, which makes the order of the wiring calls matter.
 */
#include "app/people_wiring.h"

#include "ui/bots/bot_lists.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/bots/bot_hooks.h"
#include "ui/bots/bot_pages.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/friend_requests_page.h"
#include "ui/groups/group_info_page.h"
#include "ui/me/my_qr_page.h"
#include "ui/nav/links.h"
#include "ui/profile/user_profile_page.h"
#include "ui/widgets/upload_picture.h"

namespace fenk::app {

void wirePeopleScreens() {
    using ui::chats::Screen;
    auto& hooks = ui::chats::hooks();
    // Screens of other areas keep answering through the earlier hook.
    auto earlier = hooks.pageFor;
    // The earlier function is captured by value. Reading hooks.pageFor inside the lambda would
    // find the lambda itself and never return.
    hooks.pageFor = [earlier](Screen screen, const QString& arg) -> QWidget* {
        switch (screen) {
        case Screen::friendRequests: return new ui::contacts::FriendRequestsPage;
        case Screen::blacklist: return new ui::contacts::BlacklistPage;
        case Screen::bots: return new ui::bots::BotSquarePage;
        case Screen::userProfile: return new ui::profile::UserProfilePage(arg);
        case Screen::myQr: return new ui::me::MyQrPage(ui::chats::im());
        default: return earlier ? earlier(screen, arg) : nullptr;
        }
    };
    // The chat header of a one-to-one chat opens the peer's profile; group
    // info belongs to the groups area, which keeps an earlier hook.
    auto& info = ui::chat::frame::ChatFrame::infoPageHook();
    // info refers to the hook itself, so this copy has to be taken before the assignment
    // overwrites it.
    auto earlierInfo = info;
    info = [earlierInfo](ui::chat::ChatPage& page) -> QWidget* {
        const auto who = page.who();
        if (who.peer && !who.isGroup()) return new ui::profile::UserProfilePage(*who.peer);
        // A group with an id is answered here. What is left, such as a group chat whose id is
        // still empty, goes to the earlier hook, or gives no page if there was none.
        if (who.groupID && who.isGroup() && !who.groupID->isEmpty())
            return new ui::groups::GroupInfoPage(*who.groupID);
        return earlierInfo ? earlierInfo(page) : nullptr;
    };
    // A bot's picture: picked, bounded and uploaded like the own avatar.
    ui::bots::botHooks().pickAndUploadPicture = [](QWidget* context) {
        return ui::pickAndUploadPicture(context, ui::chats::im());
    };
    links::setPage("userProfile", [](const QString& id) -> QWidget* { return new ui::profile::UserProfilePage(id); });
    links::setPage("botSquare", [](const QString&) -> QWidget* { return new ui::bots::BotSquarePage; });
    links::setPage("myBots", [](const QString&) -> QWidget* { return new ui::bots::MyBotsPage; });
    links::setPage("myBotsNew", [](const QString&) -> QWidget* { return new ui::bots::BotCreatePage; });
    links::setPage("myBot", [](const QString& id) -> QWidget* { return new ui::bots::BotSettingsPage(id); });
    links::setPage("botAddToChat", [](const QString& value) -> QWidget* {
        // Splits at the first line break only: "b5\nx" gives "b5" and "x", and further breaks stay
        // in the second part. Without a break, cut is -1 and the whole value is the first part.
        const qsizetype cut = value.indexOf('\n');
        return new ui::bots::BotAddToChatPage(cut < 0 ? value : value.left(cut),
                                              cut < 0 ? QString() : value.mid(cut + 1));
    });
}

}  // namespace fenk::app
