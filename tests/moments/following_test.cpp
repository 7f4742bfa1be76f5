// The followed authors' page, reached as in the app: the Me tab's posts tile
// opens the own album, whose "following" row pushes the page. Each button
// changes only with the server's answer, and an author dropped on the page
// can be followed again from the same row.
#include "moments/moments_fixture.h"
#include <QTest>

#include "ui/me/me_tab.h"
#include "ui/moments/album_page.h"
#include "ui/moments/following_page.h"
#include "ui/profile/user_profile_page.h"

namespace fenk::test {
namespace {

using ui::moments::FollowingList;
using ui::moments::FollowingPage;

// The handlers here go straight to backend.server, past the fixture's counting wrapper, so the
// tests read calls rather than hits. They look at followed and failing when a request arrives, so
// a test may change either between two requests.
class FollowingTest : public MomentsTest {
protected:
    void SetUp() override {
        MomentsTest::SetUp();
        // An absent key in failing reads as 0, which is false, so the route answers normally until
        // a test stores a status for it.
        backend.server.on("GET", "/biz/moments/notes/following", [this](const backend::HttpRequest&) {
            if (const int status = failing.value("following")) return failWith(status);
            Json profiles = Json::object();
            // Profiles are keyed by id, and the nickname is made from the id so that a test can
            // tell a name taken from this reply from a bare id: "bob" becomes "Name of bob". With
            // nobody followed the reply still carries an empty list and an empty object.
            for (const std::string& id : followed) profiles[id] = {{"nickname", "Name of " + id}, {"face", ""}};
            return backend::HttpReply::json({{"users", followed}, {"profiles", profiles}});
        });
        for (const char* method : {"POST", "DELETE"})
            backend.server.on(method, "/biz/moments/notes/follow/{id}", [this](const backend::HttpRequest& r) {
                // Recorded before the failure check, so a refused request shows up in calls too.
                calls << QString::fromUtf8(r.method) + " " + r.params["id"];
                if (const int status = failing.value("follow")) return failWith(status);
                // The answer follows the method alone and followed is left untouched. Reading the
                // list again would therefore still give both authors, and a dropped state can only
                // come from this reply.
                return backend::HttpReply::json({{"following", r.method == "POST"}});
            });
    }
    static backend::HttpReply failWith(int status) {
        return backend::HttpReply::json({{"error", "try later"}}, status);
    }
    // The own album through the Me tab, then its following row.
    FollowingPage* openFromMeTab(ui::Navigator*& nav) {
        // Returns null as soon as a step fails, which the caller has to assert on. nav is set
        // before the first click, so it points to the hosted window even when a later step gives
        // up.
        Im& i = signIn();
        nav = host(new ui::me::MeTab(i), 420, 900);
        if (!click(nav, ui::me::meEntryKey(ui::me::MeEntry::posts))) return nullptr;
        if (!waitUntil([&] { return qobject_cast<ui::moments::AlbumPage*>(nav->top()) != nullptr; })) return nullptr;
        auto* album = qobject_cast<ui::moments::AlbumPage*>(nav->top());
        if (!album->view()->showsFollowing()) return nullptr;
        // The following row is the last of the lead rows that come before the posts. With it shown
        // lead() is 2, so the row tapped is 1.
        const QRect row = album->view()->rowRect(album->view()->lead() - 1);
        QTest::mouseClick(album->view()->viewport(), Qt::LeftButton, {}, row.center());
        if (!waitUntil([&] { return qobject_cast<FollowingPage*>(nav->top()) != nullptr; })) return nullptr;
        return qobject_cast<FollowingPage*>(nav->top());
    }
    void tapButton(FollowingList* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(row).center());
    }

