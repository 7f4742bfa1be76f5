// The sign-in screen driven as a user would: modes that follow the server
// configuration, password and code sign-in, both second steps, refusals,
// and the ways to registration, reset and back.
#include "auth_fixture.h"

#include "backend/envelope.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/auth_page.h"
#include "ui/auth/forgot_page.h"
#include "ui/auth/register_page.h"

namespace fenk::test {
namespace {

using ui::auth::AuthPage;
using ui::auth::CodeField;

class SignIn : public AuthTest {
protected:
    // By default a plain sign-in screen: no sign-out notice, not adding an account, and an empty
    // account field.
    AuthPage* openPage(std::optional<QString> notice = std::nullopt, bool add = false,
                       const QString& account = {}) {
        return open(new AuthPage(notice, add, account));
    }
    // Types into the named field after clearing it.
    void retype(const QString& name, const QString& text) {
        auto* field = need<QLineEdit>(nav.get(), name);
        field->clear();
        type(nav.get(), name, text);
    }
};

// The configuration decides the mode until the user chooses one; after that it only adds or
// removes the other buttons.
TEST_F(SignIn, ModesFollowTheConfigurationUntilTheUserPicksOne) {
    start();
    AuthPage* page = openPage();
    EXPECT_EQ(page->mode(), AuthPage::Mode::password) << "defaults: no code sign-in";
    EXPECT_TRUE(shown(page, "password"));
    EXPECT_FALSE(shown(page, "useCode"));
    EXPECT_FALSE(shown(page, "usePassword"));
    EXPECT_TRUE(shown(page, "useQr"));

    setConfig({{"emailCode", true}});
    EXPECT_EQ(page->mode(), AuthPage::Mode::code) << "a loaded configuration moves the mode";
    EXPECT_TRUE(shown(page, "code"));
    EXPECT_FALSE(shown(page, "password"));
    EXPECT_TRUE(shown(page, "usePassword"));
    EXPECT_TRUE(shown(page, "useQr"));
    EXPECT_FALSE(shown(page, "useCode"));

    // From here on the mode is the user's own choice, which the next two configurations must leave
    // alone.
    ASSERT_TRUE(click(page, "usePassword"));
    // Text-message codes alone are enough to offer code sign-in, as email codes were above.
    setConfig({{"smsCode", true}});
    EXPECT_EQ(page->mode(), AuthPage::Mode::password) << "a picked mode stays";
    EXPECT_TRUE(shown(page, "useCode"));
    setConfig(Json::object());
    EXPECT_FALSE(shown(page, "useCode")) << "code sign-in is offered only while a switch is on";
    EXPECT_EQ(page->mode(), AuthPage::Mode::password);
}

// The code field and the other modes' buttons are made when first shown: they
// land where they always stood, on screen and in the Tab order.
TEST_F(SignIn, PartsMadeOnFirstUseTakeTheirPlace) {
    // Starts in password mode, where the code parts do not exist yet, then makes them one after
    // another and checks position and Tab order each time.
    start();
    AuthPage* page = openPage();
    EXPECT_EQ(find(page, "code"), nullptr) << "password mode: no code field yet";
    EXPECT_EQ(find(page, "useCode"), nullptr);
    EXPECT_EQ(find(page, "notice"), nullptr) << "no sign-out reason, no notice";
    // Qt links widgets in a ring for the Tab key, containers and labels included. The helper steps
    // past those that take no focus, but it does not skip hidden ones.
    const auto nextTab = [](QWidget* w) {
        do w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        return w;
    };

    setConfig({{"emailCode", true}});
    // Gives the layout a chance to place the new widgets before their coordinates are compared.
    pump();
    auto* account = need<QLineEdit>(page, "account");
    auto* code = need<CodeField>(page, "code");
    ASSERT_TRUE(code->isVisible());
    EXPECT_GT(code->y(), account->y());
    // A widget made late would by default come last in the ring, so this shows that it was moved
    // to its place behind the account.
    EXPECT_EQ(nextTab(account), code);
    EXPECT_EQ(nextTab(code), code->button());
    auto* usePassword = need<QWidget>(page, "usePassword");
    auto* useQr = need<QWidget>(page, "useQr");
    EXPECT_LT(usePassword->x(), useQr->x());
    EXPECT_EQ(nextTab(usePassword), useQr);

    ASSERT_TRUE(click(page, "usePassword"));
    pump();
    auto* useCode = need<QWidget>(page, "useCode");
    ASSERT_TRUE(useCode->isVisible());
    EXPECT_LT(useCode->x(), useQr->x());
    // usePassword is not on show in password mode, but it keeps its place in the ring and nextTab
    // still finds it.
    EXPECT_EQ(nextTab(useCode), usePassword);
    // Going back to password mode hides the code field and does not delete it, so the pointer is
    // still good.
    EXPECT_FALSE(code->isVisible());
}

// The configuration is asked for once the page is on screen: at start-up the
// first request loads the TLS libraries, which the first frame should not wait for.
TEST_F(SignIn, AsksForTheConfigurationOnlyOnceShown) {
    start();
    // The fixture has already loaded the configuration, so the test counts from here and not from
    // zero.
    const int before = requestsTo("/biz/config");
    ASSERT_GE(before, 1) << "the fixture's own load reached the back end";
    // Loads closer together than the minimum spacing are held back. Moving just past it makes sure
    // that the silence below comes from the page not being shown.
    clock.clock.advance(api::AppConfig::kMinSpacingMs + 1);  // a new load is due
    // Built without openPage(), which would show it at once.
    auto* page = new AuthPage;
    processEvents();
    EXPECT_EQ(requestsTo("/biz/config"), before) << "built, not yet painted: nothing asked";
    open(page);
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/biz/config") == before + 1; }));
}

// The account is trimmed, the password is not: its digest covers the outer spaces too.
TEST_F(SignIn, PasswordSignInSendsTheDigestAndSignsIn) {
    // Spaces at both ends and in the middle, so that trimming anywhere would change the digest and
    // fail the sign-in.
    accounts.addAccount("u-ann", "ann@x.io", api::md5Hex(" pw pw "));
    Im& im = start();
    AuthPage* page = openPage();
    type(page, "account", "  ann@x.io ");
    type(page, "password", " pw pw ");
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    const Json body = lastBody("/chat-api/account/login");
    EXPECT_EQ(body["identifier"], "ann@x.io");
    EXPECT_EQ(body["password"], api::md5Hex(" pw pw ").toStdString()) << "untrimmed digest";
    EXPECT_EQ(body["platform"], 3);
    ASSERT_TRUE(im.session());
    EXPECT_EQ(im.session()->userID, "u-ann");
    EXPECT_EQ(im.session()->account, "ann@x.io") << "the typed account, trimmed, is the label";
    // Asks the back end whose token the session holds, so a token kept from elsewhere would show.
    EXPECT_EQ(accounts.userOfChatToken(im.session()->chatToken), "u-ann");
}

// Each case runs on a page of its own, because the mode comes from the configuration while the
// user has picked none.
TEST_F(SignIn, BadInputIsRefusedWithItsOwnToastAndNothingSent) {
    start();
    struct Case {
        bool codeMode;
        QString account, secret, toastKey;
    };
    // An account of spaces counts as empty in both modes. A code of spaces does too, whereas a
    // password of spaces is allowed, so the password case here uses an empty text.
    const Case cases[] = {
        {false, "", "pw", "login.needBoth"},
        {false, "   ", "pw", "login.needBoth"},
        {false, "ann", "", "login.needBoth"},
        {true, "ann", "  ", "login.needCode"},
        {true, " ", "123456", "login.needCode"},
    };
    for (const Case& c : cases) {
        setConfig({{"emailCode", c.codeMode}});
        AuthPage* page = openPage();
        // Makes sure of the mode first, since the name of the field typed into below depends on
        // it.
        ASSERT_EQ(page->mode(), c.codeMode ? AuthPage::Mode::code : AuthPage::Mode::password);
        type(page, "account", c.account);
        type(page, c.codeMode ? "code" : "password", c.secret);
        backend.server.clearRequests();
        ASSERT_TRUE(click(page, "login"));
        EXPECT_EQ(toast(), tr(c.toastKey.toUtf8())) << c.account.toStdString();
        EXPECT_EQ(requestsTo("/chat-api/account/login"), 0);
        // Swaps the page for an empty widget and destroys it, so the next round finds only its own
        // fields.
        nav->replace(new QWidget);
        flushDeletes();
    }
}

// Shows that spaces are a password like any other: they reach the server as a digest, and the
// refusal comes from there.
TEST_F(SignIn, APasswordOfSpacesIsSentAndAWrongOneRefused) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("right"));
    start();
    AuthPage* page = openPage();
    type(page, "account", "ann");
    type(page, "password", "   ");
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(lastBody("/chat-api/account/login")["password"], api::md5Hex("   ").toStdString());
    // An empty msg leaves the fixed start of the text, so the server's wording may change without
    // breaking this.
    EXPECT_TRUE(toast().startsWith(tr("login.loginFailed", {{"msg", ""}}))) << toast().toStdString();
    EXPECT_TRUE(need(page, "login")->isEnabled()) << "busy ends";
}

