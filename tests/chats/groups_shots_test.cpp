// Pictures of the groups list, new group, friend picker, public directory and
// invitation screens in both appearances, for a look by eye (FENK_SHOTS_DIR,
// else the test profile's "shots" folder).
#include "chats_fixture.h"

#include "ui/groups/group_invites_page.h"
#include "ui/groups/groups_list_page.h"
#include "ui/groups/join_group_page.h"
#include "ui/groups/new_group_page.h"
#include "ui/groups/pick_friends.h"

#include <QLineEdit>

namespace fenk::test {
namespace {

using ui::Brightness;

class GroupsShots : public ChatsTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatsTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Switching the mode starts an animation on the test clock. Moving the clock on by its
        // full length keeps half-blended colours out of the pictures.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        auto& routes = backend.server.routes();
        routes.add("GET", "/biz/groups/public", [](const backend::HttpRequest&) {
            return backend::HttpReply::json(
                {{"groups",
                  {{{"groupID", "p1"}, {"groupName", "Hiking club"}, {"memberCount", 48}, {"needApply", false}},
                   {{"groupID", "p2"}, {"groupName", "Book readers"}, {"memberCount", 312}, {"needApply", true}}}}});
        });
        routes.add("GET", "/biz/me/group-invites", [](const backend::HttpRequest&) {
            // Taken from the test clock at each request, so the first invitation is dated today
            // and shows only a time. The second has a fixed date and long names to try the layout,
            // and the third has neither time nor names.
            const QString today = Clock::I().now().toUTC().toString(Qt::ISODate);
            return backend::HttpReply::json(
                {{"invites",
                  {{{"id", "i1"}, {"groupID", "g1"}, {"groupName", "Family"}, {"inviter", "u5"}, {"inviterName", "Mum"},
                    {"createdAt", today.toStdString()}},
                   {{"id", "i2"}, {"groupID", "g2"}, {"groupName", "Weekend football with the neighbours and friends"},
                    {"inviter", "u6"}, {"inviterName", "Coach Daniel from the club"}, {"createdAt", "2026-01-02T09:05:00Z"}},
                   {{"id", "i3"}, {"groupID", "g3"}, {"inviter", "u7"}}}}});
        });
    }
    void TearDown() override {
        // The theme controller is shared beyond this fixture, so the light mode is put back and
        // its animation finished before the base class tears down.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatsTest::TearDown();
    }
    void shot(const QString& name) {
        // Moves the test clock on and handles the events this causes, so what is still moving can
        // settle before the grab.
        clock.clock.advance(400);
        processEvents();
        // Keeps the two runs from overwriting each other, as in groups_list_light.png and
        // groups_list_dark.png.
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/groups_" + name + "_" + suffix + ".png"));
    }
    template <typename P>
    void showPage(P* page, const QString& name, std::function<bool()> ready) {
        open(page, 420, 760);
        // Only an EXPECT, so a page that never gets ready is still pictured and the ones after it
        // get their turn. ready usually reads the page, so it is not called after the pop below.
        EXPECT_TRUE(waitUntil(ready)) << name.toStdString();
        pump();
        shot(name);
        nav->pop();
        processEvents();
    }
};

TEST_P(GroupsShots, Pages) {
    start();
    // One ordinary group with two members and one channel, so the list shows both kinds of row.
    stub().seed({{"friends", {{{"friendUserID", "u1002"}, {"userID", "u1002"}, {"nickname", "Bob"}, {"remark", "Bobby"}},
                              {{"friendUserID", "u1003"}, {"userID", "u1003"}, {"nickname", "Carol"}},
                              {{"friendUserID", "u1004"}, {"userID", "u1004"}, {"nickname", "Dmitri"}}}},
                 {"groups", {{{"groupID", "g1"}, {"groupName", "Family"},
                              {"members", {{{"userID", "alice"}, {"roleLevel", 100}}, {{"userID", "u1002"}, {"roleLevel", 20}}}}},
                             {{"groupID", "c1"}, {"groupName", "News"}, {"ownerUserID", "alice"}, {"ex", "{\"channel\":true}"},
                              {"members", {{{"userID", "alice"}, {"roleLevel", 100}}}}}}}});
    auto* groups = new ui::groups::GroupsPage;
    showPage(groups, "list", [&] { return groups->loaded() && groups->groups().size() == 2; });
    auto* fresh = new ui::groups::NewGroupPage;
    // The name and members are filled in before the page is shown, so it needs nothing more to be
    // ready.
    fresh->nameField()->setText("Trip to the lakes");
    fresh->setSelected({"u1002", "u1003"});
    showPage(fresh, "new", [] { return true; });
    auto* pick = new ui::groups::PickFriendsPage({.title = "Add members", .actionLabel = "Done"});
    showPage(pick, "pick", [&] {
        if (!pick->loaded()) return false;
        // Chooses Carol so that the picture has a ticked row. This check is polled, and a second
        // toggle would take her out again, so it acts only while nothing is selected.
        if (pick->selected().isEmpty()) pick->toggle("u1003");
        return true;
    });
    auto* directory = new ui::groups::PublicGroupsPage;
    showPage(directory, "public", [&] { return !directory->loading() && directory->groups().size() == 2; });
    auto* invites = new ui::groups::GroupInvitesPage;
    showPage(invites, "invites", [&] { return invites->loaded() && invites->invites().size() == 3; });
}

// The generator ends the test names in Light or Dark in place of an index, so one appearance can
// be run by name.
INSTANTIATE_TEST_SUITE_P(Appearances, GroupsShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace fenk::test
