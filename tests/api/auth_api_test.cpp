// The account interface: request bodies, the envelope rules, the second
// sign-in step and the plain-text POST under it.
#include "api/auth_api.h"
#include "api/post_text.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

using namespace fenk;
using api::ApiException;
using api::AuthApi;
using backend::HttpReply;

namespace {

// A complete successful envelope: errCode 0 and three string tokens. Tests also reuse it where
// success must not count, such as under a 502 status, and take its data alone to build an envelope
// without an errCode.
const Json kTokens = {{"errCode", 0},
                      {"data", {{"userID", "u1"}, {"imToken", "im"}, {"chatToken", "ct"}}}};

// Answers the four account routes with tokens until a test puts another reply on one of them. The
// constructor body runs after both members are built, so the server already exists when the routes
// are added.
struct AuthFixture {
    AuthFixture() {
        for (const char* path : {"/chat-api/account/login", "/chat-api/account/register",
                                 "/chat-api/account/password/reset", "/chat-api/account/code/send"})
            backend.server.replyJson("POST", path, kTokens);
    }
    Json lastBody() const { return backend.server.last().json(); }
    test::LocalBackend backend;
    // This id must come back as deviceID in the login and register bodies.
    AuthApi auth{"dev-1"};
};

}  // namespace

TEST(Md5Hex, PublishedDigestsOfUtf8Bytes) {
    struct Case {
        QString in;
        QString hex;
    };
    // The expected digests are fixed text except for the last row, which hashes the three bytes e4
    // b8 ad directly. That row fails if the text is turned into anything but UTF-8 before it is
    // hashed. The empty string is hashed like any other input.
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"中", QString::fromLatin1(
                   QCryptographicHash::hash("\xe4\xb8\xad", QCryptographicHash::Md5).toHex())},
    };
    for (const Case& c : cases) EXPECT_EQ(api::md5Hex(c.in), c.hex) << c.in.toStdString();
}

TEST(AuthApi, LoginBodies) {
    AuthFixture f;
    struct Case {
        api::LoginArgs args;
        Json body;
    };
    // Identifier and code are trimmed, and a code of spaces only is left out of the body
    // altogether. A ticket takes the place of the identifier: with T1 set, "bob" is not sent. The
    // password leaves as its MD5 hex digest and never as typed, in the second step as well as in
    // the first.
    const std::vector<Case> cases = {
        {{.identifier = "  alice@x.io ", .password = "pw"},
         {{"identifier", "alice@x.io"},
          {"password", "8f455db12bc0344f63fdd22900915534"},
          {"platform", 3},
          {"deviceID", "dev-1"}}},
        {{.identifier = "bob", .verifyCode = " 1234 "},
         {{"identifier", "bob"}, {"verifyCode", "1234"}, {"platform", 3}, {"deviceID", "dev-1"}}},
        {{.identifier = "bob", .verifyCode = "   "},
         {{"identifier", "bob"}, {"platform", 3}, {"deviceID", "dev-1"}}},
        {{.identifier = "bob", .ticket = "T1", .verifyCode = "9876"},
         {{"ticket", "T1"}, {"verifyCode", "9876"}, {"platform", 3}, {"deviceID", "dev-1"}}},
        {{.password = "second", .ticket = "T2"},
         {{"ticket", "T2"},
          {"password", api::md5Hex("second").toStdString()},
          {"platform", 3},
          {"deviceID", "dev-1"}}},
    };
    for (const Case& c : cases) {
        const api::AuthResult r = test::await(f.auth.loginWith(c.args));
        EXPECT_EQ(r.userID, "u1");
        EXPECT_EQ(r.imToken, "im");
        EXPECT_EQ(r.chatToken, "ct");
        // The dumped texts are compared because comparing parsed values would not be sure to
        // notice a change of order. A member too many fails here as well, which is how the dropped
        // code and identifier are checked.
        EXPECT_EQ(f.lastBody().dump(), c.body.dump());  // members and their order
        const backend::HttpRequest& req = f.backend.server.last();
        EXPECT_EQ(req.rawPath, "/chat-api/account/login");
        // Signing in happens before there is a session, so no bearer header may go out. The client
        // headers are missing because this path lies outside "/biz".
        EXPECT_FALSE(req.hasHeader("Authorization"));
        EXPECT_FALSE(req.hasHeader("X-Fenk-Version"));
        EXPECT_TRUE(req.header("Content-Type").startsWith("application/json"));
    }
}

