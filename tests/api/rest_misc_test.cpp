// Bots, favorites, folders, preferences, announcements, support, link
// previews and note deletion.
#include "api/origin.h"
#include "rest_table.h"
#include "support/printers.h"

using namespace fenk;
using api::BizApi;
using backend::HttpReply;
using test::dropResult;

// Ids are encoded by where they travel: "b 1" in a query becomes "b+1", while "b/1" in a path
// becomes "b%2F1" and so remains one segment. The link preview row encodes a whole URL as a single
// value; otherwise its own "&c=2" would become a separate parameter of the request.
TEST(RestMisc, RequestTable) {
    // Optional arguments add to the request only when given. Adding a bot to a chat without a
    // start value sends no "start" key, and deleting a note carries "?forever=1" only with the
    // flag set. Resetting a token takes no data but still sends {}, which differs from the
    // std::nullopt of a call without a body.
    const std::vector<test::RestCase> cases = {
        {"botPeer", [](BizApi& b) { return dropResult(b.botPeer("b 1")); }, "GET",
         "/biz/bots/peer?id=b+1", std::nullopt},
        {"botSquare", [](BizApi& b) { return dropResult(b.botSquare("wea&ther")); }, "GET",
         "/biz/bots/square?q=wea%26ther", std::nullopt},
        {"myBots", [](BizApi& b) { return dropResult(b.myBots()); }, "GET", "/biz/bots/mine",
         std::nullopt},
        {"botSettings", [](BizApi& b) { return dropResult(b.botSettings("b/1")); }, "GET",
         "/biz/bots/mine/b%2F1", std::nullopt},
        {"createBot", [](BizApi& b) { return dropResult(b.createBot("Helper", "helper_bot")); },
         "POST", "/biz/bots/mine", Json{{"name", "Helper"}, {"username", "helper_bot"}}},
        {"updateBot",
         [](BizApi& b) {
             // The caller's object is the body as it stands, so only the changed fields are sent.
             // The bot id goes into the path and is not repeated in the body.
             return dropResult(b.updateBot("b1", {{"about", "hi"}}));
         },
         "PUT", "/biz/bots/mine/b1", Json{{"about", "hi"}}},
        {"deleteBot", [](BizApi& b) { return dropResult(b.deleteBot("b1")); }, "DELETE",
         "/biz/bots/mine/b1", std::nullopt},
        {"resetBotToken sends an empty object",
         [](BizApi& b) { return dropResult(b.resetBotToken("b1")); }, "POST",
         "/biz/bots/mine/b1/token", Json::object()},
        {"addBotToChat without start",
         [](BizApi& b) { return dropResult(b.addBotToChat("b1", "g1")); }, "POST",
         "/biz/bots/add-to-chat", Json{{"bot", "b1"}, {"groupID", "g1"}}},
        {"addBotToChat with start",
         [](BizApi& b) { return dropResult(b.addBotToChat("b1", "g1", "ref")); }, "POST",
         "/biz/bots/add-to-chat", Json{{"bot", "b1"}, {"groupID", "g1"}, {"start", "ref"}}},
        {"addChannelBot", [](BizApi& b) { return dropResult(b.addChannelBot("g/1", "helper_bot")); },
         "POST", "/biz/channels/g%2F1/bots", Json{{"username", "helper_bot"}}},
        {"botCallback", [](BizApi& b) { return dropResult(b.botCallback("sg_1", "c1", "btn:1")); },
         "POST", "/biz/bots/callback",
         Json{{"conversationID", "sg_1"}, {"clientMsgID", "c1"}, {"data", "btn:1"}}},
        {"favorites", [](BizApi& b) { return dropResult(b.favorites("image", "my cat")); }, "GET",
         "/biz/favorites?q=my+cat&kind=image&offset=0", std::nullopt},
        {"addFavorite",
         [](BizApi& b) {
             return dropResult(b.addFavorite({{"kind", "text"}, {"summary", "s"}}));
         },
         "POST", "/biz/favorites", Json{{"kind", "text"}, {"summary", "s"}}},
        {"deleteFavorite", [](BizApi& b) { return dropResult(b.deleteFavorite("f/1")); }, "DELETE",
         "/biz/favorites/f%2F1", std::nullopt},
        {"folders", [](BizApi& b) { return dropResult(b.folders()); }, "GET", "/biz/folders",
         std::nullopt},
        {"saveFolders",
         [](BizApi& b) {
             // The call takes the bare list and wraps it as {"folders": [...]} itself. A caller
             // that wrapped it first would send the key twice, one inside the other.
             return dropResult(b.saveFolders(Json::array({{{"id", "w"}}})));
         },
         "PUT", "/biz/folders", Json{{"folders", {{{"id", "w"}}}}}},
        {"tabPrefs", [](BizApi& b) { return dropResult(b.tabPrefs()); }, "GET", "/biz/tab-prefs",
         std::nullopt},
        {"saveTabPrefs",
         [](BizApi& b) {
             // Unlike the folders above, this object is sent as given, so the caller has to supply
             // the "tabs" key.
             return dropResult(b.saveTabPrefs({{"tabs", {"chats"}}}));
         },
         "PUT", "/biz/tab-prefs", Json{{"tabs", {"chats"}}}},
        {"getPrefs", [](BizApi& b) { return dropResult(b.getPrefs()); }, "GET", "/biz/me/prefs",
         std::nullopt},
        {"putPrefs",
         [](BizApi& b) {
             return dropResult(b.putPrefs({{"hidePreview", true}}));
         },
         "PUT", "/biz/me/prefs", Json{{"hidePreview", true}}},
        {"getTranslate", [](BizApi& b) { return dropResult(b.getTranslate()); }, "GET",
         "/biz/me/translate", std::nullopt},
        {"putTranslate",
         [](BizApi& b) {
             return dropResult(b.putTranslate({{"lang", "en"}}));
         },
         "PUT", "/biz/me/translate", Json{{"lang", "en"}}},
        {"putTranslateAuto", [](BizApi& b) { return dropResult(b.putTranslateAuto("si_1", true)); },
         "PUT", "/biz/me/translate/auto", Json{{"conversationID", "si_1"}, {"on", true}}},
        {"report",
         [](BizApi& b) {
             return dropResult(b.report({{"userID", "u1"}, {"reason", "spam"}}));
         },
         "POST", "/biz/reports", Json{{"userID", "u1"}, {"reason", "spam"}}},
        {"currentAnnouncement", [](BizApi& b) { return dropResult(b.currentAnnouncement()); },
         "GET", "/biz/announcements/current", std::nullopt},
        {"startSupport",
         [](BizApi& b) { return dropResult(b.startSupport("billing", "windows 1.2.0")); }, "POST",
         "/biz/support/start", Json{{"topic", "billing"}, {"client", "windows 1.2.0"}}},
        {"linkPreview",
         [](BizApi& b) { return dropResult(b.linkPreview("https://x.test/a?b=1&c=2")); }, "GET",
         "/biz/link/preview?url=https%3A%2F%2Fx.test%2Fa%3Fb%3D1%26c%3D2", std::nullopt},
        {"deleteNote", [](BizApi& b) { return dropResult(b.deleteNote("n/1")); }, "DELETE",
         "/biz/notes/n%2F1", std::nullopt},
        {"deleteNote forever", [](BizApi& b) { return dropResult(b.deleteNote("n1", true)); },
         "DELETE", "/biz/notes/n1?forever=1", std::nullopt},
    };
    // The same empty object is passed for every row, so these rows check requests alone. How
    // replies with real content are read is covered by the tests that follow.
    test::runRestTable(cases, Json::object());
}

