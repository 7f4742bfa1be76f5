// Profiles, friend requests, the blacklist and the bot screens: the profile
// case matrix, request order and double presses, the blocked user's id, the
// directory hint, prompts that change nothing, and joined groups paged by 200.
#include "chats_fixture.h"

#include "ui/bots/bot_lists.h"
#include "ui/bots/bot_pages.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/contacts/friend_requests_page.h"
#include "ui/groups/group_info_page.h"
#include "ui/groups/groups_list_page.h"
#include "ui/profile/profile_rules.h"

namespace fenk::test {
namespace {

using profile_rules::ProfileFacts;
using profile_rules::ProfileShows;

// An empty blockUserID counts as absent: {"blockUserID": "", "userID": "u3"} gives u3, while a
// filled one wins over userID. The order matters because in a row carrying both, userID is the
// owner of the blacklist, and taking it first would name the wrong person.
TEST(PeopleRules, BlockedUserIsBlockUserIDElseUserID) {
    EXPECT_EQ(contacts_tab::blockedUserID({{"blockUserID", "b1"}, {"userID", "owner"}}), "b1");
    EXPECT_EQ(contacts_tab::blockedUserID({{"userID", "u2"}}), "u2");
    EXPECT_EQ(contacts_tab::blockedUserID({{"blockUserID", ""}, {"userID", "u3"}}), "u3");
    // The list mixes both row shapes. The first row has only userID and so names u2; the second
    // names b1, and its userID "me" must not be found, or users would look as if they had blocked
    // themselves.
    const Json list = Json::array({{{"userID", "u2"}}, {{"blockUserID", "b1"}, {"userID", "me"}}});
    EXPECT_TRUE(contacts_tab::blacklistHas(list, "u2"));
    EXPECT_TRUE(contacts_tab::blacklistHas(list, "b1"));
    EXPECT_FALSE(contacts_tab::blacklistHas(list, "me")) << "the owner is not the blocked user";
}

TEST(PeopleRules, RequestsNewestFirstAndUntimedLast) {
    // The rows stand in neither ascending nor descending order and the untimed one comes first, so
    // leaving the list alone or merely reversing it fails. Times 30, 20, 10 and none give new,
    // mid, old, none: a missing createTime ranks below any of the given times.
    std::vector<Json> r{{{"fromUserID", "none"}}, {{"fromUserID", "old"}, {"createTime", 10}},
                        {{"fromUserID", "new"}, {"createTime", 30}}, {{"fromUserID", "mid"}, {"createTime", 20}}};
    contacts_tab::sortRequests(r);
    QStringList order;
    for (const Json& j : r) order << QString::fromStdString(j["fromUserID"].get<std::string>());
    EXPECT_EQ(order, (QStringList{"new", "mid", "old", "none"}));
}

// Each case sets only the facts it is about and leaves the rest at the ProfileFacts defaults, so
// changing a default can change what a case tests. Each check looks only at the flags that matter
// to its case; a flag it doesn't mention is not covered there.
TEST(PeopleRules, ProfileCaseMatrix) {
    struct Case {
        const char* what;
        ProfileFacts facts;
        std::function<void(const ProfileShows&)> check;
    };
    // Designated initialisers must follow the order in which ProfileFacts declares its fields, so
    // reordering that struct stops this table from compiling.
    const Case cases[] = {
        {"self", {.userID = "me", .isMe = true, .nudgeOn = true},
         [](const ProfileShows& s) {
             // Flags joined with && must all be shown, and flags joined with || must all be
             // absent. A failure therefore names the case through the trace but not the single
             // flag that was wrong.
             EXPECT_TRUE(s.moments && s.publicPairs);
             // nudgeOn is set for this case and the nudge must still be missing, so being oneself
             // outranks the setting.
             EXPECT_FALSE(s.messageButton || s.nudge || s.pairRow || s.presence || s.blockRow || s.report);
         }},
        {"hidden stranger", {.userID = "u2", .hidden = true},
         [](const ProfileShows& s) {
             // Hiding takes away addFriend although this user is not a friend yet. Writing to them
             // stays possible, and pairRow is shown even while pairEligible is false, so the two
             // flags must not be merged.
             EXPECT_FALSE(s.presence || s.publicPairs || s.moments || s.addFriend || s.pairEligible);
             EXPECT_TRUE(s.messageEnabled && s.sharedMedia && s.pairRow && s.blockRow && s.report);
         }},
        {"blocked", {.userID = "u2", .isFriend = true, .blocked = true, .nudgeOn = true},
         [](const ProfileShows& s) {
             // Blocking leaves the message button in place but disabled, which is why
             // messageButton and messageEnabled are separate flags. Friendship does not bring
             // calls or moments back.
             EXPECT_TRUE(s.messageButton);
             EXPECT_FALSE(s.messageEnabled || s.addFriend || s.addToChat || s.moments || s.sharedMedia ||
                          s.calls || s.pairRow || s.blockRow);
             // The unblock row takes the place of the block row, so exactly one of the two is
             // shown here. The nudge stays available even for a blocked user.
             EXPECT_TRUE(s.unblockRow && s.nudge);
         }},
        {"friend with remark", {.userID = "u2", .isFriend = true, .remark = "Boss"},
         [](const ProfileShows& s) {
             // This is the one case with a remark, and it expects the nickname on a line of its
             // own. It leaves callsOn at its default and expects calls, which makes it the
             // counterpart of the "calls off" case.
             EXPECT_TRUE(s.nicknameLine && s.calls && s.setRemark && s.deleteFriend && s.pairEligible);
             EXPECT_FALSE(s.addFriend);
         }},
        {"calls off", {.userID = "u2", .isFriend = true, .callsOn = false},
         [](const ProfileShows& s) { EXPECT_FALSE(s.calls); }},
        {"bot", {.userID = "b1", .isFriend = true, .isBot = true, .botUsername = "helper_bot"},
         [](const ProfileShows& s) {
             // A bot that is also a friend still gets no presence, calls or pairing, so the bot
             // check has to win over friendship. Adding it to a chat is expected with a
             // botUsername and refused in the next case, which has none.
             EXPECT_TRUE(s.botLabel && s.addToChat);
             EXPECT_FALSE(s.presence || s.calls || s.pairEligible);
         }},
        {"bot without user name", {.userID = "b1", .isBot = true},
         [](const ProfileShows& s) { EXPECT_FALSE(s.addToChat); }},
        {"service account", {.userID = "fenkservice", .isFriend = true},
         [](const ProfileShows& s) { EXPECT_FALSE(s.pairEligible); }},
        {"notice account", {.userID = "fenknotice", .isFriend = true, .presenceAllowed = false},
         [](const ProfileShows& s) { EXPECT_FALSE(s.pairEligible || s.presence); }},
    };
    // The checks use EXPECT, so a wrong case is reported and the remaining ones still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(profile_rules::profileShows(c.facts));
    }
}

TEST_F(ChatsTest, RequestsSortKeepHandledOnesAndAnswerOncePerPress) {
    start();
    // The older request is seeded first and is already handled, so the page has to both reorder
    // the two and keep the answered one in view.
    stub().seed({{"friendRequests",
                  {{{"fromUserID", "u7"}, {"toUserID", "alice"}, {"fromNickname", "Old"}, {"createTime", 5},
                    {"handleResult", 1}},
                   {{"fromUserID", "u8"}, {"toUserID", "alice"}, {"fromNickname", "New"}, {"createTime", 9},
                    {"reqMsg", "hi"}}}}});
    auto* page = open(new ui::contacts::FriendRequestsPage);
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->list()->count() == 2; }));
    EXPECT_EQ(page->list()->item(0).title, "New");
    // The open request offers two buttons, while the handled one shows a text in their place. A
    // handled row with buttons could be answered a second time.
    EXPECT_EQ(page->list()->item(0).buttons.size(), 2u);
    EXPECT_EQ(page->list()->item(1).trailing, tr("friendRequests.added"));
    EXPECT_TRUE(page->list()->item(1).buttons.empty());
    // callCount runs on over the whole test, so the test compares the difference from this point.
    const int before = callCount("accept_friend_application");
    // Button 1 accepts; button 0 refuses, as the table in the next test shows. Both presses come
    // before the pump, so the second arrives without the test having let the first one's answer
    // through.
    page->list()->pressButton(0, 1);
    page->list()->pressButton(0, 1);
    pump();
    EXPECT_EQ(callCount("accept_friend_application") - before, 1) << "a double press accepts once";
}