TEST(AuthApi, RegisterBodies) {
    AuthFixture f;
    // The fields of all three methods are filled in at once. Each step below can then show that
    // only those of the chosen method are sent.
    api::RegisterArgs a{.method = "phone",
                        .email = "A@B.C",
                        .areaCode = "+86",
                        .phoneNumber = " 138-0013\t8000 x",
                        .username = "u",
                        .verifyCode = " 11 ",
                        .invitationCode = " inv ",
                        .nickname = " Nick ",
                        .password = "pw"};
    test::await(f.auth.registerAccount(a));
    // Spaces, the tab and the hyphen are taken out of the number, but the letter stays, so "
    // 138-0013\t8000 x" becomes "13800138000x". Nickname and hashed password sit in the nested
    // user object, while the codes stay at the top.
    const Json phone = {
        {"method", "phone"},
        {"areaCode", "+86"},
        {"phoneNumber", "13800138000x"},
        {"verifyCode", "11"},
        {"invitationCode", "inv"},
        {"platform", 3},
        {"deviceID", "dev-1"},
        {"autoLogin", true},
        {"user", {{"nickname", "Nick"}, {"password", api::md5Hex("pw").toStdString()}}}};
    EXPECT_EQ(f.lastBody().dump(), phone.dump());
    // The same arguments are used again with only the method and its own field changed. The email
    // is trimmed and put in lower case, and the phone number left over from the first step must
    // not be sent.
    a.method = "email";
    a.email = "  Mixed@Case.IO ";
    test::await(f.auth.registerAccount(a));
    EXPECT_EQ(f.lastBody()["email"], "mixed@case.io");
    EXPECT_FALSE(f.lastBody().contains("phoneNumber"));
    EXPECT_FALSE(f.lastBody().contains("username"));
    a.method = "username";
    a.username = " neo ";
    test::await(f.auth.registerAccount(a));
    EXPECT_EQ(f.lastBody()["username"], "neo");
    EXPECT_FALSE(f.lastBody().contains("email"));
}

TEST(AuthApi, OperationIdsAreFreshPerRequest) {
    AuthFixture f;
    // Both calls have the same arguments, so a difference between the ids cannot come from the
    // input.
    test::await(f.auth.loginWith({.identifier = "a", .password = "b"}));
    test::await(f.auth.loginWith({.identifier = "a", .password = "b"}));
    const QByteArray first = f.backend.server.requests()[0].header("operationID");
    const QByteArray second = f.backend.server.requests()[1].header("operationID");
    // Anchored at both ends: exactly sixteen digits, lower case only.
    static const QRegularExpression sixteenHex("^[0-9a-f]{16}$");
    EXPECT_TRUE(sixteenHex.match(QString::fromLatin1(first)).hasMatch()) << first.constData();
    EXPECT_TRUE(sixteenHex.match(QString::fromLatin1(second)).hasMatch());
    EXPECT_NE(first, second);
}

