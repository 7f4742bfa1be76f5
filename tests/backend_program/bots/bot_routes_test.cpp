// Bots of the fenk-backend program: owners only, the token shown once and kept
// as a digest, the directory, adding to groups with membership checked; and
// the profile lookups and nudges.
#include "backend_program/program_calls.h"

using namespace fenk;
using test::ProgramAnswer;

namespace {

using BotRoutesTest = test::ProgramRoutesTest;

// Alice plays the owner and bob the stranger, and one bot is followed from creation to deletion.
// The steps build on each other: the id and token from the first answer are used further down, and
// the deletion comes last because the calls before it need the bot.
TEST_F(BotRoutesTest, OwnerManagesABotAndOthersCannotSeeIt) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    // The name goes out with a blank at each end and is expected back as "Weather", so the program
    // trims it before storing.
    const ProgramAnswer made = call("POST", "/biz/bots/mine", alice, {{"name", " Weather "}, {"username", "weather_bot"}});
    ASSERT_EQ(made.status, 200) << made.body.dump();
    const std::string id = made.body["bot"]["id"];
    const std::string token = made.body["token"];
    EXPECT_EQ(made.body["bot"]["name"], "Weather");
    EXPECT_FALSE(token.empty());

    // Alice already holds weather_bot, so the same letters in capitals count as a duplicate and
    // get 409 instead of creating a second bot.
    EXPECT_EQ(call("POST", "/biz/bots/mine", bob, {{"name", "x"}, {"username", "WEATHER_BOT"}}).status, 409)
        << "user names are unique whatever the case";
    // The user name starts with a digit, which is a malformed request (400), not a clash (409).
    EXPECT_EQ(call("POST", "/biz/bots/mine", bob, {{"name", "x"}, {"username", "1bad"}}).status, 400);
    // The user name here is valid, so the refusal can only come from the name, which is empty once
    // its blanks are trimmed.
    EXPECT_EQ(call("POST", "/biz/bots/mine", bob, {{"name", "  "}, {"username", "fine_name"}}).status, 400);

    // Bob gets 404 on each of these four calls, the same status alice gets at the end for a
    // deleted bot, so the answer does not tell him that the bot exists.
    const QString path = "/biz/bots/mine/" + QString::fromStdString(id);
    EXPECT_EQ(call("GET", path, bob).status, 404) << "someone else's bot";
    EXPECT_EQ(call("PUT", path, bob, {{"name", "Mine now"}}).status, 404);
    EXPECT_EQ(call("DELETE", path, bob).status, 404);
    EXPECT_EQ(call("POST", path + "/token", bob, Json::object()).status, 404);

    // An update changes just the fields it carries: the name is left out here without being
    // refused. Setting public to true is what turns square to "listed", and the directory search
    // below depends on it.
    const ProgramAnswer changed = call("PUT", path, alice, {{"about", "Forecasts"}, {"public", true}});
    ASSERT_EQ(changed.status, 200) << changed.body.dump();
    EXPECT_EQ(changed.body["about"], "Forecasts");
    EXPECT_EQ(changed.body["square"], "listed");
    // Leaving the name out is fine, but sending it empty is refused.
    EXPECT_EQ(call("PUT", path, alice, {{"name", ""}}).status, 400) << "a bot keeps a name";
    // noGroups has to be a JSON boolean; the text "yes" is refused, not converted.
    EXPECT_EQ(call("PUT", path, alice, {{"noGroups", "yes"}}).status, 400);

    // The query is part of the name and in capitals, so the search has to match substrings
    // whatever their case. Bob asks, which shows that a listed bot is found by users who do not
    // own it.
    const ProgramAnswer listed = call("GET", "/biz/bots/square?q=WEATH", bob);
    ASSERT_EQ(listed.body["bots"].size(), 1u);
    EXPECT_EQ(listed.body["bots"][0]["id"], id);
    EXPECT_TRUE(listed.body["bots"][0].value("tokenHash", "").empty()) << "the digest never leaves the server";
    EXPECT_TRUE(call("GET", "/biz/bots/square?q=nothing", bob).body["bots"].empty());
    // Bob's three attempts to create a bot were refused above, so his own list must still be empty
    // while alice has exactly one.
    EXPECT_EQ(call("GET", "/biz/bots/mine", alice).body["bots"].size(), 1u);
    EXPECT_TRUE(call("GET", "/biz/bots/mine", bob).body["bots"].empty());

    // The peer lookup is open to someone who is not the owner, and it tells bots from people:
    // u1002 is bob, so the last answer is false.
    const ProgramAnswer peer = call("GET", "/biz/bots/peer?id=" + QString::fromStdString(id), bob);
    EXPECT_EQ(peer.body["bot"], true);
    EXPECT_EQ(peer.body["profile"]["username"], "weather_bot");
    EXPECT_EQ(call("GET", "/biz/bots/peer?id=u1002", alice).body["bot"], false);

    // A reset hands out a new token, which must differ from the one saved at creation.
    const ProgramAnswer reset = call("POST", path + "/token", alice, Json::object());
    ASSERT_EQ(reset.status, 200);
    EXPECT_NE(reset.body["token"], token);
    EXPECT_EQ(call("DELETE", path, alice).status, 200);
    EXPECT_EQ(call("GET", path, alice).status, 404);
}

