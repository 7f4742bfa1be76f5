// Article and vault operations: the requests they send and how replies read.
#include "rest_table.h"
#include "support/printers.h"

using namespace fenk;
using api::ArticleBlock;
using api::BizApi;
using backend::HttpReply;
using test::dropResult;

// Each row holds a name, a call, and the method, path and body it must produce; std::nullopt
// stands for no body, which differs from an empty object. dropResult lets calls with different
// result types share one row type.
TEST(RestArticles, RequestTable) {
    // The lambdas below capture this key by copy, so each row owns the values it sends.
    const api::VaultKey key{"s1", 300000, "w1"};
    // Ids are encoded as one path segment, so "a/1" becomes a%2F1 and "v 1" becomes v%201. In
    // addVaultItem the arguments run blob, meta, size, thumb, and the empty thumb is still sent as
    // a key.
    const std::vector<test::RestCase> cases = {
        {"getArticle", [](BizApi& b) { return dropResult(b.getArticle("a/1")); }, "GET",
         "/biz/articles/a%2F1", std::nullopt},
        {"createArticle keeps block order",
         [](BizApi& b) {
             // The blocks must arrive as a list in the order given, as the picture belongs after
             // the paragraph. Each block carries only its own key besides the type: text for "p",
             // url for "img".
             return dropResult(b.createArticle(
                 "Trip", {ArticleBlock::paragraph("Day one"), ArticleBlock::picture("https://x.test/p.jpg")}));
         },
         "POST", "/biz/articles",
         Json{{"title", "Trip"},
              {"blocks", {{{"type", "p"}, {"text", "Day one"}}, {{"type", "img"}, {"url", "https://x.test/p.jpg"}}}}}},
        {"deleteArticle", [](BizApi& b) { return dropResult(b.deleteArticle("a1")); }, "DELETE",
         "/biz/articles/a1", std::nullopt},
        {"vaultKey", [](BizApi& b) { return dropResult(b.vaultKey()); }, "GET", "/biz/vault", std::nullopt},
        {"setupVault", [key](BizApi& b) { return dropResult(b.setupVault(key)); }, "POST", "/biz/vault",
         Json{{"salt", "s1"}, {"iter", 300000}, {"wrapped", "w1"}}},
        {"changeVaultKey sends the four keys",
         [key](BizApi& b) { return dropResult(b.changeVaultKey(key, "w0")); }, "PUT", "/biz/vault",
         Json{{"salt", "s1"}, {"iter", 300000}, {"wrapped", "w1"}, {"oldWrapped", "w0"}}},
        {"resetVault", [](BizApi& b) { return dropResult(b.resetVault()); }, "DELETE", "/biz/vault",
         std::nullopt},
        {"vaultItems", [](BizApi& b) { return dropResult(b.vaultItems()); }, "GET", "/biz/vault/items",
         std::nullopt},
        {"addVaultItem",
         [](BizApi& b) { return dropResult(b.addVaultItem("https://x.test/b", "m", 42, "")); }, "POST",
         "/biz/vault/items", Json{{"blob", "https://x.test/b"}, {"thumb", ""}, {"meta", "m"}, {"size", 42}}},
        {"deleteVaultItem", [](BizApi& b) { return dropResult(b.deleteVaultItem("v 1")); }, "DELETE",
         "/biz/vault/items/v%201", std::nullopt},
    };
    test::runRestTable(cases, Json::object());
}

// Registering a route again replaces its reply, so the vault section can run one path through
// several replies. The checks run from tolerated gaps to the few replies that fail.
TEST(RestArticles, ReplyReaders) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    auto& server = backend.server;

    // Only "p" and "img" object blocks are kept; texts follow the text rule.
    server.replyJson("GET", "/biz/articles/a1",
                     {{"author", 7},
                      {"title", "T"},
                      {"blocks", {{{"type", "video"}, {"url", "v"}}, "loose", {{"type", "p"}, {"text", 5}}}},
                      {"createdAt", "2025-01-02T03:04:05.000Z"}});
    // Three blocks go in and one comes out: the "video" object has an unknown type and "loose" is
    // no object.
    const api::Article a = test::await(biz.getArticle("a1"));
    EXPECT_EQ(a.author, "7");
    // The size is asserted, not merely expected, since indexing an empty list below would be
    // invalid.
    ASSERT_EQ(a.blocks.size(), 1);
    EXPECT_EQ(a.blocks[0].type, "p");
    EXPECT_EQ(a.blocks[0].text, "5");
    EXPECT_EQ(a.blocks[0].url, "");
    ASSERT_TRUE(a.createdAt);
    // The reader converts to local time, so a caller can show the value as it is.
    EXPECT_EQ(a.createdAt->timeSpec(), Qt::LocalTime);
    // Comparing in UTC keeps the check independent of the time zone of the machine running it.
    EXPECT_EQ(a.createdAt->toUTC(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));

    for (const Json& bad : {Json("yesterday"), Json(20250102)}) {
        server.replyJson("GET", "/biz/articles/a2", {{"title", "T"}, {"createdAt", bad}});
        // Neither a text that is no date nor a number that looks like one is accepted. Only the
        // date is lost; the article itself still reads.
        EXPECT_FALSE(test::await(biz.getArticle("a2")).createdAt) << bad.dump();
    }
    // A reply that is not an object fails; no body reads as an empty article.
    server.replyJson("GET", "/biz/articles/a3", Json::array());
    EXPECT_THROW(test::await(biz.getArticle("a3")), api::BadReply);
    server.reply("POST", "/biz/articles", HttpReply::empty(204));
    // A 204 therefore doesn't throw, and a caller that needs the new id has to check for an empty
    // one.
    EXPECT_EQ(test::await(biz.createArticle("T", {})).id, "");

    // No key object means no vault yet, not a failure.
    for (const Json& reply : {Json::object(), Json{{"key", nullptr}}, Json{{"key", "k"}}}) {
        server.replyJson("GET", "/biz/vault", reply);
        // The three replies cover no key, a null key and a key that is a text; the last shows that
        // the type is checked and not just presence.
        EXPECT_FALSE(test::await(biz.vaultKey())) << reply.dump();
    }
    // The iteration count is left out on purpose. The key must still be returned, with the default
    // filled in.
    server.replyJson("GET", "/biz/vault", {{"key", {{"salt", "s"}, {"wrapped", "w"}}}});
    const auto key = test::await(biz.vaultKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->iter, 200000) << "a missing iteration count reads as 200000";

    // Of the four entries only the first survives: an empty id, a missing id and a bare text are
    // each dropped without failing the list. The numeric id 3 is accepted and becomes "3".
    server.replyJson("GET", "/biz/vault/items",
                     {{"items", {{{"id", 3}, {"blob", "b"}, {"size", 9}}, {{"id", ""}}, {{"blob", "x"}}, "loose"}}});
    const auto items = test::await(biz.vaultItems());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "3");
    EXPECT_EQ(items[0].size, 9);
}
