// The square's switch as the app wires it: the tab refreshes the shared state
// each time it shows, a switched-off square replaces the tab with "square.off"
// and the home window and privacy page read it; switching to the videos pane
// floats the bar over the video and tells the narrow tab bar to blend.
#include "app/square_wiring.h"
#include "feed/square_state.h"
#include "moments/moments_fixture.h"
#include "ui/home/home_services.h"
#include "ui/home/tab_bodies.h"
#include "ui/settings/settings_hooks.h"
#include "ui/square/square_search_page.h"
#include "ui/square/square_tab.h"
#include "ui/stories/stories_row.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QPushButton>
#include <QStackedWidget>

namespace fenk::test {
namespace {

class SquareTabStateTest : public MomentsTest {
protected:
    void SetUp() override {
        MomentsTest::SetUp();
        savedEnabled_ = ui::HomeServices::I().squareEnabled;
        savedPrivacy_ = ui::settings::settingsHooks().squareEnabled;
        fenk::square::squareMe().set(std::nullopt);
        ui::square::squarePane().set("discover");
    }
    void TearDown() override {
        fenk::square::squareMe().set(std::nullopt);
        ui::square::squarePane().set("discover");
        ui::HomeServices::I().squareEnabled = savedEnabled_;
        ui::settings::settingsHooks().squareEnabled = savedPrivacy_;
        ui::HomeServices::I().squareVideos.set(false);
        MomentsTest::TearDown();
    }
    decltype(ui::HomeServices::squareEnabled) savedEnabled_;
    decltype(ui::settings::SettingsHooks::squareEnabled) savedPrivacy_;
};

TEST_F(SquareTabStateTest, EachShowingRefreshesTheSharedStateThatTheHomeWindowAndPrivacyPageRead) {
    signIn("alice");
    app::wireSquareScreens();
    EXPECT_EQ(ui::HomeServices::I().squareEnabled(), std::nullopt) << "unknown until the server answered";
    replies["alice"]["/biz/square/me"] = {{"enabled", false}};
    const int changes = ui::HomeServices::I().changed.get();
    auto* tab = qobject_cast<ui::square::SquareTab*>(ui::createSquareTab(nullptr, true));
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->safeTop()) << "the narrow layout pads by the top inset";
    ui::Navigator* nav = host(tab, 420, 760);
    ASSERT_TRUE(waitUntil([&] { return ui::HomeServices::I().squareEnabled() == std::optional<bool>(false); }));
    EXPECT_GT(ui::HomeServices::I().changed.get(), changes) << "the home window hears of it and leaves the tab";
    EXPECT_EQ(ui::settings::settingsHooks().squareEnabled(), std::optional<bool>(false));
    EXPECT_TRUE(need(tab, "square-off")->isVisible());
    EXPECT_FALSE(tab->built());

    // Turned back on: the next showing builds the panes anew.
    replies["alice"]["/biz/square/me"] = {{"enabled", true}};
    tab->hide();
    tab->show();
    ASSERT_TRUE(waitUntil([&] { return tab->built(); }));
    EXPECT_FALSE(need(tab, "square-off")->isVisible());
    EXPECT_EQ(ui::HomeServices::I().squareEnabled(), std::optional<bool>(true));