// Each case sends a whole command list to the same bot, and one bad entry is enough to have the
// list refused.
TEST_F(BotRoutesTest, CommandsAreCheckedAsAWhole) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const ProgramAnswer made = call("POST", "/biz/bots/mine", alice, {{"name", "Cmd"}, {"username", "cmd_bot"}});
    const QString path = "/biz/bots/mine/" + QString::fromStdString(made.body["bot"]["id"].get<std::string>());
    // The first two lists are accepted, and the empty one shows that a bot may have no commands.
    // Each of the others breaks a single rule: a capital letter, a blank description, the same
    // command twice, a name of 33 characters, and an entry that is a plain string instead of an
    // object.
    const struct {
        Json commands;
        int status;
    } cases[] = {
        {Json::array({{{"command", "start"}, {"description", "Begin"}}}), 200},
        {Json::array(), 200},
        {Json::array({{{"command", "Start"}, {"description", "Begin"}}}), 400},
        {Json::array({{{"command", "start"}, {"description", " "}}}), 400},
        {Json::array({{{"command", "a"}, {"description", "x"}}, {{"command", "a"}, {"description", "y"}}}), 400},
        {Json::array({{{"command", std::string(33, 'a')}, {"description", "x"}}}), 400},
        {Json::array({"start"}), 400},
    };
    // The cases use EXPECT, so one failure does not stop the rest, and the message prints the list
    // that caused it.
    for (const auto& c : cases)
        EXPECT_EQ(call("PUT", path, alice, {{"commands", c.commands}}).status, c.status) << c.commands.dump();
}

// The same request is sent with one thing changed at a time: the caller and group, the bot, the
// group, and last the bot's own setting.
TEST_F(BotRoutesTest, AddingToAGroupNeedsMembershipAndABotThatAllowsGroups) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    const ProgramAnswer made = call("POST", "/biz/bots/mine", alice, {{"name", "Helper"}, {"username", "helper_bot"}});
    const QString path = "/biz/bots/mine/" + QString::fromStdString(made.body["bot"]["id"].get<std::string>());

    // The bot is named by its user name, not its id. The start text is optional, as the later
    // calls leave it out.
    EXPECT_EQ(call("POST", "/biz/bots/add-to-chat", alice, {{"bot", "helper_bot"}, {"groupID", "g2001"}, {"start", "x"}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/bots/add-to-chat", carol, {{"bot", "helper_bot"}, {"groupID", "g2002"}}).status, 403)
        << "carol is not in that group";
    EXPECT_EQ(call("POST", "/biz/bots/add-to-chat", alice, {{"bot", "no_such_bot"}, {"groupID", "g2001"}}).status, 404);
    // An unknown group is 404, whereas carol's group above gave 403, so the two refusals can be
    // told apart.
    EXPECT_EQ(call("POST", "/biz/bots/add-to-chat", alice, {{"bot", "helper_bot"}, {"groupID", "g9999"}}).status, 404);
    // This must succeed for the last check to mean anything. Alice, the bot and g2001 are those of
    // the call that got 200, so the 403 comes from noGroups, which binds the bot's owner too.
    ASSERT_EQ(call("PUT", path, alice, {{"noGroups", true}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/bots/add-to-chat", alice, {{"bot", "helper_bot"}, {"groupID", "g2001"}}).status, 403);
}

// The nudge steps depend on their order: the status is read before the first nudge, and the wait
// and the 429 exist only after it.
TEST_F(BotRoutesTest, ProfileLookupsAndNudgesOncePerMinute) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    // An unknown id is left out of the answer and does not fail the request, so two ids in give
    // one name out.
    const ProgramAnswer names = call("POST", "/biz/users/usernames", alice, {{"userIDs", {"u1002", "nobody"}}});
    EXPECT_EQ(names.body["usernames"], (Json{{"u1002", "bob"}}));
    // Three ids are asked for and two come back, again without the unknown one. The two users must
    // not share a uid.
    const ProgramAnswer uids = call("GET", "/biz/uids?ids=u1001,u1002,nobody", alice);
    EXPECT_EQ(uids.body["uids"].size(), 2u);
    EXPECT_NE(uids.body["uids"]["u1001"], uids.body["uids"]["u1002"]);

    EXPECT_EQ(call("GET", "/biz/nudge/status?to=u1002", alice).body["ok"], true);
    EXPECT_EQ(call("GET", "/biz/nudge/status?to=u1001", alice).body["ok"], false) << "not oneself";
    EXPECT_EQ(call("POST", "/biz/nudge", alice, {{"to", "u1002"}}).status, 200);
    const ProgramAnswer again = call("GET", "/biz/nudge/status?to=u1002", alice);
    EXPECT_EQ(again.body["ok"], false);
    // While ok is false, the answer also says how long is left, which has to be more than zero
    // right after the nudge.
    EXPECT_GT(again.body["wait"].get<int>(), 0);
    EXPECT_EQ(call("POST", "/biz/nudge", alice, {{"to", "u1002"}}).status, 429);
    // Alice has just been held back for bob, yet an unknown user still gives 404, so the limit
    // does not hide that the target is missing.
    EXPECT_EQ(call("POST", "/biz/nudge", alice, {{"to", "nobody"}}).status, 404);
}

}  // namespace
