/*
 * Registers the group list, creation, joining and invitation screens with the chats, links and
 * groups hooks.
 */
#include "app/groups_list_wiring.h"

#include "ui/chats/chats_env.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/group_invites_page.h"
#include "ui/groups/groups_list_page.h"
#include "ui/groups/join_group_page.h"
#include "ui/groups/new_group_page.h"
#include "ui/groups/pick_friends.h"
#include "ui/nav/links.h"

namespace fenk::app {

void wireGroupsListScreens() {
    using ui::chats::Screen;
    // A reference to the shared hook set, so the assignments below change what later callers get.
    auto& hooks = ui::chats::hooks();
    // Screens of other areas keep answering through the earlier hook.
    auto earlier = hooks.pageFor;
    // Screens not listed here pass to the hook captured above, or give null without one. With the
    // channel screens wired earlier, Screen::newChannel falls to default here and is answered
    // there, while Screen::newGroup stops here.
    hooks.pageFor = [earlier](Screen screen, const QString& arg) -> QWidget* {
        switch (screen) {
        case Screen::groups: return new ui::groups::GroupsPage;
        case Screen::newGroup: return new ui::groups::NewGroupPage;
        case Screen::publicGroups: return new ui::groups::PublicGroupsPage;
        default: return earlier ? earlier(screen, arg) : nullptr;
        }
    };
    hooks.joinByLink = [](QWidget* context) { return ui::groups::join_group::joinByLinkPrompt(context); };
    links::setJoinByToken(
        [](const QWidget* context, QString token) { return ui::groups::join_group::joinByToken(context, token); });
    // The group info page's "invite members" picks with the same picker as a new group.
    ui::groups::groupHooks().pickFriends = [](const QWidget* context, QString title, QString action,
                                              QSet<QString> excluded) {
        return ui::groups::pickFriends(context, {std::move(title), std::move(action), std::move(excluded)});
    };
    // The page takes no argument, so whatever the link carries besides the page name is ignored.
    links::setPage("groupInvites", [](const QString&) -> QWidget* { return new ui::groups::GroupInvitesPage; });
}

}  // namespace fenk::app
