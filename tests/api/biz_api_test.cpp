// The REST request core: bearer token read per request, bodies, the success
// range and the error model.
#include "api/biz_api.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::BizApi;
using api::BizException;
using backend::HttpReply;

namespace {
// The text expected when a reply has no usable message of its own. It uses the same key as the
// client, so the table does not depend on the language.
QString failedText(int status) {
    return i18n::t("api.bizApi.requestFailed", {{"status", status}});
}
}  // namespace

TEST(BizApi, BearerTokenIsReadAtEachRequest) {
    test::LocalBackend backend;
    backend.server.reply("GET", "/biz/me", HttpReply::json(Json::object()));
    QString token;  // no session: empty
    // The token is handed over as a function that reads the local variable by reference. Changing
    // the variable below therefore acts like a sign-in, without building a new BizApi.
    BizApi biz([&] { return token; }, [] { return QString(); });
    test::await(biz._req("GET", "/me"));
    // An empty token does not drop the header: "Bearer " goes out with its trailing space.
    // Comparing the list of values also shows that the header is there just once.
    EXPECT_EQ(backend.server.last().headerValues("Authorization"), QList<QByteArray>{"Bearer "});
    token = "tok-2";  // a sign-in takes effect on the next request
    test::await(biz._req("GET", "/me"));
    EXPECT_EQ(backend.server.last().header("Authorization"), "Bearer tok-2");
    test::await(biz._req("GET", "/me", {.auth = false}));
    EXPECT_FALSE(backend.server.last().hasHeader("Authorization"));
    // Header names ignore case, so the lower-case "authorization" must replace the bearer header
    // and not stand beside it. The list with a single value below checks that.
    test::await(
        biz._req("GET", "/me",
                 {.extra = api::HeaderList{{"authorization", "Other x"}, {"X-Chat-Token", "c"}}}));
    EXPECT_EQ(backend.server.last().headerValues("Authorization"), QList<QByteArray>{"Other x"});
    EXPECT_EQ(backend.server.last().header("X-Chat-Token"), "c");
}

TEST(BizApi, MethodsAndBodies) {
    test::LocalBackend backend;
    // Answers any method with what arrived, so each row can compare the method and the exact body
    // text that reached the server.
    backend.server.on("*", "/biz/echo", [](const backend::HttpRequest& r) {
        return HttpReply::json(
            {{"method", r.method.toStdString()}, {"body", r.body.toStdString()}});
    });
    BizApi biz([] { return QString("t"); }, [] { return QString(); });
    struct Case {
        QByteArray method;
        std::optional<Json> body;
        std::string sent;
    };
    // No body and an empty object are different things: nullopt sends nothing, while
    // Json::object() sends "{}". DELETE may go with or without a body.
    const std::vector<Case> cases = {
        {"GET", std::nullopt, ""},
        {"POST", std::nullopt, ""},
        {"DELETE", std::nullopt, ""},
        {"DELETE", Json{{"ids", {"a", "b"}}}, R"({"ids":["a","b"]})"},
        {"PUT", Json{{"z", 1}, {"a", "中"}}, R"({"z":1,"a":"中"})"},  // member order kept
        {"PATCH", Json::object(), "{}"},
    };
    for (const Case& c : cases) {
        const Json got = test::await(biz._req(c.method, "/echo", {.body = c.body}));
        EXPECT_EQ(got["method"], c.method.toStdString());
        EXPECT_EQ(got["body"], c.sent) << c.method.constData();
        const backend::HttpRequest& r = backend.server.last();
        // The content type is set even on requests without a body.
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.rawPath, "/biz/echo");
    }
}

TEST(BizApi, SuccessRange) {
    test::LocalBackend backend;
    backend.server.reply("POST", "/biz/none", HttpReply::empty(204));
    backend.server.reply("GET", "/biz/list", HttpReply::json(Json::array({1, {{"a", 2}}})));
    backend.server.reply("PUT", "/biz/made", HttpReply::json({{"id", "x"}}, 201));
    backend.server.reply("GET", "/biz/text", HttpReply::text("plain"));
    BizApi biz([] { return QString("t"); }, [] { return QString(); });
    // An empty reply becomes JSON null, and plain text becomes a JSON string. Lists and other 2xx
    // statuses such as 201 pass through with their content.
    EXPECT_TRUE(test::await(biz._req("POST", "/none")).is_null());
    EXPECT_EQ(test::await(biz._req("GET", "/list")), Json::array({1, {{"a", 2}}}));
    EXPECT_EQ(test::await(biz._req("PUT", "/made")), Json({{"id", "x"}}));
    EXPECT_EQ(test::await(biz._req("GET", "/text")), "plain");
}

