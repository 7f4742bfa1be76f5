// The language-pack refresh's request: no client headers, no cache, any
// status but 200 with a body gives nothing.
#include "api/language_packs.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using backend::HttpReply;

// The pack comes back as the raw body rather than a parsed object, so the test parses it itself.
// The later rounds register the same route again with other replies, which is why the good reply
// is checked first.
TEST(LanguagePacks, FetchesTheBackEndsPack) {
    test::LocalBackend backend;
    backend.server.reply("GET", "/i18n/{code}.json",
                         HttpReply::json({{"common.cancel", "Cancel"}}));
    const auto body = test::await(api::fetchLanguagePack("en"));
    // ASSERT ends the test here, because dereferencing an empty optional on the next line is
    // undefined.
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(Json::parse(body->toStdString())["common.cancel"], "Cancel");
    const backend::HttpRequest& r = backend.server.last();
    EXPECT_EQ(r.rawPath, "/i18n/en.json");
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_FALSE(r.hasHeader("X-Fenk-Lang"));
    EXPECT_FALSE(r.hasHeader("Authorization"));

    // A code can never leave "/i18n/".
    test::await(api::fetchLanguagePack("../biz/config?x"));
    // Each slash becomes %2F and the question mark %3F while the dots stay, so the whole code
    // remains one segment. The raw path is compared because decoding would hide the difference.
    EXPECT_EQ(backend.server.last().rawPath, "/i18n/..%2Fbiz%2Fconfig%3Fx.json");

    // Status and body vary separately: the 200 fails only by its empty text, the 500 only by its
    // status.
    const std::vector<HttpReply> nothing = {HttpReply::empty(204), HttpReply::json({}, 404),
                                            HttpReply::text("", 200), HttpReply::text("x", 500)};
    for (const HttpReply& r : nothing) {
        backend.server.reply("GET", "/i18n/{code}.json", r);
        EXPECT_FALSE(test::await(api::fetchLanguagePack("ja")).has_value()) << r.status;
    }
    // These bytes are no HTTP reply at all. The result must still be an empty optional, as an
    // exception would fail the test.
    backend.server.onRaw("GET", "/i18n/{code}.json", backend::raw::bytes("garbage"));
    EXPECT_FALSE(test::await(api::fetchLanguagePack("ja")).has_value());
}