    // The videos pane: the panes start under the floating bar and the
    // narrow tab bar is told to blend.
    auto* panes = need<QStackedWidget>(tab, "square-panes");
    EXPECT_EQ(panes->y(), 52);
    ui::square::squarePane().set("videos");
    ASSERT_TRUE(waitUntil([&] { return tab->blend() >= 1.0; }));
    EXPECT_EQ(panes->y(), 0);
    EXPECT_TRUE(ui::HomeServices::I().squareVideos.get());
    EXPECT_TRUE(grabPng(nav->window(), shotsDir() + "/square_videos_pane.png"));
    ui::square::squarePane().set("discover");
    ASSERT_TRUE(waitUntil([&] { return tab->blend() <= 0.0; }));
    EXPECT_FALSE(ui::HomeServices::I().squareVideos.get());
    tab->hide();
    EXPECT_FALSE(ui::HomeServices::I().squareVideos.get());
}

// The refresh action reloads the friends' notes, the stories and the public
// circles; each showing of the tab reloads the circles; with no circles the
// row says so.
TEST_F(SquareTabStateTest, TheRefreshActionAndEachShowingReloadTheFriendsPane) {
    signIn("alice");
    app::wireSquareScreens();
    replies["alice"]["/biz/square/me"] = {{"enabled", true}};
    // The square's stories path serves both the public circles and the
    // followed users' stories that the stories load brings: told apart here.
    int publicCircles = 0, followed = 0;
    backend.server.on("GET", "/biz/stories/square", [&](const backend::HttpRequest& r) {
        ++(r.queryValue("following") == "1" ? followed : publicCircles);
        return backend::HttpReply::json(Json::object());
    });
    ui::square::squarePane().set("friends");
    auto* tab = qobject_cast<ui::square::SquareTab*>(ui::createSquareTab(nullptr, false));
    ASSERT_NE(tab, nullptr);
    ui::Navigator* nav = host(tab, 420, 760);
    ASSERT_TRUE(waitUntil([&] { return tab->built() && publicCircles >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return tab->friendsList()->loaded() && !tab->friendsList()->loading(); }));
    // The first stories load, with its followed users' part, is over before counting from here.
    ASSERT_TRUE(waitUntil([&] { return hitCount("GET /biz/stories") >= 1 && followed >= 1; }));
    test::processEvents();
    const int notes = hitCount("GET /biz/moments/notes/friends"), stories = hitCount("GET /biz/stories");
    const int circles = publicCircles, following = followed;
    need<QPushButton>(tab, "square-refresh")->click();
    EXPECT_TRUE(waitUntil([&] {
        return hitCount("GET /biz/moments/notes/friends") == notes + 1 && hitCount("GET /biz/stories") == stories + 1 &&
               followed == following + 1 && publicCircles == circles + 1;
    })) << "notes, stories with the followed users' and public circles reload once each";
    tab->hide();
    tab->show();
    EXPECT_TRUE(waitUntil([&] { return publicCircles == circles + 2; })) << "public circles reload";
    ASSERT_TRUE(tab->circles());
    EXPECT_EQ(tab->circles()->emptyText(), i18n::t("feed.row.empty"));
    EXPECT_TRUE(grabPng(nav->window(), shotsDir() + "/square_friends_empty_row.png"));
}

// The search's user rows carry avatars; a page that failed offers a retry
// row that asks again when clicked.
TEST_F(SquareTabStateTest, SearchPagesThatFailAreRetriedAndUserRowsHaveAvatars) {
    signIn("alice");
    int asked = 0;
    backend.server.on("GET", "/biz/moments/notes/search", [&](const backend::HttpRequest& r) {
        if (r.queryValue("type") != "users") return backend::HttpReply::json({{"topics", Json::array()}, {"notes", Json::array()}});
        if (++asked == 1) return backend::HttpReply::json({{"error", "busy"}}, 503);
        return backend::HttpReply::json({{"users", {{{"id", "u7"}, {"nickname", "Dora"}, {"face", ""}}}}, {"next", nullptr}});
    });
    auto* search = new ui::square::SquareSearchPage();
    ui::Navigator* nav = host(new QWidget, 420, 700);
    nav->push(search);
    search->go("dora");
    QListWidget* users = search->usersList();
    ASSERT_TRUE(users);
    ASSERT_TRUE(waitUntil([&] { return users->count() == 1 && asked == 1; }));
    QListWidgetItem* retry = users->item(0);
    EXPECT_TRUE(retry->text().contains(i18n::t("common.retry")));
    const QRect at = users->visualItemRect(retry);
    QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_TRUE(waitUntil([&] { return asked == 2 && users->count() == 1 && users->item(0)->text() == "Dora"; }));
    EXPECT_GE(users->visualItemRect(users->item(0)).height(), 52) << "room for the avatar";
    EXPECT_TRUE(grabPng(nav->window(), shotsDir() + "/square_search_users.png"));
}

// The current pane's big title fits the bar however narrow the column (it was
// squeezed and clipped at both ends), and the search page's field fills its
// bar and takes the typing; light and dark.
TEST_F(SquareTabStateTest, TheBarTitlesAndTheSearchFieldFitTheirTexts) {
    signIn("alice");
    app::wireSquareScreens();
    replies["alice"]["/biz/square/me"] = {{"enabled", true}};
    ui::themes().install();
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::themes().setMode(mode);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        const QString tag = mode == ui::ThemeMode::Dark ? "_dark" : "_light";
        auto* tab = qobject_cast<ui::square::SquareTab*>(ui::createSquareTab(nullptr, false));
        ASSERT_NE(tab, nullptr);
        ui::Navigator* nav = host(tab, 360, 700);
        ASSERT_TRUE(waitUntil([&] { return tab->built(); }));
        for (const QString pane : {"discover", "videos", "friends"}) {
            ui::square::squarePane().set(pane);
            processEvents();
            for (const char* name : {"square-pane-friends", "square-pane-discover", "square-pane-videos"}) {
                auto* title = need<QPushButton>(tab, name);
                const int painted = QFontMetrics(title->font()).horizontalAdvance(title->text());
                EXPECT_GE(title->width(), painted + 12) << pane.toStdString() << " " << name;
            }
            EXPECT_LE(need(tab, "square-publish")->geometry().right(), tab->width()) << "the icons stay in the bar";
        }
        ui::square::squarePane().set("discover");
        processEvents();
        EXPECT_TRUE(grabPng(nav->window(), shotsDir() + "/square_bar" + tag + ".png"));

        auto* search = new ui::square::SquareSearchPage();
        nav->resize(1100, 700);
        nav->push(search);
        ASSERT_TRUE(waitUntil([&] { return search->box()->hasFocus(); })) << "typing goes to the field";
        EXPECT_GE(search->box()->width(), 700) << "the field fills the bar";
        EXPECT_TRUE(grabPng(nav->window(), shotsDir() + "/square_search" + tag + ".png"));
        ui::square::squarePane().set("discover");
    }
    ui::themes().setMode(ui::ThemeMode::Light);
}

}  // namespace
}  // namespace fenk::test