TEST(BizApi, ErrorModel) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("t"); }, [] { return QString(); });
    struct Case {
        HttpReply reply;
        QString message;
        std::optional<Json> data;
    };
    // The message comes from "error" only when that is a string. A number or null there gives the
    // general text, but the object is still kept as data, so a caller can read members such as
    // wait. A body that is not an object leaves data empty, even a list with "error" in it. A 304
    // counts as a failure too.
    const std::vector<Case> cases = {
        {HttpReply::json({{"error", "x"}}, 500), "x", Json{{"error", "x"}}},
        {HttpReply::text("<html>bad gateway</html>", 502, "text/html"), failedText(502),
         std::nullopt},
        {HttpReply::json({{"error", 5}, {"code", "E"}}, 400), failedText(400),
         Json{{"error", 5}, {"code", "E"}}},
        {HttpReply::json({{"error", nullptr}}, 409), failedText(409), Json{{"error", nullptr}}},
        {HttpReply::json(Json::array({"error"}), 403), failedText(403), std::nullopt},
        {HttpReply::empty(404), failedText(404), std::nullopt},
        {HttpReply::empty(304), failedText(304), std::nullopt},
        {HttpReply::json({{"wait", 30}}, 429), failedText(429), Json{{"wait", 30}}},
        // Labelled JSON but not JSON: the status still reaches the caller.
        {HttpReply::text("{\"error\": ", 503, "application/json"), failedText(503), std::nullopt},
    };
    for (const Case& c : cases) {
        backend.server.reply("GET", "/biz/fail", c.reply);
        try {
            test::await(biz._req("GET", "/fail"));
            ADD_FAILURE() << "status " << c.reply.status << " succeeded";
        } catch (const BizException& e) {
            EXPECT_EQ(e.status, c.reply.status);
            EXPECT_EQ(e.message, c.message) << c.reply.status;
            EXPECT_EQ(e.text(), c.message);
            EXPECT_EQ(e.data, c.data) << c.reply.status;
        }
    }
    // Checks the helper itself. If the text lost its place for the number, both sides of the
    // comparisons above would still agree.
    EXPECT_TRUE(failedText(502).contains("502"));
}

TEST(BizApi, PinLimit) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("t"); }, [] { return QString(); });
    // The limit 5.7 must be cut to 5, both in the exception and in the text shown to the user.
    backend.server.reply("POST", "/biz/msgs/pin",
                         HttpReply::json({{"error", "too many"}, {"max", 5.7}}, 400));
    try {
        test::await(biz.pinMessage("si_a_b", "m1", 42, true));
        ADD_FAILURE() << "pin succeeded";
    } catch (const api::PinLimitException& e) {
        EXPECT_EQ(e.max, 5);
        EXPECT_EQ(e.text(), i18n::t("chat.pin.tooMany", {{"n", 5}}));
    }
    // The arguments map to conversation, message, sequence number and the for-all flag. The
    // sequence number travels as a number and not as a string.
    EXPECT_EQ(
        backend.server.last().json(),
        Json({{"conversationID", "si_a_b"}, {"clientMsgID", "m1"}, {"seq", 42}, {"forAll", true}}));
    // Without a numeric "max", or with another status, the error stays as it is.
    for (const HttpReply& r :
         {HttpReply::json({{"error", "bad"}}, 400), HttpReply::json({{"max", "5"}}, 400),
          HttpReply::json({{"max", 5}}, 403)}) {
        backend.server.reply("POST", "/biz/msgs/pin", r);
        EXPECT_THROW(test::await(biz.pinMessage("c", "m", 1, false)), BizException) << r.status;
    }
    // The same route now succeeds without a body, which must count as a finished pin.
    backend.server.reply("POST", "/biz/msgs/pin", HttpReply::empty(204));
    EXPECT_NO_THROW(test::await(biz.pinMessage("c", "m", 1, false)));
}

// A bearer token never follows a redirect to another origin.
TEST(BizApi, TokenStaysWithTheBackEnd) {
    test::LocalBackend backend;
    backend::TestServer elsewhere;
    // The second server would answer if it were asked, so its request count of 0 proves that the
    // redirect was not followed and the token did not travel.
    elsewhere.reply("GET", "/steal", HttpReply::json({{"got", "it"}}));
    backend.server.reply("GET", "/biz/moved",
                         HttpReply::empty(302).header(
                             "Location", (elsewhere.origin().toString() + "/steal").toUtf8()));
    BizApi biz([] { return QString("secret"); }, [] { return QString(); });
    // The kind of exception is left open. What matters is that the redirect reaches the caller as
    // a failure and not as a result.
    EXPECT_ANY_THROW(test::await(biz._req("GET", "/moved")));
    EXPECT_EQ(elsewhere.requestCount(), 0);
}
