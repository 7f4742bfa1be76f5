/*
 * Checks how bot data is read and shown. The payload tests feed damaged JSON and expect bad parts
 * to be dropped instead of an error, and the markup tests cut text into blocks and those into
 * styled runs, compared as strings. The peer tests count look-ups to prove caching and sharing,
 * while the settings tests cover command rows and the groups a bot may be added to. Most tests
 * walk a table of named cases, so a failure prints the name of its row. Two things reach beyond a
 * single test: the payload parse cache and the KindHooks singleton.
 */
#include "engine/fake_clock.h"
#include "im/kinds/bot_peers.h"
#include "im/kinds/bot_settings.h"
#include "im/kinds/kind_hooks.h"
#include "kinds_fixtures.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::customMsg;

namespace {
// Both overloads turn results into strings, so the tables below can state expected blocks and runs
// as short readable text.
QStringList texts(const QList<BotBlock>& blocks) {
    QStringList out;
    for (const BotBlock& b : blocks) out << b.toString();
    return out;
}
QStringList texts(const QList<BotRun>& runs) {
    QStringList out;
    for (const BotRun& r : runs) out << r.toString();
    return out;
}
// Takes its arguments in reading order and reorders them for BotEntity, whose offset and length
// come last. The third field stays empty.
BotEntity entity(const char* type, int offset, int length, const char* url = "") {
    return BotEntity{type, url, "", offset, length};
}
}  // namespace

TEST(BotPayload, ParsingIsLenient) {
    struct Case {
        const char* name;
        std::string data;
        bool payload;
    };
    // Leading blanks before the brace are accepted. The last row lacks its closing brace and must
    // give no value; an exception would fail the test.
    const std::vector<Case> cases = {
        {"bot payload", R"(  {"type":"fenk.bot","text":"hi"})", true},
        {"other type", R"({"type":"fenk.live","text":"hi"})", false},
        {"empty", "", false},
        {"array", R"([{"type":"fenk.bot"}])", false},
        {"broken", R"({"type":"fenk.bot")", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bot::parseBotPayload(c.data).has_value(), c.payload) << c.name;

    // Good and malformed parts are mixed on purpose. Of the six entities, the zero length, the
    // negative offset, the numeric type and the bare string are dropped. The italic one survives
    // because its offset "x" reads as 0 and its length 2.7 is cut to 2.
    const Json data = {
        {"type", "fenk.bot"},
        {"text", "hello"},
        {"entities",
         {{{"type", "bold"}, {"offset", 0}, {"length", 0}},
          {{"type", "bold"}, {"offset", -1}, {"length", 2}},
          {{"type", 7}, {"offset", 0}, {"length", 2}},
          "not an object",
          {{"type", "italic"}, {"offset", "x"}, {"length", 2.7}},
          {{"type", "text_link"}, {"offset", 1}, {"length", 1}, {"url", "https://a.b"}}}},
        {"reply", {{"clientMsgID", "r1"}, {"senderName", 3}, {"text", "q"}}},
        {"keyboard",
         {{{{"text", "only text"}}},
          "not a row",
          {{{"text", "Go"}, {"url", "https://x.y"}}, {{"text", ""}, {"data", "d"}}, 5},
          {{{"text", "Press"}, {"data", "p"}}}}}};
    auto p = bot::parseBotPayload(data.dump());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->entities.size(), 2);
    EXPECT_EQ(p->entities[0], (BotEntity{"italic", "", "", 0, 2})) << "non-numeric offset is 0";
    EXPECT_EQ(p->entities[1].url, "https://a.b");
    ASSERT_TRUE(p->reply);
    EXPECT_EQ(p->reply->senderName, "");
    // The first row's button has neither a link nor data, so it is dropped and leaves the row
    // empty. The third row keeps just "Go": an empty label and the number 5 are no buttons.
    ASSERT_EQ(p->keyboard.size(), 2) << "the empty row and the non-row are dropped";
    EXPECT_TRUE(p->keyboard[0][0].isUrl());
    EXPECT_EQ(p->keyboard[1][0].data, "p");
}

