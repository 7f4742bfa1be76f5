/*
 * Checks, table by table, how text becomes app links and how links are built. Scanned text goes
 * through parseScanned to an optional ParsedLink, and what channelLink and profileLink build is
 * fed back to the same parser. These tests share a fixture that swaps the program's link hosts for
 * test ones, since the expected addresses depend on them. The rest need no host and run as plain
 * tests: which kinds open in the app, e-mail addresses and the device ids of a sign-out notice.
 */
#include "services/share_link.h"

#include <gtest/gtest.h>

namespace fenk::share_link {
namespace {

// Puts test hosts in place around each test and the former ones back afterwards, so no test hands
// its hosts on to the next.
class ShareLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the override; the other way round, TearDown would put the test hosts back.
        saved_ = linkHosts();
        setLinkHosts({QUrl("https://api.zolva.test"), "zolva.test"});
    }
    void TearDown() override { setLinkHosts(saved_); }
    LinkHosts saved_;
};

TEST_F(ShareLinkTest, ParsesTheAppsOwnLinks) {
    // Made to the lengths the login and note rows need: 16 digits three times are 48, and 12
    // digits twice are 24. The note row with one digit more, 25, is refused.
    const QString hex48 = QString("0123456789abcdef").repeated(3);
    const QString hex24 = QString("0123456789abcdef").left(12).repeated(2);
    struct Case {
        QString text;
        std::optional<ParsedLink> link;
    };
    // A row with nullopt is a refused text. After a user reference a query, a fragment or a
    // further path part is dropped, but /my-bots/new/x is refused. The word "new" is as short as
    // the refused "abc" and still passes, so it must not be treated as a bot reference. The web
    // host refuses even port 443, which the API host accepts.
    const std::vector<Case> cases = {
        {"https://zolva.test/u/alice_01?startgroup=team-7", ParsedLink{"user", "alice_01"}},
        {"  https://www.zolva.test/u/alice_01#x  ", ParsedLink{"user", "alice_01"}},
        {"https://zolva.test/u/alice_01/extra", ParsedLink{"user", "alice_01"}},
        {"http://zolva.test/u/alice_01", std::nullopt},        // web host only over https
        {"https://zolva.test:8443/u/alice_01", std::nullopt},  // no explicit port on the web host
        {"https://zolva.test:443/u/alice_01", std::nullopt},
        {"https://api.zolva.test:443/u/alice_01", ParsedLink{"user", "alice_01"}},
        {"https://evil.test/u/alice_01", std::nullopt},
        {"https://zolva.test.evil.test/u/alice_01", std::nullopt},
        {"https://zolva.test/u/abc", std::nullopt},  // reference too short
        {"https://zolva.test/join/Ab-12_xyz", ParsedLink{"group", "Ab-12_xyz"}},
        {"https://zolva.test/join/short", std::nullopt},
        {"https://zolva.test/c/news_room", ParsedLink{"channel", "news_room"}},
        {"https://zolva.test/ql/" + hex48, ParsedLink{"login", hex48}},
        {"https://zolva.test/ql/" + hex48.toUpper(), std::nullopt},
        {"https://zolva.test/note/" + hex24, ParsedLink{"note", hex24}},
        {"https://zolva.test/note/" + hex24 + "0", std::nullopt},
        {"https://zolva.test/group-invites", ParsedLink{"groupInvites", ""}},
        {"https://zolva.test//group-invites/", ParsedLink{"groupInvites", ""}},
        {"https://zolva.test/my-bots", ParsedLink{"myBots", ""}},
        {"https://zolva.test/my-bots/new", ParsedLink{"myBotsNew", ""}},
        {"https://zolva.test/my-bots/helper_bot", ParsedLink{"myBot", "helper_bot"}},
        {"https://zolva.test/my-bots/abc", std::nullopt},
        {"https://zolva.test/my-bots/new/x", std::nullopt},
        {"https://zolva.test/bot-square", ParsedLink{"botSquare", ""}},
        {"https://zolva.test/x/alice_01", std::nullopt},
        {"https://zolva.test/", std::nullopt},
        {"not a link at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parseScanned(c.text);
        EXPECT_EQ(got, c.link) << c.text.toStdString() << " -> "
                               << (got ? got->kind.toStdString() : "null");
    }
}

TEST_F(ShareLinkTest, StartParameterOfAProfileLink) {
    struct Case {
        QString text;
        std::optional<QString> param;
    };
    // The parameter counts only on a user link; the same query on a channel link gives nothing. 64
    // characters are still taken and 65 are not, and a%20b fails on the space it encodes.
    const std::vector<Case> cases = {
        {"https://zolva.test/u/alice_01?startgroup=team-7", "team-7"},
        {"https://zolva.test/u/alice_01?startgroup=" + QString(65, 'a'), std::nullopt},
        {"https://zolva.test/u/alice_01?startgroup=" + QString(64, 'a'), QString(64, 'a')},
        {"https://zolva.test/u/alice_01?startgroup=a%20b", std::nullopt},
        {"https://zolva.test/u/alice_01", std::nullopt},
        {"https://zolva.test/c/news_room?startgroup=team-7", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startGroupParam(c.text), c.param) << c.text.toStdString();
}

TEST_F(ShareLinkTest, PublicLinksParseBack) {
    EXPECT_EQ(channelLink("news_room"), "https://zolva.test/c/news_room");
    EXPECT_EQ(parseScanned(channelLink("news_room")), (ParsedLink{"channel", "news_room"}));
    // An empty first argument falls back to the second; when both are given, as in the next line,
    // the first wins.
    EXPECT_EQ(profileLink("", "u_12345"), "https://zolva.test/u/u_12345");
    EXPECT_EQ(parseScanned(profileLink("alice_01", "u1")), (ParsedLink{"user", "alice_01"}));
    // The slash and the question mark are encoded so that the name stays one path part; bare, they
    // would start a new part and a query. Building does not check the name, so the parser can
    // still refuse the result.
    EXPECT_EQ(profileLink("a b/c?", "u1"), "https://zolva.test/u/a%20b%2Fc%3F");
    EXPECT_FALSE(parseScanned(profileLink("a b/c?", "u1")));
}

TEST(ShareLink, KindsThatOpenInTheApp) {
    // The id is left empty even for kinds that carry one, such as channel: the answer here needs
    // the kind alone.
    for (const char* kind :
         {"groupInvites", "channel", "myBots", "myBotsNew", "myBot", "botSquare", "note"})
        EXPECT_TRUE(opensInApp(ParsedLink{kind, ""})) << kind;
    for (const char* kind : {"user", "group", "login"})
        EXPECT_FALSE(opensInApp(ParsedLink{kind, "x"})) << kind;
    EXPECT_FALSE(opensInApp(std::nullopt));
}

TEST(ShareLink, EmailTest) {
    // Blanks at the ends are ignored, blanks inside are not. The part before the @ must not be
    // empty, there is one @, and the domain needs a dot with something after it.
    const std::vector<std::pair<QString, bool>> cases = {
        {"a@b.co", true},   {" user.name+tag@mail.example.org ", true},
        {"a@b", false},     {"a b@c.de", false},
        {"a@@b.de", false}, {"@b.de", false},
        {"a@b.", false},    {"", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(isEmail(text), ok) << text.toStdString();
}

TEST(ShareLink, RemoteSignOutTargets) {
    // The number between the two ids must be dropped without losing its neighbours, hence d1 and
    // d3 below.
    const Json inner = {{"key", "tavro.session"},
                        {"data", {{"deviceIDs", Json::array({"d1", 2, "d3"})}}}};
    struct Case {
        const char* name;
        Json payload;
        QStringList ids;
    };
    // The third payload was dumped twice, so it takes two rounds of parsing to reach the map.
    // Whatever does not lead to a list of ids gives an empty list instead of an exception.
    const std::vector<Case> cases = {
        {"detail holds JSON text", Json{{"detail", inner.dump()}}, {"d1", "d3"}},
        {"plain map", inner, {"d1", "d3"}},
        {"JSON text of JSON text", Json(Json(inner.dump()).dump()), {"d1", "d3"}},
        {"data as JSON text",
         Json{{"key", "tavro.session"}, {"data", Json{{"deviceIDs", {"x"}}}.dump()}},
         {"x"}},
        {"other key", Json{{"key", "tavro.other"}, {"data", inner["data"]}}, {}},
        {"deviceIDs not a list",
         Json{{"key", "tavro.session"}, {"data", {{"deviceIDs", "d1"}}}},
         {}},
        {"bad detail", Json{{"detail", "{oops"}}, {}},
        {"undecodable text", Json("{oops"), {}},
        {"number", Json(5), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(logoutTargets(c.payload), c.ids) << c.name;
}

}  // namespace
}  // namespace fenk::share_link