// Each case opens a fresh page, has the server refuse one action and checks that the row survives.
// The cases share the seeded data: "refuse" finds its request still open only because the accept
// before it failed.
TEST_F(ChatsTest, AFailedAnswerOrUnblockKeepsTheListAsItWas) {
    start();
    stub().seed({{"friendRequests",
                  {{{"fromUserID", "u8"}, {"toUserID", "alice"}, {"fromNickname", "New"}, {"createTime", 9}}}},
                 {"blacklist", {{{"blockUserID", "u9"}, {"nickname", "Pest"}}}}});
    struct Case {
        const char* what;
        // A factory rather than a page, so that a page is built only when its case runs and none
        // is left over from an earlier case.
        std::function<ui::contacts::ListPage*()> make;
        const char* fails;  // the refused call
        const char* reload;  // the list's fetch
        int button;
    };
    const std::vector<Case> cases = {
        {"accept", [] { return new ui::contacts::FriendRequestsPage; }, "accept_friend_application",
         "get_friend_application_list_as_recipient", 1},
        {"refuse", [] { return new ui::contacts::FriendRequestsPage; }, "refuse_friend_application",
         "get_friend_application_list_as_recipient", 0},
        {"unblock", [] { return new ui::contacts::BlacklistPage; }, "remove_black", "get_black_list", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = open(c.make());
        // Waiting for the buttons as well as the row makes sure that the press below has something
        // to hit.
        ASSERT_TRUE(waitUntil([&] { return page->list()->count() == 1 && !page->list()->item(0).buttons.empty(); }));
        // Both counts are taken after the page has loaded, so its own first fetch is not mistaken
        // for a reload.
        const int fetches = callCount(c.reload), tries = callCount(c.fails);
        stub().script(c.fails, {{"errCode", 1501}, {"errMsg", "refused by the server"}});
        page->list()->pressButton(0, c.button);
        // Both conditions are needed: a row is also not busy before the call has gone out, so
        // testing busy alone could end the wait too early.
        ASSERT_TRUE(waitUntil([&] { return callCount(c.fails) > tries && !page->list()->item(0).busy; }));
        // A reload would be started after the failure, so pending work gets its chance to run
        // before the fetches are counted.
        pump();
        EXPECT_FALSE(toast().isEmpty()) << "the failure is told";
        EXPECT_EQ(callCount(c.reload), fetches) << "no reload after a failure";
        // This stops the test if the row is gone, since the next line reads item 0.
        ASSERT_EQ(page->list()->count(), 1);
        EXPECT_FALSE(page->list()->item(0).buttons.empty()) << "the row can be tried again";
        // The page is popped and its deferred deletion carried out before the next case opens
        // another page on the same navigator.
        nav->pop();
        flushDeletes();
    }
}

TEST_F(ChatsTest, AJoinRequestIsAnsweredOncePerDoubleClick) {
    start();
    const Json application = {{"groupID", "g1"}, {"userID", "u5"}, {"nickname", "Eve"}, {"handleResult", 0}};
    // The list travels as JSON text inside "data", hence the dump of the array rather than the
    // array itself.
    stub().script("get_group_application_list_as_recipient",
                  {{"data", Json::array({application}).dump()}, {"answers", 5}});
    auto* page = open(new ui::groups::GroupApplicationsPage("g1"));
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->count() == 1; }));
    pump();
    // The accept call is held open until the release below, so both handle calls fall into the
    // time when the first is still unanswered.
    stub().script("accept_group_application", {{"hold", true}});
    page->handle(0, true);
    page->handle(0, true);
    // Deferred deletes run first, so that the search below cannot return a button that is already
    // due for deletion.
    flushDeletes();
    auto* accept = find<QWidget>(page, "accept");
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(accept->isEnabled()) << "the buttons wait for the answer";
    stub().release("accept_group_application");
    pump();
    // Counting after the release also catches a second call that had merely been queued behind the
    // first.
    EXPECT_EQ(callCount("accept_group_application"), 1);
}