TEST(BotPayload, MessageTextAndCache) {
    Json m = customMsg({{"type", "fenk.bot"}, {"text", "body"}});
    EXPECT_EQ(bot::botTextOf(m), "body");
    // A description on the message wins over the text inside the payload.
    m["customElem"]["description"] = "summary";
    EXPECT_EQ(bot::botTextOf(m), "summary");
    Json other = customMsg({{"type", "fenk.bot"}});
    other["contentType"] = 101;
    EXPECT_FALSE(bot::botTextOf(other)) << "only custom messages carry payloads";

    // Loops on the cache size and not on a fixed count, because earlier calls have already left
    // entries in the shared cache. Each text carries its number, so each call stores a new entry.
    for (int i = 0; bot::parseCacheSize() <= 500; ++i)
        bot::botPayloadOf(customMsg({{"type", "fenk.bot"}, {"text", "n" + std::to_string(i)}}));
    // The limit is checked before storing: at 500 entries one more still fits, making 501, and the
    // call after that empties the cache first and ends at 1.
    ASSERT_EQ(bot::parseCacheSize(), 501);
    bot::botPayloadOf(customMsg({{"type", "fenk.bot"}, {"text", "one more"}}));
    EXPECT_EQ(bot::parseCacheSize(), 1) << "emptied before the new text is stored";
}

TEST(BotMarkup, EntityEdgesSnapOffSurrogatePairs) {
    // Offsets count UTF-16 units, so this text has six: a, b, the two halves of the emoji, c and
    // d.
    const QString text = QStringLiteral("ab\U0001F600cd");  // emoji at units 2 and 3
    // Offset 3 lies between the two halves and moves forward to 4. Offset 2 is the start of the
    // pair and stays. Values outside the text are clamped to 0 and 6.
    EXPECT_EQ(bot::snap(text, 3), 4);
    EXPECT_EQ(bot::snap(text, 2), 2);
    EXPECT_EQ(bot::snap(text, -4), 0);
    EXPECT_EQ(bot::snap(text, 99), 6);
    // The span runs from 3 to 4. Its start snaps to 4 and its end is already 4, so nothing is left
    // to style and the text stays one run.
    EXPECT_EQ(texts(bot::runsOf(text, {entity("bold", 3, 1)}, 0, int(text.size()))),
              QStringList{"ab\U0001F600cd{}"})
        << "a span inside the pair has no effect";
}