TEST(RestMisc, ReplyReaders) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    auto& server = backend.server;

    // Announcement: a null id or no body is no announcement.
    struct Case {
        const char* name;
        // A ready-made reply, not just a JSON value, so that a 204 without a body can stand in the
        // same table as the JSON cases.
        HttpReply reply;
        // Unset when the case expects no announcement; otherwise the id in text form.
        std::optional<QString> id;
    };
    const std::vector<Case> cases = {
        {"null id", HttpReply::json({{"id", nullptr}, {"title", "t"}}), std::nullopt},
        {"no body", HttpReply::empty(204), std::nullopt},
        {"numeric id", HttpReply::json({{"id", 7}, {"title", "t"}}), "7"},
    };
    for (const Case& c : cases) {
        server.reply("GET", "/biz/announcements/current", c.reply);
        const auto got = test::await(biz.currentAnnouncement());
        // Both sides are reduced to an optional id, so one comparison covers absence and value
        // alike. A numeric id is turned into text: 7 is expected as "7". The case name is streamed
        // because the loop would otherwise hide which case failed.
        EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, c.id) << c.name;
    }

    server.replyJson(
        "GET", "/biz/favorites",
        {{"items",
          {{{"id", 1}, {"payload", {{"from", "Ann"}, {"message", {{"a", 1}}}}}}, "skip"}}});
    const QList<api::Favorite> favorites = test::await(biz.favorites("", ""));
    // The bare text "skip" is dropped and the object before it is kept.
    ASSERT_EQ(favorites.size(), 1);
    EXPECT_EQ(favorites[0].id, "1");
    // The sender and the message lie inside "payload" in the reply and are lifted to fields of the
    // favorite. The id sits beside the payload and becomes text, 1 to "1".
    EXPECT_EQ(favorites[0].from, "Ann");
    EXPECT_EQ(favorites[0].message, Json({{"a", 1}}));
    server.replyJson("GET", "/biz/favorites", {{"items", {{{"payload", "text"}}}}});
    // An item that is no object is skipped, but an object whose payload is text fails the whole
    // list.
    EXPECT_THROW(test::await(biz.favorites("", "")), api::BadReply);

    server.replyJson("POST", "/biz/bots/mine/b1/token", {{"token", 123}});
    // A token sent as a number comes back as its text, 123 as "123".
    EXPECT_EQ(test::await(biz.resetBotToken("b1")), "123");
    server.replyJson("GET", "/biz/bots/peer", {{"bot", true}, {"profile", {{"id", "b1"}}}});
    EXPECT_TRUE(test::await(biz.botPeer("b1")));
    server.replyJson("GET", "/biz/bots/peer", {{"bot", "true"}});
    // Only the JSON value true marks a bot. The text "true" does not, so a loosely typed reply
    // reads as no bot.
    EXPECT_FALSE(test::await(biz.botPeer("b1")));
    server.replyJson("GET", "/biz/folders", {{"other", 1}});
    // A reply without a "folders" key gives an empty list, not null and not a failure.
    EXPECT_EQ(test::await(biz.folders()), Json::array());
}