// 199 groups come back as one short page, which ends the walk. With 200 the first page is full and
// could be followed by more, so a second, empty page has to be fetched to learn that it was the
// last.
TEST_F(ChatsTest, JoinedGroupsArePagedBy200) {
    Im& im = start();
    // Seeds the half-open range from..to. Seeding adds to what the stub already holds, so the
    // second case passes 199..200 and adds a single group to reach 200.
    const auto seedGroups = [](int from, int to) {
        Json groups = Json::array();
        for (int i = from; i < to; ++i)
            groups.push_back({{"groupID", "pg" + std::to_string(i)}, {"groupName", "G"},
                              {"members", {{{"userID", "alice"}, {"roleLevel", 20}}}}});
        stub().seed({{"groups", groups}});
    };
    const struct {
        int total, pages;
    } cases[] = {{199, 1}, {200, 2}};
    int seeded = 0;
    for (const auto& c : cases) {
        seedGroups(seeded, c.total);
        seeded = c.total;
        const int before = callCount("get_joined_group_list_page");
        const auto all = await(ui::bots::joinedGroups(im));
        EXPECT_EQ(int(all.size()), c.total);
        EXPECT_EQ(callCount("get_joined_group_list_page") - before, c.pages) << c.total << " groups";
    }
}

// A joined group's row is read in one walk over its record, whatever the
// order of its keys or the form of a field.
TEST(GroupsListRows, EachFieldIsFoundWhereverItStandsAndOddFormsAreText) {
    // The expected texts are built from translation keys, so the test holds whatever the wording
    // or language.
    const QString members3 = i18n::t("groupInfo.memberCount", {{"n", 3}});
    const QString subscribers7 = i18n::t("channels.subscribers", {{"n", 7}});
    // The second record is a channel through its ex text and has no face, which gives an empty
    // URL. In the third, a numeric id 42 becomes "42", a null name becomes empty, the text "3"
    // counts as 0 members, and ex that isn't JSON leaves an ordinary group. The last is not even
    // an object, yet still yields a row with empty fields.
    const struct {
        Json record;
        QString id, title, face, subtitle;
    } cases[] = {
        {{{"groupID", "g1"}, {"groupName", "Hikers"}, {"faceURL", "https://x/f.png"}, {"memberCount", 3}},
         "g1", "Hikers", "https://x/f.png", members3},
        {{{"memberCount", 7}, {"ex", "{\"channel\":true}"}, {"groupName", "News"}, {"groupID", "c1"}},
         "c1", "News", "", subscribers7},
        {{{"groupID", 42}, {"groupName", nullptr}, {"memberCount", "3"}, {"ex", "not json"}},
         "42", "", "", i18n::t("groupInfo.memberCount", {{"n", 0}})},
        {Json::array({1, 2}), "", "", "", i18n::t("groupInfo.memberCount", {{"n", 0}})},
    };
    for (const auto& c : cases) {
        const auto rows = ui::groups::groups_list::rows({c.record});
        // A malformed record must not be dropped, and rows[0] may only be read once the size is
        // known.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, c.id) << c.record.dump();
        EXPECT_EQ(rows[0].title, c.title) << c.record.dump();
        EXPECT_EQ(rows[0].faceURL, c.face) << c.record.dump();
        EXPECT_EQ(rows[0].subtitle, c.subtitle) << c.record.dump();
    }
}

