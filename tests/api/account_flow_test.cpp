// The account API against the local back end's account interface: sign-up,
// sign-in with both second steps, codes and password reset, end to end.
#include "api/auth_api.h"
#include "backend/accounts/account_service.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::ApiException;
using api::AuthApi;
using backend::AccountService;

namespace {

// Every test makes its own Flow, so accounts, codes, tickets and known devices never carry over
// from one test to another.
struct Flow {
    Flow() { accounts.install(backend.server.routes()); }
    // The error code of a call that must fail.
    template <typename T>
    qint64 codeOf(QCoro::Task<T>&& task, ApiException* out = nullptr) {
        // Answers 0 when the call succeeds, which the tables below use as the code for success.
        // Any exception other than ApiException passes through and fails the test.
        try {
            test::await(std::move(task));
        } catch (const ApiException& e) {
            // The caller gets the whole error because loginStepOf reads the second step, with its
            // ticket, from it.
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
    // The blanks around the name are deliberate: the sign-in below uses plain "neo" and must reach
    // the same account.
    const api::AuthResult made = test::await(f.auth.registerAccount(
        {.method = "username", .username = " neo ", .nickname = "Neo", .password = "s3cret"}));
    EXPECT_FALSE(made.imToken.isEmpty());
    EXPECT_EQ(f.accounts.userOfImToken(made.imToken), made.userID);
    EXPECT_EQ(f.accounts.userOfChatToken(made.chatToken), made.userID);
    // Looks at the raw body of the registration request: the password must not travel in plain
    // text.
    EXPECT_FALSE(f.backend.server.last().body.contains("s3cret"));

    const api::AuthResult in =
        test::await(f.auth.loginWith({.identifier = "neo", .password = "s3cret"}));
    EXPECT_EQ(in.userID, made.userID);
    // Each sign-in gets a token of its own, even for the same user and device.
    EXPECT_NE(in.imToken, made.imToken);
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.identifier = "neo", .password = "wrong"})),
              AccountService::kWrongCredentials);
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.identifier = "nobody", .password = "s3cret"})),
              AccountService::kWrongCredentials);  // same answer: accounts cannot be probed
    // The name alone decides here; the different password does not matter.
    EXPECT_EQ(f.codeOf(f.auth.registerAccount(
                  {.method = "username", .username = "neo", .password = "x"})),
              AccountService::kAccountExists);
}

TEST(AccountFlow, EmailSignUpNeedsTheCode) {
    Flow f;
    const QString sentTo =
        test::await(f.auth.sendCode({{"purpose", "register"}, {"email", "Ann@X.io"}}));
    // The address comes back in lower case, and the code is filed under that form.
    EXPECT_EQ(sentTo, "ann@x.io");
    const QString code = f.accounts.lastCodeFor("ann@x.io");
    ASSERT_EQ(code.size(), 6);
    // Seven characters with a letter at the end can never equal the six-character code, so this
    // try is wrong whatever code was drawn.
    api::RegisterArgs a{
        .method = "email", .email = "ann@x.io", .verifyCode = "000000x", .password = "pw"};
    EXPECT_EQ(f.codeOf(f.auth.registerAccount(a)), AccountService::kWrongCode);
    // Blanks around the code are accepted, and the one wrong try before has not used it up.
    a.verifyCode = " " + code + " ";
    EXPECT_NO_THROW(test::await(f.auth.registerAccount(a)));
    // A code works once.
    EXPECT_EQ(f.codeOf(f.auth.registerAccount(a)), AccountService::kAccountExists);
}

