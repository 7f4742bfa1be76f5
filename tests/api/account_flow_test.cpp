// The account API against the local back end's account interface: sign-up,
// sign-in with both second steps, codes and password reset, end to end.
#include "api/auth_api.h"
#include "backend/account_service.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::ApiException;
using api::AuthApi;
using backend::AccountService;

namespace {

struct Flow {
    Flow() { accounts.install(backend.server.routes()); }
    // The error code of a call that must fail.
    template <typename T>
    qint64 codeOf(QCoro::Task<T>&& task, ApiException* out = nullptr) {
        try {
            test::await(std::move(task));
        } catch (const ApiException& e) {
            if (out) *out = e;
            return e.code;
        }
        return 0;
    }
    test::LocalBackend backend;
    AccountService accounts;
    AuthApi auth{"device-A"};
};

}  // namespace

TEST(AccountFlow, RegisterThenSignIn) {
    Flow f;
    const api::AuthResult made = test::await(f.auth.registerAccount(
        {.method = "username", .username = " neo ", .nickname = "Neo", .password = "s3cret"}));
    EXPECT_FALSE(made.imToken.isEmpty());
    EXPECT_EQ(f.accounts.userOfImToken(made.imToken), made.userID);
    EXPECT_EQ(f.accounts.userOfChatToken(made.chatToken), made.userID);
    EXPECT_FALSE(f.backend.server.last().body.contains("s3cret"));

    const api::AuthResult in =
        test::await(f.auth.loginWith({.identifier = "neo", .password = "s3cret"}));
    EXPECT_EQ(in.userID, made.userID);
    EXPECT_NE(in.imToken, made.imToken);
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.identifier = "neo", .password = "wrong"})),
              AccountService::kWrongCredentials);
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.identifier = "nobody", .password = "s3cret"})),
              AccountService::kWrongCredentials);  // same answer: accounts cannot be probed
    EXPECT_EQ(f.codeOf(f.auth.registerAccount(
                  {.method = "username", .username = "neo", .password = "x"})),
              AccountService::kAccountExists);
}

TEST(AccountFlow, EmailSignUpNeedsTheCode) {
    Flow f;
    const QString sentTo =
        test::await(f.auth.sendCode({{"purpose", "register"}, {"email", "Ann@X.io"}}));
    EXPECT_EQ(sentTo, "ann@x.io");
    const QString code = f.accounts.lastCodeFor("ann@x.io");
    ASSERT_EQ(code.size(), 6);
    api::RegisterArgs a{
        .method = "email", .email = "ann@x.io", .verifyCode = "000000x", .password = "pw"};
    EXPECT_EQ(f.codeOf(f.auth.registerAccount(a)), AccountService::kWrongCode);
    a.verifyCode = " " + code + " ";
    EXPECT_NO_THROW(test::await(f.auth.registerAccount(a)));
    // A code works once.
    EXPECT_EQ(f.codeOf(f.auth.registerAccount(a)), AccountService::kAccountExists);
}

TEST(AccountFlow, SecondStepByTwoStepPassword) {
    Flow f;
    auto& acc = f.accounts.addAccount("u1", "bob", api::md5Hex("pw"));
    acc.twoStep = backend::PasswordHash::make(api::md5Hex("second").toUtf8());
    acc.twoStepHint = "pet's name";
    ApiException e(0, "");
    ASSERT_EQ(f.codeOf(f.auth.loginWith({.identifier = "bob", .password = "pw"}), &e), 20102);
    const auto step = api::loginStepOf(e);
    ASSERT_TRUE(step.has_value());
    EXPECT_FALSE(step->byCode);
    EXPECT_EQ(step->hint, "pet's name");
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.password = "nope", .ticket = step->ticket})),
              AccountService::kWrongCredentials);
    const api::AuthResult r =
        test::await(f.auth.loginWith({.password = "second", .ticket = step->ticket}));
    EXPECT_EQ(r.userID, "u1");
    EXPECT_EQ(f.backend.server.last().json().dump(),
              Json({{"ticket", step->ticket.toStdString()},
                    {"password", api::md5Hex("second").toStdString()},
                    {"platform", 3},
                    {"deviceID", "device-A"}})
                  .dump());
}

TEST(AccountFlow, SecondStepByCodeOnANewDevice) {
    Flow f;
    f.accounts.addAccount("u2", "cat@x.io", api::md5Hex("pw")).codeOnNewDevice = true;
    ApiException e(0, "");
    ASSERT_EQ(f.codeOf(f.auth.loginWith({.identifier = "cat@x.io", .password = "pw"}), &e), 20101);
    const auto step = api::loginStepOf(e);
    ASSERT_TRUE(step && step->byCode);
    EXPECT_EQ(step->sentTo, "cat@x.io");
    const QString code = f.accounts.lastCodeFor("u2");
    EXPECT_EQ(test::await(f.auth.loginWith({.ticket = step->ticket, .verifyCode = code})).userID,
              "u2");
    // The device is known now: no second step.
    EXPECT_EQ(test::await(f.auth.loginWith({.identifier = "cat@x.io", .password = "pw"})).userID,
              "u2");
}

TEST(AccountFlow, PasswordResetEndsOldSessions) {
    Flow f;
    f.accounts.addAccount("u3", "dan", api::md5Hex("old"));
    const api::AuthResult before =
        test::await(f.auth.loginWith({.identifier = "dan", .password = "old"}));
    test::await(f.auth.sendCode({{"purpose", "reset"}, {"identifier", "dan"}}));
    EXPECT_EQ(f.codeOf(f.auth.resetPassword("dan", "new", "bad")), AccountService::kWrongCode);
    test::await(f.auth.sendCode({{"purpose", "reset"}, {"identifier", "dan"}}));
    test::await(f.auth.resetPassword(" dan ", "new", f.accounts.lastCodeFor("dan")));
    EXPECT_FALSE(f.accounts.userOfImToken(before.imToken).has_value());
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.identifier = "dan", .password = "old"})),
              AccountService::kWrongCredentials);
    EXPECT_EQ(test::await(f.auth.loginWith({.identifier = "dan", .password = "new"})).userID, "u3");
    // Stored as a salted hash, never as sent.
    const auto* acc = f.accounts.byUserID("u3");
    EXPECT_NE(acc->password.hash, api::md5Hex("new").toUtf8());
    EXPECT_EQ(acc->password.salt.size(), 16);
}
