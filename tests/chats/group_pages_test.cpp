// The group pages over a signed-in Im (stand-in core) and the local back
// end: what an owner sees and saves, a non-owner's promotion preset, and
// pictures of every page in both appearances (FENK_SHOTS_DIR, else the test
// profile's "shots" folder).
#include "chats_fixture.h"

#include "api/biz_api.h"
#include "im/pipeline/group_admins.h"
#include "ui/groups/admin_pages.h"
#include "ui/groups/group_info_page.h"
#include "ui/groups/group_members_page.h"
#include "ui/groups/member_list_view.h"

namespace fenk::test {
namespace {

using ui::Brightness;

// Adds a group back end to the chats fixture. A test first calls start(), then seeds the group and
// fills admins, and only then opens a page, because the page loads from both.
class GroupPagesTest : public ChatsTest {
protected:
    void SetUp() override {
        ChatsTest::SetUp();
        // GroupAdmins is shared through static calls, so it outlives a single test. It is reset
        // here and again in TearDown to keep one test's admins out of the next.
        GroupAdmins::resetInstance();
        // The Im is looked up when a fetch runs, not when the lambda is stored, so this can be set
        // before the test has called start().
        GroupAdmins::setDefaultFetch([](QString id) { return ui::chats::im().biz().getGroupAdmins(id); });
        auto& routes = backend.server.routes();
        // The handler reads admins at the time of each request, so a value assigned after SetUp is
        // the one served.
        routes.add("GET", "/biz/groups/g1/admins", [this](const backend::HttpRequest&) {
            return backend::HttpReply::json({{"admins", admins}});
        });
        // Saving is acknowledged but does not change admins. Tests check a save by the request
        // that was sent, not by reading the list back.
        routes.add("PUT", "/biz/groups/g1/admins/{userID}", [](const backend::HttpRequest&) {
            return backend::HttpReply::json(Json::object());
        });
        // The three paths share one reply holding the fields of all of them. Its "public" value of
        // true is what makes the group public and locks the history switch.
        for (const char* path : {"public", "history", "pin-setting"})
            routes.add("GET", QStringLiteral("/biz/groups/g1/") + path, [](const backend::HttpRequest&) {
                return backend::HttpReply::json({{"public", true}, {"hidden", true}, {"membersPin", false}});
            });
    }
    // myRole is the level of alice, the viewer. The group keeps exactly one owner (level 100):
    // with 100 for alice, u1 is an admin at 60; with 60 for alice, u1 is the owner. u2 to u11 are
    // plain members at 20, which makes 12 in all.
    void seedGroup(int myRole) {
        Json members = Json::array();
        members.push_back({{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", myRole}});
        members.push_back({{"userID", "u1"}, {"nickname", "Olga"}, {"roleLevel", myRole == 100 ? 60 : 100}});
        members.push_back({{"userID", "u2"}, {"nickname", "Bob"}, {"roleLevel", 20}, {"muteEndTime", 9999999999999}});
        for (int i = 3; i < 12; ++i)
            members.push_back({{"userID", "u" + std::to_string(i)}, {"nickname", "Member " + std::to_string(i)},
                               {"roleLevel", 20}});
        stub().seed({{"groups", {{{"groupID", "g1"}, {"groupName", "Hiking club"}, {"notification", "Meet at 8 on Saturday"},
                                  {"needVerification", 1}, {"members", members}}}}});
    }
    // The fetch is cleared before the reset and the base teardown, so the shared object is not
    // left with a way into an Im of a finished test.
    void TearDown() override {
        GroupAdmins::setDefaultFetch({});
        GroupAdmins::resetInstance();
        ChatsTest::TearDown();
    }
    // The list served as the group's admins; a test that leaves it alone gets an empty array.
    Json admins = Json::array();
};

TEST_F(GroupPagesTest, OwnerSeesEveryControlAndTheHistoryLockedWhilePublic) {
    start();
    seedGroup(100);
    admins = {{{"userID", "alice"}, {"roleLevel", 100}}, {{"userID", "u1"}, {"roleLevel", 60}, {"title", "Guide"}}};
    auto* page = open(new ui::groups::GroupInfoPage("g1"), 420, 900);
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    EXPECT_EQ(page->previewCount(), ui::groups::GroupInfoPage::kPreviewCount);
    EXPECT_TRUE(page->facts().isPublic);
    const auto s = page->shows();
    EXPECT_TRUE(s.dismiss && s.manage && s.inviteLink && !s.report);
    auto* history = page->findChild<QWidget*>("historySwitch");
    ASSERT_TRUE(history);
    EXPECT_FALSE(history->isEnabled()) << "locked while public";
    EXPECT_TRUE(page->findChild<QWidget*>("member_u1")) << "the preview lists the admin";
}

TEST_F(GroupPagesTest, OwnerSavingOwnTitleSendsNoRights) {
    start();
    seedGroup(100);
    admins = {{{"userID", "alice"}, {"roleLevel", 100}}};
    auto* page = open(new ui::groups::AdminRightsPage("g1", "alice", 100, ui::groups::groupAdminsSource()));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    EXPECT_TRUE(page->targetIsOwner());
    EXPECT_TRUE(page->mayEdit());
    page->setTitleText("  Chief  ");
    page->save();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/groups/g1/admins/alice") == 1; }));
    // A missing "rights" key alone would also pass for some other request's body; the title check
    // below shows that this one is the save.
    const Json body = backend.server.last().json();
    EXPECT_FALSE(body.contains("rights")) << body.dump();
    EXPECT_EQ(body["title"], "Chief") << "sent trimmed";
}

TEST_F(GroupPagesTest, NonOwnerPromotionPresetsOnlyItsOwnRights) {
    start();
    seedGroup(60);
    // alice may ban, add admins and pin. The preset for u2 takes over banning and pinning but
    // leaves addAdmins off although she holds it, and changeInfo is off and locked because she
    // lacks it.
    admins = {{{"userID", "u1"}, {"roleLevel", 100}},
              {{"userID", "alice"}, {"roleLevel", 60},
               {"rights", {{"banUsers", true}, {"addAdmins", true}, {"pinMessages", true}}}}};
    auto* page = open(new ui::groups::AdminRightsPage("g1", "u2", 60, ui::groups::groupAdminsSource()));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    EXPECT_TRUE(page->mayEdit());
    EXPECT_TRUE(page->edited().banUsers && page->edited().pinMessages);
    EXPECT_FALSE(page->edited().changeInfo || page->edited().addAdmins);
    auto* changeInfo = page->findChild<QWidget*>("right_changeInfoSwitch");
    ASSERT_TRUE(changeInfo);
    EXPECT_FALSE(changeInfo->isEnabled()) << "a right the viewer lacks";
    // Saved without touching a switch, so the request carries the preset itself. addAdmins has to
    // be sent as an explicit false, since a missing key would read as null and fail the
    // comparison.
    page->save();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/groups/g1/admins/u2") == 1; }));
    EXPECT_EQ(backend.server.last().json()["rights"]["banUsers"], true);
    EXPECT_EQ(backend.server.last().json()["rights"]["addAdmins"], false);
}

class GroupShots : public GroupPagesTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        GroupPagesTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Changing the mode starts an animation on the test clock; running it to its end keeps
        // half-blended colours out of the pictures.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        // The theme is shared between tests, so light mode is restored, with its animation
        // finished, before the base fixture is torn down.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        GroupPagesTest::TearDown();
    }
    template <typename P>
    void showPage(P* page, const QString& name, std::function<bool()> ready, int height = 760) {
        open(page, 420, height);
        // A page that never gets ready fails the test but is still pictured and popped, so the
        // pages after it get their turn. The ready callback uses the page pointer and must not run
        // after the pop below.
        EXPECT_TRUE(waitUntil(ready)) << name.toStdString();
        pump();
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/groups_" + name + "_" + suffix + ".png"));
        nav->pop();
        processEvents();
    }
};

// Checks that each page loads and that its picture is written; the pictures are not compared with
// anything. Pages with a pager count as ready when the pager is done, the others when they report
// loaded.
TEST_P(GroupShots, Pages) {
    start();
    seedGroup(100);
    admins = {{{"userID", "alice"}, {"roleLevel", 100}}, {{"userID", "u1"}, {"roleLevel", 60}, {"title", "Guide"},
                                                          {"promotedBy", "alice"}}};
    auto* info = new ui::groups::GroupInfoPage("g1");
    showPage(info, "info", [&] { return info->loaded(); }, 1500);
    auto* members = new ui::groups::GroupMembersPage("g1", 100, ui::groups::groupAdminsSource());
    showPage(members, "members", [&] { return members->pager().done(); });
    auto* adminsPage = new ui::groups::GroupAdminsPage("g1", 100, ui::groups::groupAdminsSource());
    showPage(adminsPage, "admins", [&] { return adminsPage->loaded(); });
    auto* rights = new ui::groups::AdminRightsPage("g1", "u1", 100, ui::groups::groupAdminsSource());
    showPage(rights, "rights", [&] { return rights->loaded(); }, 900);
    auto* pick = new ui::groups::PickMemberPage("g1", ui::groups::groupAdminsSource());
    showPage(pick, "pick_member", [&] { return pick->pager().done(); });
    auto* apps = new ui::groups::GroupApplicationsPage("g1");
    showPage(apps, "applications", [&] { return apps->loaded(); });
}

// Names each instance after its appearance instead of an index, as in
// Appearances/GroupShots.Pages/Dark.
INSTANTIATE_TEST_SUITE_P(Appearances, GroupShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace fenk::test
