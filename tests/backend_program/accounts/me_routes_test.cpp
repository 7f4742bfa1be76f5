// The Me tab's routes on the fenk-backend program: favorites listed newest
// first with their filters and deleted only by their owner, the user name's
// rules and waiting time, and the support desk's topics.
#include "backend_program/program_calls.h"

using namespace fenk;

namespace {

// Calls the favorites, user name and support routes over HTTP with users' tokens and compares
// statuses and bodies. The fixture's save posts a favorite and hands back its id, which the delete
// checks use later, while summaries reads a filtered list back as plain strings in the order the
// program gave them. Calls within a test build on each other: a favorite has to be saved before it
// can be listed, and a name has to be taken before a clash can show.
class MeRoutesTest : public test::ProgramRoutesTest {
protected:
    // A failed post is recorded and the test goes on, since gtest's ASSERT macros cannot be used
    // in a function that returns a value. The id is then empty if the body holds none.
    std::string save(const QByteArray& token, const char* kind, const char* summary, const char* from) {
        const auto saved = call("POST", "/biz/favorites", token,
                                {{"kind", kind}, {"summary", summary}, {"payload", {{"from", from}, {"message", Json::object()}}}});
        EXPECT_EQ(saved.status, 200) << saved.body.dump();
        return saved.body.value("id", std::string());
    }
    // The query goes into the address as given, so callers write it out in full. A body without
    // items gives an empty list, which then fails the caller's comparison.
    std::vector<std::string> summaries(const QByteArray& token, const QString& query) {
        const auto list = call("GET", "/biz/favorites?" + query, token);
        EXPECT_EQ(list.status, 200);
        std::vector<std::string> out;
        for (const Json& item : list.body.value("items", Json::array())) out.push_back(item.value("summary", ""));
        return out;
    }
};

TEST_F(MeRoutesTest, FavoritesListFiltersAndDeleteOnlyByOwner) {
    const QByteArray at = tokenOf("alice", "alice-demo-1");
    const QByteArray bt = tokenOf("bob", "bob-demo-2");
    const std::string first = save(at, "text", "Lunch at noon", "Bob");
    save(at, "link", "https://zolva.app/news", "Carol");
    save(at, "text", "Call mum", "Dan");
    save(bt, "text", "Bob's own", "Alice");

    using List = std::vector<std::string>;
    EXPECT_EQ(summaries(at, "q=&kind=&offset=0"), (List{"Call mum", "https://zolva.app/news", "Lunch at noon"}));
    EXPECT_EQ(summaries(at, "q=&kind=text&offset=0"), (List{"Call mum", "Lunch at noon"}));
    EXPECT_EQ(summaries(at, "q=LUNCH&kind=&offset=0"), (List{"Lunch at noon"}));
    // No saved summary holds this word; it matches the sender name "Carol" in the payload,
    // whatever the case.
    EXPECT_EQ(summaries(at, "q=carol&kind=&offset=0"), (List{"https://zolva.app/news"}));
    EXPECT_EQ(summaries(bt, "q=&kind=&offset=0"), (List{"Bob's own"}));
    const auto listed = call("GET", "/biz/favorites?q=&kind=&offset=0", at);
    // With the newest first, index 2 of the three is the favorite saved first.
    const Json one = listed.body["items"][2];
    EXPECT_EQ(one.value("id", ""), first);
    EXPECT_FALSE(one.value("createdAt", "").empty());
    EXPECT_EQ(one["payload"].value("from", ""), "Bob");

    // Another user's id reads as missing and stays; the owner's goes once.
    EXPECT_EQ(call("DELETE", "/biz/favorites/" + QString::fromStdString(first), bt).status, 404);
    EXPECT_EQ(call("DELETE", "/biz/favorites/" + QString::fromStdString(first), at).status, 200);
    EXPECT_EQ(call("DELETE", "/biz/favorites/" + QString::fromStdString(first), at).status, 404);
    EXPECT_EQ(summaries(at, "q=&kind=text&offset=0"), (List{"Call mum"}));
    EXPECT_EQ(call("GET", "/biz/favorites?q=&kind=&offset=0", "bad-token").status, 401);
}

TEST_F(MeRoutesTest, UsernameRulesAndWaitingTime) {
    const QByteArray at = tokenOf("alice", "alice-demo-1");
    const QByteArray bt = tokenOf("bob", "bob-demo-2");
    struct Case {
        std::string name;
        int status;
    };
    // Each name breaks one rule: four characters, a leading digit, a space, 21 characters, dashes.
    // These refusals must not use up alice's daily change, as her valid name further down still
    // gets 200.
    const std::vector<Case> refused = {
        {"abcd", 400}, {"1abcd", 400}, {"has space", 400}, {std::string(21, 'a'), 400}, {"a-b-c-d", 400},
    };
    for (const Case& c : refused)
        EXPECT_EQ(call("PUT", "/biz/me/username", at, {{"username", c.name}}).status, c.status) << c.name;
    EXPECT_EQ(call("PUT", "/biz/me/username", at, {{"name", "x"}}).status, 400);
    ASSERT_EQ(call("PUT", "/biz/me/username", bt, {{"username", "bob_lee"}}).status, 200);
    EXPECT_EQ(call("PUT", "/biz/me/username", at, {{"username", "BOB_LEE"}}).status, 409);
    const auto set = call("PUT", "/biz/me/username", at, {{"username", "alice_2"}});
    ASSERT_EQ(set.status, 200) << set.body.dump();
    EXPECT_EQ(set.body.value("username", ""), "alice_2");
    const auto read = call("GET", "/biz/me/username", at);
    EXPECT_EQ(read.body.value("username", ""), "alice_2");
    EXPECT_FALSE(read.body.value("nextChange", "").empty());
    // One change a day by default: the next one waits.
    EXPECT_EQ(call("PUT", "/biz/me/username", at, {{"username", "alice_3"}}).status, 429);
    // Bob has used his change too, yet gets 409 and not 429: a taken name is reported before the
    // waiting time.
    EXPECT_EQ(call("PUT", "/biz/me/username", bt, {{"username", "Alice_2"}}).status, 409);
}

TEST_F(MeRoutesTest, SupportStartTakesKnownTopicsOnly) {
    const QByteArray at = tokenOf("alice", "alice-demo-1");
    EXPECT_EQ(call("POST", "/biz/support/start", at, {{"topic", "bug"}, {"client", "Windows 1.0"}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/support/start", at, {{"topic", "spam"}, {"client", "x"}}).status, 400);
    EXPECT_EQ(call("POST", "/biz/support/start", "bad-token", {{"topic", "bug"}}).status, 401);
}

}  // namespace
