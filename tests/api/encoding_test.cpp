// Path and query encoders: outside text never changes which resource is hit.
#include "api/biz_api.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::BizApi;

TEST(Encoding, SegmentsAndQueryValues) {
    struct Case {
        QString in;
        QString segment;
        QString query;
    };
    // The two encoders differ in two ways. A space becomes %20 in a segment but + in a query
    // value, and the characters !*'() stay as they are in a segment but are escaped in a query.
    // Both work on UTF-8 bytes, so the emoji turns into four escapes. In "../admin" the dots stay,
    // and escaping the slash is what keeps it one segment.
    const std::vector<Case> cases = {
        {"abcXYZ019", "abcXYZ019", "abcXYZ019"},
        {"a b", "a%20b", "a+b"},
        {"a/b", "a%2Fb", "a%2Fb"},
        {"../admin", "..%2Fadmin", "..%2Fadmin"},
        {"-_.~", "-_.~", "-_.~"},
        {"!*'()", "!*'()", "%21%2A%27%28%29"},
        {"?x=1&y=2#f", "%3Fx%3D1%26y%3D2%23f", "%3Fx%3D1%26y%3D2%23f"},
        {"100%", "100%25", "100%25"},
        {"+", "%2B", "%2B"},
        {"é", "%C3%A9", "%C3%A9"},
        {"中", "%E4%B8%AD", "%E4%B8%AD"},
        {"😀", "%F0%9F%98%80", "%F0%9F%98%80"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(api::encodeSegment(c.in), c.segment) << c.in.toStdString();
        EXPECT_EQ(api::encodeQueryValue(c.in), c.query) << c.in.toStdString();
    }
    // Each id is encoded by itself and then joined with bare commas. The comma inside "c,d"
    // becomes %2C, so the list still splits into three ids and not four.
    EXPECT_EQ(api::encodeIdList({"a b", "c,d", "e"}), "a+b,c%2Cd,e");
}

TEST(Encoding, PathHelpers) {
    struct Case {
        QString got;
        QString want;
    };
    // For _page, a missing cursor and an empty one mean the same, and no "before" is added. The
    // limit comes first, and the & inside the cursor is escaped so that it cannot start another
    // parameter.
    const std::vector<Case> cases = {
        {BizApi::_c("news/1"), "/channels/news%2F1"},
        {BizApi::_n("n 1"), "/notes/n%201"},
        {BizApi::_mine("b?x"), "/bots/mine/b%3Fx"},
        {BizApi::_pair("p#"), "/pairs/p%23"},
        {BizApi::_page(std::nullopt, 20), "?limit=20"},
        {BizApi::_page(QString(), 20), "?limit=20"},
        {BizApi::_page(QString("2024-01-01 10:00&x"), 5), "?limit=5&before=2024-01-01+10%3A00%26x"},
        {BizApi::_b(std::nullopt), ""},
        {BizApi::_b(QString()), ""},
        {BizApi::_b(QString("a b")), "before=a+b"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The encoded path reaches the back end byte for byte: the HTTP stack neither
// decodes nor re-encodes it.
TEST(Encoding, EncodedPathsReachTheBackEndUnchanged) {
    test::LocalBackend backend;
    // The handler sends back the id as the server decoded it. Comparing that with the input checks
    // the whole way from encoder to route and back.
    backend.server.on("GET", "/biz/users/{id}", [](const backend::HttpRequest& r) {
        return backend::HttpReply::json({{"id", r.params.value("id").toStdString()}});
    });
    BizApi biz([] { return QString("t"); }, [] { return QString(); });
    // "%2F" is the row for double decoding: it must travel as %252F and arrive as the three
    // characters %2F, not as a slash. "../../admin" would lead to another path if anything on the
    // way resolved the dots.
    const std::vector<QString> ids = {"plain", "a/b",    "../../admin", "x?y=1", "#frag",
                                      "%2F",   "sp ace", "中文",        "!*'()", "a;b=c"};
    for (const QString& id : ids) {
        const Json got =
            test::await(biz._req("GET", "/users/" + BizApi::seg(id) + "?q=" + BizApi::q(id)));
        EXPECT_EQ(qstr(got["id"].get<std::string>()), id);
        const backend::HttpRequest& r = backend.server.last();
        // The raw path and query are compared before any decoding. A client that tidied up the URL
        // would fail here even if the decoded id came out right.
        EXPECT_EQ(QString::fromLatin1(r.rawPath), "/biz/users/" + api::encodeSegment(id));
        EXPECT_EQ(QString::fromLatin1(r.rawQuery), "q=" + api::encodeQueryValue(id));
        EXPECT_EQ(r.queryValue("q"), id);
    }
}