// One list of groups whose ex texts repeat and alternate: each group is a
// channel by its own ex, never by the one read before it.
TEST(GroupsListRows, EachGroupIsAChannelByItsOwnEx) {
    // The member count is 5 in each group, so the subtitle depends on ex alone.
    const QString members = i18n::t("groupInfo.memberCount", {{"n", 5}});
    const QString subscribers = i18n::t("channels.subscribers", {{"n", 5}});
    // The kind flips at rows 2, 5 and 7, so an answer carried over from the row above would show
    // there. Rows 0, 1 and 6 hold the same text and must agree. An empty, null or unreadable ex
    // means an ordinary group.
    const struct {
        Json ex;
        QString subtitle;
    } cases[] = {
        {"{\"channel\":true}", subscribers},
        {"{\"channel\":true}", subscribers},
        {"{\"channel\":false}", members},
        {"", members},
        {nullptr, members},
        {Json{{"channel", true}}, subscribers},  // an object rather than its text
        {"{\"channel\":true}", subscribers},
        {"not json", members},
    };
    std::vector<Json> groups;
    for (size_t i = 0; i < std::size(cases); ++i)
        groups.push_back({{"groupID", "g" + std::to_string(i)}, {"memberCount", 5}, {"ex", cases[i].ex}});
    // The comparison goes by index, so rows must keep the order of the input and skip nothing.
    const auto rows = ui::groups::groups_list::rows(groups);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].subtitle, cases[i].subtitle) << "group " << i;
}