TEST(BotMarkup, Blocks) {
    struct Case {
        const char* name;
        QString text;
        QList<BotEntity> entities;
        QStringList blocks;
    };
    // A line break next to a block belongs to neither side: with pre at [2,4), the breaks at 1 and
    // 4 appear in no range. In the overlap row "earlier" means the smaller offset, not the place
    // in the list. The quote at 2 is listed second but wins, the one at 4 is dropped whole, and
    // its tail from 6 on becomes plain text.
    const std::vector<Case> cases = {
        {"pre between lines",
         "a\nbc\nd",
         {entity("pre", 2, 2)},
         {"text[0,1)", "pre[2,4)", "text[5,6)"}},
        {"no block entities", "plain", {entity("bold", 0, 2)}, {"text[0,5)"}},
        {"empty text", "", {}, {}},
        {"overlap: earlier wins",
         "0123456789",
         {entity("blockquote", 4, 4), entity("blockquote", 2, 4)},
         {"text[0,2)", "quote[2,6)", "text[6,10)"}},
        {"expandable at the end",
         "ab\ncd",
         {entity("expandable_blockquote", 3, 2)},
         {"text[0,2)", "expandableQuote[3,5)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(bot::blocksOf(c.text, c.entities)), c.blocks) << c.name;
}

TEST(BotMarkup, Runs) {
    const QString arrow = QString(QChar(0x2192));
    struct Case {
        const char* name;
        QString text;
        QList<BotEntity> entities;
        QStringList runs;
    };
    // In the first row the link has no address and adds no style, so the pieces around it carry
    // the same style and must come out as one run. In the second row the inner link covers units 1
    // and 2, and the outer one resumes at unit 3. Style names follow the order of the entities,
    // not a fixed order.
    const std::vector<Case> cases = {
        {"bold split by an empty link merges",
         "abcd",
         {entity("bold", 0, 4), entity("text_link", 2, 1)},
         {"abcd{bold}"}},
        {"the later link wins",
         "abcd",
         {entity("text_link", 0, 4, "https://one"), entity("text_link", 1, 2, "https://two")},
         {"a{text_link}" + arrow + "https://one", "bc{text_link}" + arrow + "https://two",
          "d{text_link}" + arrow + "https://one"}},
        {"pre inside a quote is code", "xyz", {entity("pre", 1, 1)}, {"x{}", "y{code}", "z{}"}},
        {"styles in entity order",
         "ab",
         {entity("italic", 0, 2), entity("bold", 0, 1)},
         {"a{italic, bold}", "b{italic}"}},
        {"unknown kinds do nothing", "ab", {entity("mention", 0, 2)}, {"ab{}"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(bot::runsOf(c.text, c.entities, 0, int(c.text.size()))), c.runs) << c.name;
    // An empty range yields no runs at all, not one empty run.
    EXPECT_TRUE(bot::runsOf("ab", {}, 1, 1).isEmpty());
}

TEST(BotMarkup, SafeLinksAndCommands) {
    const std::vector<std::pair<QString, bool>> links = {{"https://example.com/a", true},
                                                         {"  http://example.com  ", true},
                                                         {"HTTPS://Example.com", true},
                                                         {"javascript:alert(1)", false},
                                                         {"https://", false},
                                                         {"file:///etc/passwd", false},
                                                         {"not a link", false},
                                                         {"", false}};
    for (const auto& [link, safe] : links)
        EXPECT_EQ(bot::safeLink(link), safe) << link.toStdString();

    const QList<BotCommand> commands = {{"help", ""}, {"Hello", ""}, {"start", ""}};
    struct Case {
        QString typed;
        std::optional<QStringList> names;
    };
    // Two kinds of "nothing" are kept apart: no value means the input is not a command being
    // typed, while an empty list means it is one but no command fits. Matching is by prefix,
    // ignores case and keeps the order of the list.
    const std::vector<Case> cases = {{"/He", QStringList{"help", "Hello"}},
                                     {"/", QStringList{"help", "Hello", "start"}},
                                     {"/zz", QStringList{}},
                                     {"/ he", std::nullopt},
                                     {"he", std::nullopt}};
    for (const Case& c : cases) {
        auto got = bot::commandMatches(c.typed, commands);
        std::optional<QStringList> names;
        if (got) {
            // Creates the list before filling it, so that a match with zero commands stays
            // different from no value.
            names.emplace();
            for (const BotCommand& cmd : *got) *names << cmd.command;
        }
        EXPECT_EQ(names, c.names) << c.typed.toStdString();
    }
    // A bot without commands gives no value even for "/", unlike "/zz" above, which gives an empty
    // list.
    EXPECT_FALSE(bot::commandMatches("/", {}));
}

TEST(BotPeers, OneRequestPerUserAndFiveMinuteCache) {
    // Time is a plain variable read through the second lambda, so the test moves it by adding
    // milliseconds.
    qint64 now = 1'000'000;
    int requests = 0;
    std::function<void()> release;
    BotPeers peers(
        [&](QString id) -> QCoro::Task<std::optional<BotProfile>> {
            ++requests;
            if (id == "down") throw std::runtime_error("unreachable");
            co_return bot::botPeerFrom(Json{{"bot", true}, {"profile", {{"id", 42}}}});
        },
        [&] { return now; });

    // The fetch lambda has no waiting point, so this pair covers repeated calls. Sharing while a
    // request is still waiting is covered by the next test.
    auto first = peers.profile("bot1");
    auto second = peers.profile("bot1");
    auto a = test::await(std::move(first)), b = test::await(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, "42") << "a numeric id reads as text";
    // 299 s after the fetch the entry still counts. The further second below makes it exactly 300
    // s old, which is already too old.
    now += 299'000;
    EXPECT_TRUE(peers.cached("bot1"));
    test::await(peers.profile("bot1"));
    EXPECT_EQ(requests, 1) << "served from the cache";
    now += 1'000;
    EXPECT_FALSE(peers.cached("bot1"));
    test::await(peers.profile("bot1"));
    EXPECT_EQ(requests, 2) << "fetched again at 300 s";

    // The exception from the look-up does not reach the caller: it becomes "no bot" and is stored.
    // Two calls therefore raise the count by just one, from 2 to 3.
    EXPECT_FALSE(test::await(peers.profile("down")));
    EXPECT_FALSE(test::await(peers.profile("down")));
    EXPECT_EQ(requests, 3) << "a failed look-up is cached as no bot";
    EXPECT_FALSE(test::await(peers.profile("")));
}

TEST(BotPeers, ConcurrentCallsShareOneAnswer) {
    ScopedFakeClock fake;
    int requests = 0;
    BotPeers peers([&](QString) -> QCoro::Task<std::optional<BotProfile>> {
        ++requests;
        // The delay keeps the first request open while the second caller arrives, which is the
        // case under test.
        co_await Clock::I().delay(100);
        BotProfile p;
        p.id = "b";
        co_return p;
    });
    std::optional<BotProfile> first, second;
    // Named: a coroutine lambda's captures live in the lambda, which must outlive it.
    auto askFirst = [&]() -> QCoro::Task<> { first = co_await peers.profile("b"); };
    auto askSecond = [&]() -> QCoro::Task<> { second = co_await peers.profile("b"); };
    auto one = askFirst();
    auto two = askSecond();
    // Moving the fake clock resumes the waiting coroutines before it returns, so both answers can
    // be checked on the next line without running an event loop.
    fake.clock.advance(100);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->id, "b");
    EXPECT_EQ(requests, 1);
}

TEST(BotRecords, AnswersReadLeniently) {
    struct Case {
        const char* name;
        Json answer;
        bool bot;
    };
    // Only a JSON true marks a bot; the text "true" does not.
    const std::vector<Case> cases = {{"bot", {{"bot", true}}, true},
                                     {"text true", {{"bot", "true"}}, false},
                                     {"not an object", Json::array({1}), false}};
    for (const Case& c : cases) EXPECT_EQ(bot::botPeerFrom(c.answer).has_value(), c.bot) << c.name;

    // Two of the four entries are dropped: the one with a numeric id and the one without an id.
    // This is stricter than the profile look-up, where the number 42 is read as text.
    const BotList list =
        BotList::fromJson({{"bots",
                            {{{"id", "b1"}, {"square", "listed"}, {"featured", true}},
                             {{"id", "b2"}, {"square", "secret"}},
                             {{"id", 3}},
                             {{"name", "no id"}}}},
                           {"father", {{"id", "f"}, {"manager", true}}}});
    ASSERT_EQ(list.bots.size(), 2);
    EXPECT_EQ(list.bots[0].square, "listed");
    EXPECT_EQ(list.bots[1].square, "") << "unknown directory states read as empty";
    ASSERT_TRUE(list.father);
    EXPECT_TRUE(list.father->manager);
    EXPECT_EQ(BotCallbackResult::fromJson("x").text, "");
}

TEST(BotSettingsRules, CommandValidation) {
    using Rows = QList<std::pair<QString, QString>>;
    using bot_settings::CommandError;
    const QString desc256(256, 'd');
    struct Case {
        const char* name;
        Rows rows;
        QStringList commands;
        std::optional<CommandError> error;
    };
    // A fully empty row is skipped, but a description without a command is an error. Duplicates
    // are found after trimming, removing the slash and lowering the case, so "START" clashes with
    // "start". An error also empties the returned commands, so a partial list never comes back. In
    // the emoji row the description has 257 UTF-16 units but 256 characters, and passes.
    const std::vector<Case> cases = {
        {"slash and case trimmed", {{"  /Start ", "Begin"}, {"", ""}}, {"start"}, std::nullopt},
        {"duplicate",
         {{"start", "a"}, {"START", "b"}},
         {},
         CommandError{"bots.commandDup", "start"}},
        {"empty command", {{"", "text"}}, {}, CommandError{"bots.commandBad", ""}},
        {"33 characters",
         {{QString(33, 'a'), "d"}},
         {},
         CommandError{"bots.commandBad", QString(33, 'a')}},
        {"257 description", {{"go", desc256 + "d"}}, {}, CommandError{"bots.commandNoDesc", "go"}},
        {"256 description", {{"go", desc256}}, {"go"}, std::nullopt},
        {"emoji counts once",
         {{"go", QString(255, 'd') + QStringLiteral("\U0001F600")}},
         {"go"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto [commands, error] = bot_settings::checkCommands(c.rows);
        QStringList names;
        for (const BotCommand& cmd : commands) names << cmd.command;
        EXPECT_EQ(names, c.commands) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    const QList<int> list{1, 2, 3};
    // A move past the start of the list returns it unchanged.
    EXPECT_EQ(bot_settings::moved(list, 0, -1), list);
    EXPECT_EQ(bot_settings::moved(list, 0, 1), (QList<int>{2, 1, 3}));
    // Both settings are sent inverted: switching one on writes false to the field.
    EXPECT_EQ(bot_settings::privacyChange(true), (Json{{"allMessages", false}}));
    EXPECT_EQ(bot_settings::allowGroupsChange(true), (Json{{"noGroups", false}}));
}

TEST(BotSettingsRules, TargetsLeaveOutOthersChannels) {
    // The hooks are shared by the whole process, so this test has to clear its hook again at the
    // end. It uses no ASSERT, which could return early and skip that.
    auto& hooks = kinds::KindHooks::I();
    hooks.isChannelEx = [](const kinds::OptText& ex) {
        return ex && ex->contains("\"channel\":true");
    };
    // The four entries are another user's group, another user's channel, one's own channel, and a
    // group without name or owner. Only the second is left out.
    const std::vector<Json> groups = {
        {{"groupID", "g1"}, {"groupName", "Family"}, {"ownerUserID", "x"}},
        {{"groupID", "c1"},
         {"groupName", "News"},
         {"ownerUserID", "x"},
         {"ex", R"({"channel":true})"}},
        {{"groupID", "c2"},
         {"groupName", "My news"},
         {"ownerUserID", "me"},
         {"ex", R"({"channel":true})"}},
        {{"groupID", "g2"}},
    };
    auto ids = [](const QList<BotTarget>& targets) {
        QStringList out;
        // A star after the id marks a target that was recognised as a channel.
        for (const BotTarget& t : targets)
            out << kinds::str(t.group, "groupID") + (t.isChannel ? "*" : "");
        return out;
    };
    EXPECT_EQ(ids(bot_settings::botTargets(groups, "me", "")), (QStringList{"g1", "c2*", "g2"}));
    // The search text is trimmed and compared without regard to case. "News" would match too, but
    // that channel belongs to someone else.
    EXPECT_EQ(ids(bot_settings::botTargets(groups, "me", " NEWS ")), QStringList{"c2*"});
    hooks.isChannelEx = nullptr;
}