// The button counts down only after the server has sent a code; a press without an account gives a
// toast and leaves it ready.
TEST_F(SignIn, CodeSignInWithTheSixtySecondButton) {
    accounts.addAccount("u-bo", "bo@x.io", api::md5Hex("pw"));
    setConfig({{"emailCode", true}});
    Im& im = start();
    AuthPage* page = openPage();
    auto* field = need<CodeField>(page, "code");
    ASSERT_TRUE(click(page, "codeButton"));
    EXPECT_EQ(toast(), tr("forgot.needAccount")) << "no account: the button says so";
    EXPECT_EQ(field->button()->secondsLeft(), 0);
    EXPECT_TRUE(field->button()->isEnabled());

    type(page, "account", "bo@x.io");
    ASSERT_TRUE(click(page, "codeButton"));
    ASSERT_TRUE(waitUntil([&] { return field->button()->secondsLeft() == 60; }));
    EXPECT_EQ(toast(), tr("components.codeButton.sentTo", {{"to", "bo@x.io"}}));
    EXPECT_EQ(lastBody("/chat-api/account/code/send"),
              Json({{"purpose", "login"}, {"identifier", "bo@x.io"}}));
    EXPECT_FALSE(field->button()->isEnabled());
    EXPECT_EQ(field->button()->text(), tr("components.codeButton.seconds", {{"n", 60}}));
    // 60 seconds less 59 leaves 1 with the button still counting; the last second brings back its
    // first text and enables it.
    clock.clock.advance(59'000);
    EXPECT_EQ(field->button()->secondsLeft(), 1);
    clock.clock.advance(1'000);
    EXPECT_EQ(field->button()->secondsLeft(), 0);
    EXPECT_EQ(field->button()->text(), tr("components.codeButton.get"));
    EXPECT_TRUE(field->button()->isEnabled());

    type(page, "code", accounts.lastCodeFor("bo@x.io"));
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    EXPECT_EQ(im.session()->userID, "u-bo");
}

// Goes into the code step, leaves it and enters it again, which also covers what the page
// remembers in between.
TEST_F(SignIn, CodeStepOnANewDeviceThenBackAndAgain) {
    auto& bo = accounts.addAccount("u-bo", "bo@x.io", api::md5Hex("pw"));
    bo.codeOnNewDevice = true;
    Im& im = start();
    AuthPage* page = openPage();
    type(page, "account", "bo@x.io");
    type(page, "password", "pw");
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(settled(page));
    ASSERT_TRUE(page->loginStep());
    EXPECT_TRUE(page->loginStep()->byCode);
    EXPECT_EQ(need<QLabel>(page, "stepText")->text(),
              tr("login.stepCode", {{"to", page->loginStep()->sentTo}}));
    EXPECT_FALSE(page->loginStep()->sentTo.isEmpty());
    // The server answers with a second step through the same login call, and the page must not
    // report that as an error.
    EXPECT_TRUE(toast().isEmpty()) << "a second step is no failure";
    auto* second = need<CodeField>(page, "second");
    EXPECT_TRUE(second->text().isEmpty());
    // The countdown runs although the button was not pressed, because the sign-in attempt itself
    // made the server send a code.
    EXPECT_EQ(second->button()->secondsLeft(), 60) << "the server just sent a code";
    // The step takes over the screen: the ways to switch mode and the first form are gone, but
    // registration stays within reach.
    for (const char* gone : {"useCode", "usePassword", "useQr", "password", "login"})
        EXPECT_FALSE(shown(page, gone)) << gone;
    EXPECT_TRUE(shown(page, "register"));

    ASSERT_TRUE(click(page, "stepLogin"));
    EXPECT_EQ(toast(), tr("login.enterCode"));

    // Drops the step, and with it the ticket, and shows the first form with both texts still
    // filled in.
    ASSERT_TRUE(click(page, "backToLogin"));
    EXPECT_FALSE(page->loginStep());
    EXPECT_EQ(need<QLineEdit>(page, "account")->text(), "bo@x.io") << "typed texts come back";
    EXPECT_EQ(need<QLineEdit>(page, "password")->text(), "pw");

    // Signing in again opens a new step, so the code is read from the back end only after this.
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(settled(page));
    ASSERT_TRUE(page->loginStep());
    EXPECT_EQ(page->loginStep()->sentTo, "bo@x.io");
    type(page, "second", accounts.lastCodeFor("u-bo"));  // the local back end keys step codes by user
    ASSERT_TRUE(click(page, "stepLogin"));
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    // The ticket ties the second request to the first. The step can still be read after signing
    // in, which this comparison relies on.
    EXPECT_EQ(lastBody("/chat-api/account/login")["ticket"], page->loginStep()->ticket.toStdString());
}

TEST_F(SignIn, TwoStepPasswordStepUsesTheHint) {
    auto& cy = accounts.addAccount("u-cy", "cy", api::md5Hex("pw"));
    // The client sends an MD5 digest and not the password, so the stored hash is made from that
    // digest.
    cy.twoStep = backend::PasswordHash::make(api::md5Hex("second").toUtf8());
    cy.twoStepHint = "first pet";
    Im& im = start();
    AuthPage* page = openPage(QString("Signed out elsewhere"));
    EXPECT_TRUE(shown(page, "notice"));
    type(page, "account", "cy");
    type(page, "password", "pw");
    // Return does the same as the sign-in button, here and again in the second step.
    pressKey(nav.get(), Qt::Key_Return);
    ASSERT_TRUE(settled(page));
    ASSERT_TRUE(page->loginStep());
    EXPECT_FALSE(page->loginStep()->byCode);
    auto* second = need<QLineEdit>(page, "second");
    EXPECT_EQ(second->placeholderText(), tr("login.hintPh", {{"hint", "first pet"}}));
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(click(page, "stepLogin"));
    EXPECT_EQ(toast(), tr("login.enterPassword"));
    type(page, "second", "wrong");
    ASSERT_TRUE(click(page, "stepLogin"));
    ASSERT_TRUE(settled(page));
    EXPECT_TRUE(toast().startsWith(tr("login.loginFailed", {{"msg", ""}})));
    // Looked up again after the refused attempt instead of trusting the earlier pointer, then
    // cleared because type() would add to "wrong".
    second = need<QLineEdit>(page, "second");
    second->clear();
    type(page, "second", "second");
    pressKey(nav.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    EXPECT_EQ(im.session()->userID, "u-cy");
}

// What the user reads depends on the code and message of the refusal, and so does whether an open
// second step survives it.
TEST_F(SignIn, RefusalsOfTheAccountInterface) {
    start();
    struct Case {
        int code;
        std::string message;
        bool inStep;
        QString expected;
        bool stepAfter;
    };
    // Code 20104 shows its message bare; without a message the error code is put into the general
    // text. In the second step, 20103 drops the page back to the first form, while 20002 keeps the
    // step open for another try.
    const Case cases[] = {
        {20104, "Too many attempts", false, "Too many attempts", false},
        {20104, "", false, tr("login.loginFailed", {{"msg", tr("common.errorCode", {{"code", 20104}})}}),
         false},
        {20103, "ticket expired", true, tr("login.loginFailed", {{"msg", "ticket expired"}}), false},
        {20002, "wrong password", true, tr("login.loginFailed", {{"msg", "wrong password"}}), true},
    };
    for (const Case& c : cases) {
        AuthPage* page = openPage();
        if (c.inStep) {
            // Answers the first request with a ticket, which puts the page into the password step
            // that these cases start from.
            backend.server.on("POST", "/chat-api/account/login", [](const backend::HttpRequest&) {
                return backend::envelope::fail(20102, "", {{"ticket", "t-1"}, {"hint", ""}});
            });
            type(page, "account", "dee");
            type(page, "password", "pw");
            ASSERT_TRUE(click(page, "login"));
            ASSERT_TRUE(settled(page));
            ASSERT_TRUE(page->loginStep());
            // The hint in the reply is empty, so the field shows the plain placeholder and not the
            // hint text.
            EXPECT_EQ(need<QLineEdit>(page, "second")->placeholderText(), tr("login.passwordPh"));
            type(page, "second", "x");
        } else {
            type(page, "account", "dee");
            type(page, "password", "pw");
        }
        // Replaces the reply for the same route, so the next press meets the refusal. The case is
        // captured by value, so the handler does not depend on the loop variable.
        backend.server.on("POST", "/chat-api/account/login", [c](const backend::HttpRequest&) {
            return backend::envelope::fail(c.code, c.message);
        });
        ASSERT_TRUE(click(page, c.inStep ? "stepLogin" : "login"));
        ASSERT_TRUE(settled(page));
        EXPECT_EQ(toast(), c.expected) << c.code;
        EXPECT_EQ(page->loginStep().has_value(), c.stepAfter) << c.code;
        // Removes the page with its step, so the next case starts on a clean first form.
        nav->replace(new QWidget);
        flushDeletes();
    }
}

// The reply has status 200 but carries HTML where the account interface expects JSON. An answer
// that cannot be read is reported like a lost connection, not as a refused sign-in.
TEST_F(SignIn, ANetworkFailureSaysSo) {
    start();
    AuthPage* page = openPage();
    backend.server.on("POST", "/chat-api/account/login", [](const backend::HttpRequest&) {
        return backend::HttpReply::text("<html>", 200, "text/html");
    });
    type(page, "account", "dee");
    type(page, "password", "pw");
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(toast(), tr("common.networkError"));
}

// Adding an account happens on top of a running session, so leaving the screen by any of its links
// must not disturb that session.
TEST_F(SignIn, LinksToResetRegistrationAndCancelInAddAccountMode) {
    start({account("alice")});
    nav->push(new QWidget);  // the home window below
    // The spaces around the account show whether it is trimmed before it is handed on to the reset
    // page.
    AuthPage* page = openPage(std::nullopt, true, "  bob@x.io ");
    EXPECT_EQ(need<QLabel>(page, "authTitle")->text(), tr("login.addAccount"));
    EXPECT_EQ(need<QLabel>(page, "authSubtitle")->text(), tr("login.addHint"));
    EXPECT_FALSE(shown(page, "notice"));
    ASSERT_TRUE(click(page, "forgot"));
    // The cast gives null for a page of another type, so the assertion below also checks which
    // page was opened.
    auto* forgot = qobject_cast<ui::auth::ForgotPage*>(nav->top());
    ASSERT_TRUE(forgot);
    EXPECT_EQ(need<QLineEdit>(forgot, "account")->text(), "bob@x.io");
    nav->pop();
    ASSERT_TRUE(click(page, "register"));
    EXPECT_TRUE(qobject_cast<ui::auth::RegisterPage*>(nav->top()));
    nav->pop();
    ASSERT_TRUE(click(page, "cancel"));
    EXPECT_EQ(nav->depth(), 1) << "cancel closes the screen without signing in";
    // Alice was signed in before the screen opened and still is after the cancel.
    EXPECT_EQ(im->session()->userID, "alice");
}

}  // namespace
}  // namespace fenk::test