TEST_F(ChatsTest, DirectoryHintShownOnceWithOrWithoutOwnBots) {
    start();
    // The route below captures this by reference, so each pass of the loop changes the server's
    // answer simply by assigning to it.
    Json mine = Json::array();
    backend.server.routes().add("GET", "/biz/bots/mine", [&](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"bots", mine}});
    });
    backend.server.routes().add("GET", "/biz/bots/square", [](const backend::HttpRequest&) {
        return backend::HttpReply::json(
            {{"bots", {{{"id", "b9"}, {"name", "Weather"}, {"username", "weather_bot"}, {"featured", true}}}},
             {"docs", ""}});
    });
    for (bool haveBots : {false, true}) {
        // "odd" is a state the page doesn't know, and such a bot must be labelled private rather
        // than shown as public.
        mine = haveBots ? Json::array({{{"id", "b1"}, {"name", "Mine"}, {"username", "mine_bot"}, {"square", "odd"}}})
                        : Json::array();
        auto* page = open(new ui::bots::BotSquarePage);
        // Own bots and directory are both awaited, since the place of the hint depends on both.
        ASSERT_TRUE(waitUntil([&] { return page->directory().bots.size() == 1 && page->mine().size() == (haveBots ? 1u : 0u); }));
        pump();
        int hints = 0, hintRow = -1, squareRow = -1;
        for (int i = 0; i < page->list()->count(); ++i) {
            const auto& it = page->list()->item(i);
            // The comma keeps both steps under the one condition: the count proves that the hint
            // is there once, the row number where it stands.
            if (it.title == tr("botSquare.howPublic")) ++hints, hintRow = i;
            if (it.id == "b9") squareRow = i;
            if (it.id == "b1") {
                EXPECT_EQ(it.trailing, tr("botSquare.private")) << "an unknown state";
            }
            if (it.id == "b9") {
                EXPECT_EQ(it.badge, tr("botSquare.featured"));
            }
        }
        EXPECT_EQ(hints, 1);
        // With own bots the hint must stand above b9. Without them the comparison has to be false,
        // which puts the hint below b9.
        EXPECT_EQ(hintRow < squareRow, haveBots) << "after my bots when I have some, else after the directory";
        nav->pop();
        processEvents();
    }
}

TEST_F(ChatsTest, BotPromptAnsweredUnchangedSendsNothing) {
    start();
    int puts = 0;
    Json bot = {{"id", "b1"}, {"username", "helper_bot"}, {"name", "Helper"}, {"about", "Hi"}};
    backend.server.routes().add("GET", "/biz/bots/mine/b1",
                                [&](const backend::HttpRequest&) { return backend::HttpReply::json(bot); });
    // Merges the sent fields into the record that the GET route also serves, so a saved change is
    // visible to any later read, and counts the requests.
    backend.server.routes().add("PUT", "/biz/bots/mine/b1", [&](const backend::HttpRequest& r) {
        ++puts;
        const Json body = r.json();
        for (auto& [k, v] : body.items()) bot[k] = v;
        return backend::HttpReply::json(bot);
    });
    auto* page = open(new ui::bots::BotSettingsPage("b1"));
    ASSERT_TRUE(waitUntil([&] { return page->settings().has_value(); }));
    // The edit is launched, not awaited, because it cannot finish until this same function has
    // filled in the prompt and pressed OK. An ASSERT failing in here leaves only the lambda, not
    // the test.
    auto answer = [&](const char* key, const char* current, const QString& text) {
        ui::launch(page, page->editText(key, "t", current, 120));
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(nav.get(), "promptField") != nullptr; }));
        find<QLineEdit>(nav.get(), "promptField")->setText(text);
        click(nav.get(), "promptOk");
        pump();
    };
    // The counter runs on through the three answers: 0 after a text equal but for spaces, 0 after
    // an empty name, 1 after an empty about. Emptiness is thus refused for the name but is a real
    // change for about.
    answer("about", "Hi", " Hi ");
    EXPECT_EQ(puts, 0) << "the same text after trimming";
    answer("name", "Helper", "");
    EXPECT_EQ(puts, 0) << "a bot keeps its name";
    answer("about", "Hi", "");
    EXPECT_EQ(puts, 1) << "about may be cleared";
    // Checks that the page itself took over the cleared text, not just that a request was sent.
    EXPECT_EQ(page->settings()->about, "");
}

}  // namespace
}  // namespace fenk::test