TEST(AccountFlow, SecondStepByTwoStepPassword) {
    Flow f;
    auto& acc = f.accounts.addAccount("u1", "bob", api::md5Hex("pw"));
    // The client sends the MD5 hex of a password, so the stored hash must be made from that hex
    // and not from the plain word.
    acc.twoStep = backend::PasswordHash::make(api::md5Hex("second").toUtf8());
    acc.twoStepHint = "pet's name";
    ApiException e(0, "");
    // The first password is right, yet the call still fails: the error is how the server asks for
    // the second step. Here it asks for a password, in the next test (20101) for a code.
    ASSERT_EQ(f.codeOf(f.auth.loginWith({.identifier = "bob", .password = "pw"}), &e), 20102);
    const auto step = api::loginStepOf(e);
    ASSERT_TRUE(step.has_value());
    EXPECT_FALSE(step->byCode);
    EXPECT_EQ(step->hint, "pet's name");
    // One wrong password leaves the ticket usable, as the next call with the same ticket shows.
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.password = "nope", .ticket = step->ticket})),
              AccountService::kWrongCredentials);
    const api::AuthResult r =
        test::await(f.auth.loginWith({.password = "second", .ticket = step->ticket}));
    EXPECT_EQ(r.userID, "u1");
    // The body is compared whole, so an extra field such as the identifier would fail the test.
    // The second password also goes out as MD5 hex.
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
    // A sign-in code is filed under the user id, unlike sign-up and reset codes, which are found
    // by the address or name that was typed.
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
    // A fresh code is requested after the wrong try, and the reset below uses that one.
    test::await(f.auth.sendCode({{"purpose", "reset"}, {"identifier", "dan"}}));
    test::await(f.auth.resetPassword(" dan ", "new", f.accounts.lastCodeFor("dan")));
    // The token from before the reset must name no user any more.
    EXPECT_FALSE(f.accounts.userOfImToken(before.imToken).has_value());
    EXPECT_EQ(f.codeOf(f.auth.loginWith({.identifier = "dan", .password = "old"})),
              AccountService::kWrongCredentials);
    EXPECT_EQ(test::await(f.auth.loginWith({.identifier = "dan", .password = "new"})).userID, "u3");
    // Stored as a salted hash, never as sent.
    const auto* acc = f.accounts.byUserID("u3");
    EXPECT_NE(acc->password.hash, api::md5Hex("new").toUtf8());
    EXPECT_EQ(acc->password.salt.size(), 16);
}