TEST(AuthApi, EnvelopeRules) {
    AuthFixture f;
    // The text for a failed status is built from the same key and number as the client's, so the
    // rows hold in any language.
    const QString serverDown502 = i18n::t("app.api.http.serverDown", {{"status", 502}});
    struct Case {
        const char* name;
        HttpReply reply;
        qint64 code;  // expected ApiException code; 0: a BadReply instead
        QString errMsg;
    };
    // A missing errCode counts as -1, and 1001.9 is cut to 1001. A 403 with an envelope keeps the
    // envelope's code, while an empty 404 takes the status as its code. A 502 fails even though
    // its body is a perfect success. With errCode 0, data that is missing, a list, or holds a
    // number for a token is a type error, as is a reply that is no object.
    const std::vector<Case> cases = {
        {"missing errCode", HttpReply::json({{"data", kTokens["data"]}}), -1, ""},
        {"error with text", HttpReply::json({{"errCode", 20001}, {"errMsg", "账号不存在"}}), 20001,
         "账号不存在"},
        {"real code cut", HttpReply::json({{"errCode", 1001.9}}), 1001, ""},
        {"4xx envelope", HttpReply::json({{"errCode", 1004}, {"errMsg", "no"}}, 403), 1004, "no"},
        {"4xx empty", HttpReply::empty(404), 404,
         i18n::t("app.api.http.serverDown", {{"status", 404}})},
        {"5xx envelope", HttpReply::json(kTokens, 502), 502, serverDown502},
        {"no data", HttpReply::json({{"errCode", 0}}), 0, ""},
        {"data a list", HttpReply::json({{"errCode", 0}, {"data", Json::array()}}), 0, ""},
        {"not an object", HttpReply::json(Json::array({1})), 0, ""},
        {"numeric token",
         HttpReply::json(
             {{"errCode", 0}, {"data", {{"userID", 5}, {"imToken", "i"}, {"chatToken", "c"}}}}),
         0, ""},
    };
    for (const Case& c : cases) {
        // The route is the same each time, so every pass replaces the reply of the one before.
        f.backend.server.reply("POST", "/chat-api/account/login", c.reply);
        try {
            test::await(f.auth.loginWith({.identifier = "a", .password = "b"}));
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.code, c.code) << c.name;
            EXPECT_EQ(e.errMsg, c.errMsg) << c.name;
            // Data is an object even when the envelope had none, so code that reads members from
            // it need not check its type first.
            EXPECT_TRUE(e.data.is_object()) << c.name;
        } catch (const api::BadReply&) {
            // A BadReply is right only for rows marked 0. Any other row landing here had a code
            // that should have reached the caller.
            EXPECT_EQ(c.code, 0) << c.name << ": a type error";
        }
    }
}

TEST(AuthApi, SecondSignInStep) {
    AuthFixture f;
    struct Case {
        Json envelope;
        std::optional<api::LoginStep> step;
        QString text;
    };
    // 20101 asks for a code that was sent out, so byCode is true and sentTo is filled. 20102 asks
    // for the password, so byCode is false and the hint is filled. A ticket of 7 and a null hint
    // are read as empty strings and do not fail. 20103 is an ordinary error without a step. Where
    // errMsg is empty or missing, the text falls back to one that names the code.
    const std::vector<Case> cases = {
        {{{"errCode", 20101},
          {"errMsg", "需要验证码"},
          {"data", {{"ticket", "T"}, {"sentTo", "a***@x.io"}}}},
         api::LoginStep{true, "T", "a***@x.io", ""},
         "需要验证码"},
        {{{"errCode", 20102}, {"errMsg", ""}, {"data", {{"ticket", "T2"}, {"hint", "pet"}}}},
         api::LoginStep{false, "T2", "", "pet"},
         i18n::t("common.errorCode", {{"code", 20102}})},
        {{{"errCode", 20102}, {"data", {{"ticket", 7}, {"hint", nullptr}}}},
         api::LoginStep{false, "", "", ""},
         i18n::t("common.errorCode", {{"code", 20102}})},
        {{{"errCode", 20103}, {"errMsg", "locked"}}, std::nullopt, "locked"},
    };
    for (const Case& c : cases) {
        f.backend.server.replyJson("POST", "/chat-api/account/login", c.envelope);
        try {
            test::await(f.auth.loginWith({.identifier = "a", .password = "b"}));
            ADD_FAILURE() << "succeeded";
        } catch (const ApiException& e) {
            // The second step is not a result of the login call. It is read from the data of the
            // exception that the call throws, so a caller has to catch first and then ask.
            const auto step = api::loginStepOf(e);
            // The block below looks into both optionals but tests only one of them. This ASSERT
            // makes sure that the expected one holds a value as well.
            ASSERT_EQ(step.has_value(), c.step.has_value()) << c.envelope.dump();
            if (step) {
                EXPECT_EQ(step->byCode, c.step->byCode);
                EXPECT_EQ(step->ticket, c.step->ticket);
                EXPECT_EQ(step->sentTo, c.step->sentTo);
                EXPECT_EQ(step->hint, c.step->hint);
            }
            EXPECT_EQ(e.text(), c.text);
        }
    }
}