    // The order here is the row order the tests tap by: bob is row 0, carol row 1.
    std::vector<std::string> followed{"bob", "carol"};
    QStringList calls;
};

TEST_F(FollowingTest, UnfollowThenFollowAgainFromTheSameRow) {
    ui::Navigator* nav = nullptr;
    FollowingPage* page = openFromMeTab(nav);
    ASSERT_NE(page, nullptr);
    FollowingList* list = page->list();
    // users() has no value until the list has been answered, so waiting on it keeps the checks
    // below from reading an unloaded page.
    ASSERT_TRUE(waitUntil([&] { return list->users().has_value(); }));
    EXPECT_EQ(*list->users(), (QStringList{"bob", "carol"}));
    EXPECT_EQ(fenk::moments::Moments::I().nameOf("bob"), "Name of bob") << "the reply's profiles name the rows";
    EXPECT_TRUE(grabPng(page, shotsDir() + "/moments_following_light.png"));

    tapButton(list, 0);
    ASSERT_TRUE(waitUntil([&] { return list->dropped("bob"); }));
    EXPECT_EQ(list->users()->size(), 2) << "the row stays so bob can be followed again";
    // The same spot now sends POST instead of DELETE, because bob is marked as dropped. Waiting
    // for each answer before the next tap keeps the order of calls fixed.
    tapButton(list, 0);
    ASSERT_TRUE(waitUntil([&] { return !list->dropped("bob"); }));
    EXPECT_EQ(calls, (QStringList{"DELETE bob", "POST bob"}));

    // A refused toggle changes nothing and says why.
    failing["follow"] = 500;
    // Third request, DELETE for carol. The two waits matter: calls reaching 3 shows that the
    // server was asked, and the toast shows that the refusal has arrived. Without them the check
    // on dropped("carol") would pass before any answer could change it.
    tapButton(list, 1);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return toastShown("try later"); }));
    EXPECT_FALSE(list->dropped("carol"));

    // A tap beside the button opens the author's profile.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).topLeft() + QPoint(120, 20));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<ui::profile::UserProfilePage*>(nav->top()) != nullptr; }));
}

TEST_F(FollowingTest, EmptyAndFailedListsShowTheEmptyText) {
    // Status 0 lets the route answer with an empty list, while 503 makes it refuse. Both must end
    // with users() set and empty; the toast is what sets the failure apart.
    struct Case {
        const char* name;
        int status;
        bool toast;
    } cases[] = {{"nobody followed", 0, false}, {"the list failed", 503, true}};
    signIn();
    followed.clear();
    for (const Case& c : cases) {
        failing["following"] = c.status;
        auto* page = new FollowingPage;
        // Hosting replaces the navigator, so toastShown() looks at the overlay of this case and
        // not at one left from the case before.
        host(page);
        ASSERT_TRUE(waitUntil([&] { return page->list()->users().has_value(); })) << c.name;
        EXPECT_TRUE(page->list()->users()->isEmpty()) << c.name;
        if (c.toast) {
            EXPECT_TRUE(waitUntil([&] { return toastShown("try later"); })) << c.name;
        }
        if (!c.toast) {
            EXPECT_TRUE(grabPng(page, shotsDir() + "/moments_following_empty.png"));
        }
    }
}

// Only the own album opened from the Me tab leads to the followed authors.
TEST_F(FollowingTest, OnlyTheOwnAlbumFromTheMeTabHasTheFollowingRow) {
    signIn();
    struct Case {
        // Alice is the signed-in user, so the four rows cover own and other album, each with and
        // without the Me tab. Both conditions must hold for the row to show.
        const char* user;
        bool fromMeTab, shows;
    } cases[] = {{"alice", true, true}, {"alice", false, false}, {"bob", true, false}, {"bob", false, false}};
    for (const Case& c : cases) {
        auto* album = new ui::moments::AlbumPage(c.user, c.fromMeTab);
        host(album);
        EXPECT_EQ(album->view()->showsFollowing(), c.shows) << c.user << " " << c.fromMeTab;
        // The following row adds one to the lead, 2 against 1; openFromMeTab() counts on it being
        // the last of them.
        EXPECT_EQ(album->view()->lead(), c.shows ? 2 : 1);
    }
}

}  // namespace
}  // namespace fenk::test