// Covers which image addresses pass through a preview and which replies count as no preview. The
// handler picks its reply by the end of the requested URL, so each URL below selects one case.
TEST(RestMisc, LinkPreviewImages) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    backend.server.on("GET", "/biz/link/preview", [](const backend::HttpRequest& r) {
        const QString url = r.queryValue("url");
        if (url.endsWith("fail")) return HttpReply::json({{"error", "no"}}, 502);
        if (url.endsWith("list")) return HttpReply::json(Json::array());
        // For any other ending the preview is valid and only the image differs: a path without a
        // host for "own", a full address on a foreign host for the rest.
        return HttpReply::json(
            {{"title", "T"},
             {"image", url.endsWith("own") ? "/img/p.png" : "https://evil.test/p.png"}});
    });
    const auto own = test::await(biz.linkPreview("https://img.test/own"));
    ASSERT_TRUE(own);
    // A path without a host is completed with the origin's base, which gives the caller an address
    // it can load directly.
    EXPECT_EQ(own->image, api::Origin::base() + "/img/p.png");
    const auto other = test::await(biz.linkPreview("https://img.test/other"));
    ASSERT_TRUE(other);
    // The image on the foreign host is not handed on, but the preview itself survives, as the
    // assertion above shows.
    EXPECT_EQ(other->image, "");
    // Failures and other shapes are no preview, and are remembered as such.
    EXPECT_FALSE(test::await(biz.linkPreview("https://img.test/fail")));
    EXPECT_FALSE(test::await(biz.linkPreview("https://img.test/list")));
    // Counted after the failing URL has been asked for once, so the repeat below can be measured
    // against it.
    const qsizetype sent = backend.server.requestCount();
    EXPECT_FALSE(test::await(biz.linkPreview("https://img.test/fail")));
    // An unchanged count shows that the second answer came from memory. A failed lookup is
    // therefore not tried again while its entry is held.
    EXPECT_EQ(backend.server.requestCount(), sent);
}

// Checks the memory behind link previews by counting requests: calls in flight are shared,
// finished ones are reused, and the number of entries held is bounded.
TEST(RestMisc, LinkPreviewMemo) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    backend.server.replyJson("GET", "/biz/link/preview", {{"title", "T"}});
    // The client is rebuilt on each run, yet remembered previews last beyond it. With fixed URLs a
    // second run in the same process would find them already held, and the request counts below
    // would be too low.
    static int round = 0;  // fresh URLs when the test is repeated in one process
    const QString prefix = "https://memo.test/" + QString::number(++round);
    auto urlOf = [&](int i) { return prefix + "/" + QString::number(i); };

    // Two asks in the same turn share one request.
    auto first = biz.linkPreview(urlOf(0));
    // Started before the first call is awaited. Awaiting in between would test reuse of a finished
    // preview, not sharing of a pending one.
    auto again = biz.linkPreview(urlOf(0));
    EXPECT_TRUE(test::await(std::move(first)));
    EXPECT_TRUE(test::await(std::move(again)));
    EXPECT_EQ(backend.server.requestCount(), 1);

    // URLs 1 to 300 are all new, so each costs one request: 1 + 300 = 301. Together with URL 0,
    // that makes 301 different URLs, one more than the memory keeps here.
    for (int i = 1; i <= 300; ++i) test::await(biz.linkPreview(urlOf(i)));
    EXPECT_EQ(backend.server.requestCount(), 301);
    // The 301st URL is still held; the first one was pushed out.
    test::await(biz.linkPreview(urlOf(300)));
    EXPECT_EQ(backend.server.requestCount(), 301);
    test::await(biz.linkPreview(urlOf(0)));
    // Asking for URL 0 again costs a request, 301 to 302, so its entry was gone. Changing how many
    // previews are held means changing the loop bound and these counts too.
    EXPECT_EQ(backend.server.requestCount(), 302);
}