// Codes and second-step tickets: 10 minutes of life, one use, five wrong tries.
TEST(AccountFlow, CodesAndTicketsExpireAreUsedOnceAndTakeFiveWrongTries) {
    Flow f;
    qint64 now = 1'000'000;
    // The service reads its time from this variable, so the cases jump minutes ahead without
    // waiting.
    f.accounts.now = [&] { return now; };
    auto& byCode = f.accounts.addAccount("u5", "eve@x.io", api::md5Hex("pw"));
    byCode.codeOnNewDevice = true;
    auto& twoStep = f.accounts.addAccount("u6", "fay", api::md5Hex("pw"));
    twoStep.twoStep = backend::PasswordHash::make(api::md5Hex("second").toUtf8());

    auto resetCode = [&] {
        test::await(f.auth.sendCode({{"purpose", "reset"}, {"identifier", "fay"}}));
        return f.accounts.lastCodeFor("fay");
    };
    // The new password equals the old one, so a successful reset does not stop ticketOf from
    // signing in as fay later.
    auto reset = [&](const QString& code) { return f.codeOf(f.auth.resetPassword("fay", "pw", code)); };
    auto ticketOf = [&](const QString& who) {
        ApiException e(0, "");
        f.codeOf(f.auth.loginWith({.identifier = who, .password = "pw"}), &e);
        // If no second step was asked for, the ticket is empty, and the case then fails on its
        // codes.
        return api::loginStepOf(e).value_or(api::LoginStep{}).ticket;
    };
    auto second = [&](const QString& ticket, const QString& secret, bool code) {
        return code ? f.codeOf(f.auth.loginWith({.ticket = ticket, .verifyCode = secret}))
                    : f.codeOf(f.auth.loginWith({.password = secret, .ticket = ticket}));
    };
    struct Case {
        const char* what;
        std::function<std::vector<qint64>()> run;
        std::vector<qint64> codes;
    };
    const qint64 wrong = AccountService::kWrongCode, gone = AccountService::kTicketGone;
    // The cases share one Flow and one clock that only moves forward. Each starts by requesting
    // its own code or ticket, so what an earlier case spent or let expire does not matter.
    const std::vector<Case> cases = {
        {"a code works once",
         [&] {
             const QString c = resetCode();
             // A braced list is evaluated from left to right, so the first reset uses the code and
             // the second finds it spent.
             return std::vector<qint64>{reset(c), reset(c)};
         },
         {0, wrong}},
        {"a code is void after five wrong tries, even the right one then",
         [&] {
             const QString c = resetCode();
             std::vector<qint64> out;
             // The fifth wrong try is the one that voids the code and says so. After that even the
             // right code is answered as simply wrong.
             for (int i = 0; i < 5; ++i) out.push_back(reset("999999x"));
             out.push_back(reset(c));
             return out;
         },
         {wrong, wrong, wrong, wrong, AccountService::kCodeVoid, wrong}},
        {"a code lives ten minutes",
         [&] {
             const QString c = resetCode();
             // The end is exclusive: at exactly kCodeLifeMs the code has expired, while one
             // millisecond earlier, in the next case, it still works.
             now += AccountService::kCodeLifeMs;
             return std::vector<qint64>{reset(c)};
         },
         {AccountService::kCodeExpired}},
        {"a code just before its end still works",
         [&] {
             const QString c = resetCode();
             now += AccountService::kCodeLifeMs - 1;
             return std::vector<qint64>{reset(c)};
         },
         {0}},
        {"a two-step ticket takes five wrong passwords",
         [&] {
             const QString t = ticketOf("fay");
             std::vector<qint64> out;
             // Four tries are answered as a wrong password; the fifth ends the ticket, so the
             // right password comes too late.
             for (int i = 0; i < 5; ++i) out.push_back(second(t, "nope", false));
             out.push_back(second(t, "second", false));
             return out;
         },
         {20002, 20002, 20002, 20002, gone, gone}},
        {"a two-step ticket is used once",
         [&] {
             const QString t = ticketOf("fay");
             return std::vector<qint64>{second(t, "second", false), second(t, "second", false)};
         },
         {0, gone}},
        {"a two-step ticket lives ten minutes",
         [&] {
             const QString t = ticketOf("fay");
             now += AccountService::kTicketLifeMs;
             return std::vector<qint64>{second(t, "second", false)};
         },
         {gone}},
        {"a code ticket ends with its code's fifth wrong try",
         [&] {
             // No earlier case completes a sign-in for this account, so the device is still new to
             // it and a code is asked for.
             const QString t = ticketOf("eve@x.io");
             const QString c = f.accounts.lastCodeFor("u5");
             std::vector<qint64> out;
             // The fifth wrong code reports the ticket as gone, not the code as void as in the
             // reset case, since the ticket ends with it.
             for (int i = 0; i < 5; ++i) out.push_back(second(t, "000000x", true));
             out.push_back(second(t, c, true));
             return out;
         },
         {wrong, wrong, wrong, wrong, gone, gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.codes);
    }
    // Nothing pending outlives its life: a later request sweeps them away.
    ticketOf("fay");
    resetCode();
    // Without something pending here, the two zero checks at the end would prove nothing.
    ASSERT_GT(f.accounts.pendingTickets() + f.accounts.pendingCodes(), 0);
    now += AccountService::kTicketLifeMs;
    // The sign-in itself fails for an unknown name; it serves only as the later request that
    // triggers the sweep.
    f.codeOf(f.auth.loginWith({.identifier = "nobody", .password = "pw"}));
    EXPECT_EQ(f.accounts.pendingTickets(), 0);
    EXPECT_EQ(f.accounts.pendingCodes(), 0);
}
