// Pictures of the profile, friend request, blacklist and bot screens in both
// appearances, for a look by eye (FENK_SHOTS_DIR, else the test profile's
// "shots" folder).
#include "chats_fixture.h"

#include "ui/bots/bot_lists.h"
#include "ui/bots/bot_pages.h"
#include "ui/contacts/friend_requests_page.h"
#include "ui/profile/user_profile_page.h"

namespace fenk::test {
namespace {

using ui::Brightness;

class PeopleShots : public ChatsTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatsTest::SetUp();
        // The mode has to be set before any page is opened, and the clock then moved past the
        // change, so that each page is drawn in its final colours.
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        // The handlers below copy this record, because they are called long after SetUp has
        // returned and the local is gone.
        const Json bot = {{"id", "b1"}, {"username", "weather_bot"}, {"name", "Weather"}, {"about", "Forecasts"},
                          {"description", ""}, {"square", "pending"}, {"public", true},
                          {"commands", {{{"command", "start"}, {"description", "Begin"}},
                                        {{"command", "today"}, {"description", "Today's weather"}}}}};
        auto& routes = backend.server.routes();
        routes.add("GET", "/biz/bots/mine/b1", [bot](const backend::HttpRequest&) { return backend::HttpReply::json(bot); });
        // Lists the same b1 that the route above serves on its own, so the list and the settings
        // page show one and the same bot. The second bot has another square state, which gives the
        // list two different rows.
        routes.add("GET", "/biz/bots/mine", [bot](const backend::HttpRequest&) {
            return backend::HttpReply::json({{"bots", {bot, {{"id", "b2"}, {"name", "Quiz"}, {"username", "quiz_bot"}, {"square", "listed"}}}}});
        });
        routes.add("GET", "/biz/bots/square", [](const backend::HttpRequest&) {
            // One entry has a description and the featured mark and the other has neither, so the
            // picture shows a full row beside a bare one.
            return backend::HttpReply::json(
                {{"bots", {{{"id", "b3"}, {"name", "Translator"}, {"username", "tr_bot"}, {"about", "Any language"}, {"featured", true}},
                           {{"id", "b4"}, {"name", "Reminder"}, {"username", "remind_bot"}}}},
                 {"docs", "https://example.org/bots"}});
        });
        // Answers only for u1002, the person whose profile is pictured, and so does the route for
        // number ids below.
        routes.add("POST", "/biz/users/usernames", [](const backend::HttpRequest&) {
            return backend::HttpReply::json({{"usernames", {{"u1002", "bob"}}}});
        });
        routes.add("GET", "/biz/uids", [](const backend::HttpRequest&) {
            return backend::HttpReply::json({{"uids", {{"u1002", 100002}}}, {"pretty", Json::object()}});
        });
    }
    void TearDown() override {
        // The theme would otherwise stay dark for tests that run later in the same process. The
        // clock is moved on so that no animation is left running either.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatsTest::TearDown();
    }
    void shot(const QString& name) {
        // Time stands still for the pages unless the test moves this clock, so the step lets
        // running animations get on before the picture is taken.
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/people_" + name + "_" + suffix + ".png"));
    }
    // Opens the page at a fixed size, waits for ready, takes the picture and goes back, so each
    // page is pictured from the same starting point. The caller must not use the page afterwards,
    // since the pop takes it off the navigation.
    template <typename P>
    void showPage(P* page, const QString& name, std::function<bool()> ready) {
        open(page, 420, 760);
        EXPECT_TRUE(waitUntil(ready)) << name.toStdString();
        pump();
        shot(name);
        nav->pop();
        processEvents();
    }
};

TEST_P(PeopleShots, Pages) {
    start();
    // The three requests cover the cases of handleResult being absent, 1 and -1, with falling
    // creation times. In the group and the channel alice has level 100, which gives the page for
    // adding a bot something to list.
    stub().seed({{"users", {{{"userID", "u1002"}, {"nickname", "Bob"}}}},
                 {"friends", {{{"friendUserID", "u1002"}, {"userID", "u1002"}, {"nickname", "Bob"}, {"remark", "Bobby"}}}},
                 {"friendRequests",
                  {{{"fromUserID", "u7"}, {"toUserID", "alice"}, {"fromNickname", "Kai"}, {"createTime", 9},
                    {"reqMsg", "Hi, we met at the meetup"}},
                   {{"fromUserID", "u8"}, {"toUserID", "alice"}, {"fromNickname", "Mira"}, {"createTime", 5}, {"handleResult", 1}},
                   {{"fromUserID", "u9"}, {"toUserID", "alice"}, {"fromNickname", "Tom"}, {"createTime", 2}, {"handleResult", -1}}}},
                 {"blacklist", {{{"blockUserID", "u5"}, {"nickname", "Spammer"}}}},
                 {"groups", {{{"groupID", "g1"}, {"groupName", "Family"}, {"members", {{{"userID", "alice"}, {"roleLevel", 100}}}}},
                             {{"groupID", "c1"}, {"groupName", "News"}, {"ownerUserID", "alice"}, {"ex", "{\"channel\":true}"},
                              {"members", {{{"userID", "alice"}, {"roleLevel", 100}}}}}}}});
    auto* profile = new ui::profile::UserProfilePage("u1002");
    showPage(profile, "profile", [&] { return profile->loaded(); });
    auto* requests = new ui::contacts::FriendRequestsPage;
    showPage(requests, "requests", [&] { return requests->loaded(); });
    auto* blacklist = new ui::contacts::BlacklistPage;
    showPage(blacklist, "blacklist", [&] { return blacklist->loaded(); });
    auto* square = new ui::bots::BotSquarePage;
    // The square draws on two requests, the directory and the viewer's own bots. Both must have
    // arrived, or the picture could miss one part.
    showPage(square, "bot_square", [&] { return square->directory().bots.size() == 2 && square->mine().size() == 2; });
    auto* mine = new ui::bots::MyBotsPage;
    showPage(mine, "my_bots", [&] { return mine->loaded(); });
    // Nothing has to load for the empty form, so it is ready at once.
    showPage(new ui::bots::BotCreatePage, "bot_create", [] { return true; });
    auto* settings = new ui::bots::BotSettingsPage("b1");
    showPage(settings, "bot_settings", [&] { return settings->loaded(); });
    // The commands are handed over by the caller, so this page too can be pictured without
    // waiting. They match the ones in the bot record from SetUp.
    showPage(new ui::bots::BotCommandsPage("b1", {{"start", "Begin"}, {"today", "Today's weather"}}), "bot_commands",
             [] { return true; });
    auto* add = new ui::bots::BotAddToChatPage("weather_bot", "");
    showPage(add, "bot_add_to_chat", [&] { return add->loaded(); });
}

// Names the two runs Light and Dark, in line with the endings of the picture files.
INSTANTIATE_TEST_SUITE_P(Appearances, PeopleShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace fenk::test