TEST(AuthApi, SendCodeAndReset) {
    AuthFixture f;
    // sentTo stands in two places on purpose. The one beside errCode must win, and the "no" inside
    // data must not be picked up.
    f.backend.server.replyJson(
        "POST", "/chat-api/account/code/send",
        {{"errCode", 0}, {"sentTo", "+86 138****8000"}, {"data", {{"sentTo", "no"}}}});
    const Json ask = {{"purpose", "login"}, {"areaCode", "+86"}, {"phoneNumber", "13800138000"}};
    EXPECT_EQ(test::await(f.auth.sendCode(ask)), "+86 138****8000");
    EXPECT_EQ(f.lastBody().dump(), ask.dump());  // sent unchanged
    f.backend.server.replyJson("POST", "/chat-api/account/code/send", {{"errCode", 0}});
    // Without a sentTo the call still succeeds and gives an empty string. Missing data is no error
    // here, unlike for a login.
    EXPECT_EQ(test::await(f.auth.sendCode(ask)), "");

    f.backend.server.replyJson("POST", "/chat-api/account/password/reset", {{"errCode", 0}});
    // A reset needs no data in the answer either, and gives back an empty object. The new password
    // is hashed, and the identifier and code are trimmed. The comparison covers the whole body, so
    // neither platform nor deviceID may be in it.
    EXPECT_EQ(test::await(f.auth.resetPassword(" bob ", "new", " 42 ")), Json::object());
    const Json reset = {{"identifier", "bob"},
                        {"verifyCode", "42"},
                        {"password", api::md5Hex("new").toStdString()}};
    EXPECT_EQ(f.lastBody().dump(), reset.dump());
}

TEST(PostText, StatusRules) {
    test::LocalBackend backend;
    const QString url = backend.base() + "/chat-api/x";
    struct Case {
        HttpReply reply;
        std::optional<QString> text;  // nullopt: fails with the server-down text
    };
    // A 400 with a body is handed back as text, which leaves the reading of its envelope to the
    // caller. A 503 fails although it has a body. An empty body fails under any status, 200 and
    // 204 included.
    const std::vector<Case> cases = {
        {HttpReply::text("ok"), "ok"},
        {HttpReply::text(R"({"errCode":1})", 400, "application/json"), R"({"errCode":1})"},
        {HttpReply::text("down", 503), std::nullopt},
        {HttpReply::text("", 200), std::nullopt},
        {HttpReply::empty(204), std::nullopt},
    };
    for (const Case& c : cases) {
        backend.server.reply("POST", "/chat-api/x", c.reply);
        try {
            const QString got =
                test::await(api::postText(url, {{"Content-Type", "text/plain"}}, "body"));
            // For rows that should fail, the wanted value is nullopt and can never equal a
            // returned text, so an unexpected success is reported here.
            EXPECT_EQ(std::optional<QString>(got), c.text) << c.reply.status;
        } catch (const ApiException& e) {
            EXPECT_FALSE(c.text.has_value()) << c.reply.status;
            // The code is simply the HTTP status, even when that is a success: an empty 200 fails
            // with code 200.
            EXPECT_EQ(e.code, c.reply.status);
            EXPECT_EQ(e.errMsg, i18n::t("app.api.http.serverDown", {{"status", c.reply.status}}));
        }
        // The body must have gone out unchanged, whatever the outcome of the call.
        EXPECT_EQ(backend.server.last().body, "body");
    }
}
