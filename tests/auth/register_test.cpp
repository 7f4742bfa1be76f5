// Registration and password reset driven as a user would, against the local
// back end's account interface and configuration.
#include "auth_fixture.h"

#include <QPushButton>

#include "ui/auth/auth_fields.h"
#include "ui/auth/forgot_page.h"
#include "ui/auth/register_page.h"

namespace fenk::test {
namespace {

using ui::auth::CodeField;
using ui::auth::ForgotPage;
using ui::auth::RegisterPage;

class Register : public AuthTest {
protected:
    // Puts a plain widget below the page, so that closing it has somewhere to return to and leaves
    // a depth of 1. Set pub.config before calling: the pump lets the page take it in before the
    // caller looks.
    RegisterPage* openPage() {
        nav->push(new QWidget);  // the sign-in screen below
        auto* page = open(new RegisterPage);
        pump();
        return page;
    }
};

// Opens a new page for each configuration, since the method shown at first depends on what the
// server allows.
TEST_F(Register, MethodsFollowTheConfiguration) {
    start();
    struct Case {
        Json config;
        QString method;
        bool selector;
    };
    // An empty configuration falls back to the defaults, email with a selector. One allowed method
    // needs no selector; phone comes before username when both are on; with all three off the page
    // still shows email, without a selector.
    const Case cases[] = {
        {Json::object(), "email", true},
        {{{"register", {{"email", false}, {"phone", true}, {"username", false}}}}, "phone", false},
        {{{"register", {{"email", false}, {"phone", true}, {"username", true}}}}, "phone", true},
        {{{"register", {{"email", false}, {"phone", false}, {"username", false}}}}, "email", false},
    };
    for (const Case& c : cases) {
        pub.config = c.config;
        RegisterPage* page = openPage();
        EXPECT_EQ(page->method(), c.method) << c.config.dump();
        EXPECT_EQ(shown(page, "methods"), c.selector) << c.config.dump();
        EXPECT_EQ(shown(page, "email"), c.method == "email");
        EXPECT_EQ(shown(page, "phoneField"), c.method == "phone");
        // Leaves just the first widget, and the deferred deletes then destroy the old page, so
        // rounds do not pile up on each other.
        nav->popToFirst();
        flushDeletes();
    }
    // Closed registration hides the form but keeps the way back to sign-in.
    pub.config = {{"registerOpen", false}};
    RegisterPage* page = openPage();
    EXPECT_TRUE(shown(page, "registerClosed"));
    for (const char* hidden : {"email", "nickname", "password", "submit"})
        EXPECT_FALSE(shown(page, hidden)) << hidden;
    EXPECT_TRUE(shown(page, "haveAccount"));
}

// The checks stop at the first failure, so each case breaks one rule and keeps those tested before
// it.
TEST_F(Register, ChecksInOrderEachWithItsToast) {
    start();
    // Without this the page would have no reason to ask for an invitation, and the last case could
    // not fail.
    pub.config = {{"inviteRequired", true}};
    RegisterPage* page = openPage();
    ASSERT_TRUE(click(page, "method_username"));
    struct Case {
        QString username, nickname, password, invite, toastKey;
    };
    // A username starts with a letter and has 5 to 20 characters: "1neo5" starts with a digit,
    // "neo4" has 4 and "n" plus twenty x has 21, while "ne_oo" passes with 5. A nickname or
    // invitation of one space counts as empty. A password needs 6 characters, so "12345" fails but
    // six spaces pass.
    const Case cases[] = {
        {"", "Neo", "secret1", "inv", "register.needUsername"},
        {"1neo5", "Neo", "secret1", "inv", "register.usernameRule"},
        {"neo4", "Neo", "secret1", "inv", "register.usernameRule"},
        {"n" + QString(20, 'x'), "Neo", "secret1", "inv", "register.usernameRule"},
        {"ne_oo", " ", "secret1", "inv", "register.needNickPwd"},
        {"ne_oo", "Neo", "12345", "inv", "register.needNickPwd"},
        {"ne_oo", "Neo", "      ", " ", "register.needInvite"},
    };
    auto* username = need<QLineEdit>(page, "username");
    username->setMaxLength(32);  // the field stops at 20; the rule is checked beyond it too
    for (const Case& c : cases) {
        // type() adds to what a field holds, so the texts of the previous case have to go first.
        for (const char* name : {"username", "nickname", "password", "invite"})
            need<QLineEdit>(page, name)->clear();
        type(page, "username", c.username);
        type(page, "nickname", c.nickname);
        type(page, "password", c.password);
        type(page, "invite", c.invite);
        // Empties the log so that the zero below speaks for this case alone.
        backend.server.clearRequests();
        ASSERT_TRUE(click(page, "submit"));
        EXPECT_EQ(toast(), tr(c.toastKey.toUtf8())) << c.username.toStdString();
        EXPECT_EQ(requestsTo("/chat-api/account/register"), 0);
    }
}

// Follows the typed texts into the request: username and nickname lose their outer spaces, the
// password keeps them.
TEST_F(Register, ByUsernameSignsInFromTheFirstPage) {
    Im& im = start();
    RegisterPage* page = openPage();
    ASSERT_TRUE(click(page, "method_username"));
    EXPECT_EQ(need<QLabel>(page, "methodHint")->text(), tr("register.usernameSub"));
    type(page, "username", " ne_oo ");
    type(page, "nickname", " Neo ");
    type(page, "password", "      ");  // six spaces pass the length check
    ASSERT_TRUE(click(page, "submit"));
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    EXPECT_EQ(nav->depth(), 1) << "back to the first page before signing in";
    const Json body = lastBody("/chat-api/account/register");
    EXPECT_EQ(body["method"], "username");
    EXPECT_EQ(body["username"], "ne_oo");
    EXPECT_EQ(body["user"]["nickname"], "Neo");
    // The digest is taken over all six spaces; trimming first would have given the digest of an
    // empty text.
    EXPECT_EQ(body["user"]["password"], api::md5Hex("      ").toStdString());
    EXPECT_EQ(im.session()->account, "ne_oo");
}

// Covers a change of method as well as phone registration: the code typed for email must not carry
// over to the phone.
TEST_F(Register, PhoneWithCodeSendsTheCleanNumberAndKeepsTheTypedLabel) {
    Im& im = start();
    pub.config = {{"smsCode", true}, {"emailCode", true},
                  {"register", {{"email", true}, {"phone", true}, {"username", false}}}};
    RegisterPage* page = openPage();
    EXPECT_EQ(page->method(), "email");
    // Leaves something in the email method's code field, so that an empty field after the switch
    // means something.
    type(page, "code", "123");
    auto* emailCode = need<CodeField>(page, "code");
    ASSERT_TRUE(click(page, "method_phone"));
    // The old field goes by a deferred delete; flushing it leaves one widget named "code" for the
    // lookup.
    flushDeletes();
    auto* code = need<CodeField>(page, "code");
    EXPECT_NE(code, emailCode) << "a fresh code field for the method";
    EXPECT_TRUE(code->text().isEmpty());

    // Pressed before a number is typed, the button asks for one instead of sending.
    ASSERT_TRUE(click(page, "codeButton"));
    EXPECT_EQ(toast(), tr("register.needPhone"));
    auto* phone = need<ui::auth::PhoneField>(page, "phoneField");
    phone->area()->setCurrentIndex(phone->area()->findData("+852"));
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself to run the page's reaction.
    emit phone->area()->activated(phone->area()->currentIndex());
    // Spaces and the hyphen are dropped for the server, giving "51234567", while the label keeps
    // them.
    type(page, "phone", " 5123-45 67 ");
    ASSERT_TRUE(click(page, "codeButton"));
    ASSERT_TRUE(waitUntil([&] { return code->button()->secondsLeft() == 60; }));
    // Compares the whole body, so an extra or absent field fails as well.
    EXPECT_EQ(lastBody("/chat-api/account/code/send"),
              Json({{"purpose", "register"}, {"areaCode", "+852"}, {"phoneNumber", "51234567"}}));
    // The back end files the code under area code and number joined together, hence
    // "+85251234567".
    type(page, "code", accounts.lastCodeFor("+85251234567"));
    type(page, "nickname", "Pat");
    type(page, "password", "secret1");
    ASSERT_TRUE(click(page, "submit"));
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    const Json body = lastBody("/chat-api/account/register");
    EXPECT_EQ(body["phoneNumber"], "51234567");
    EXPECT_EQ(body["areaCode"], "+852");
    // The label is the area code, a space and the number as typed, without its outer spaces.
    EXPECT_EQ(im.session()->account, "+852 5123-45 67");
}

TEST_F(Register, ARefusalShowsTheServersText) {
    accounts.addAccount("u-1", "taken", api::md5Hex("pw"));
    start();
    RegisterPage* page = openPage();
    ASSERT_TRUE(click(page, "method_username"));
    type(page, "username", "taken");
    type(page, "nickname", "T");
    type(page, "password", "secret1");
    ASSERT_TRUE(click(page, "submit"));
    ASSERT_TRUE(settled(page));
    // Filling in an empty err gives the fixed opening of the message, so the check does not depend
    // on the server's wording.
    EXPECT_TRUE(toast().startsWith(tr("register.failed", {{"err", ""}}))) << toast().toStdString();
    EXPECT_EQ(nav->top(), page) << "the page stays with its fields";
    EXPECT_EQ(need<QLineEdit>(page, "username")->text(), "taken");
}

class Forgot : public AuthTest {};

// The page is already open when the configuration changes, and it swaps the notice for the form in
// place. The account handed to it is kept meanwhile and shown trimmed.
TEST_F(Forgot, UnavailableUntilTheServerOffersIt) {
    start();
    nav->push(new QWidget);
    auto* page = open(new ForgotPage("  ann@x.io "));
    EXPECT_EQ(need<QLabel>(page, "authSubtitle")->text(), tr("forgot.unavailable"));
    EXPECT_FALSE(shown(page, "account"));
    EXPECT_TRUE(shown(page, "backToLogin"));
    setConfig({{"passwordReset", true}});
    EXPECT_TRUE(shown(page, "account"));
    EXPECT_EQ(need<QLineEdit>(page, "account")->text(), "ann@x.io");
    EXPECT_EQ(need<QLabel>(page, "authSubtitle")->text(), tr("forgot.sub"));
}

// Goes through each refusal before the reset that succeeds, on one page, then proves the new
// password by signing in with it.
TEST_F(Forgot, ResetWithTheCodeThenSignInWithTheNewPassword) {
    accounts.addAccount("u-ann", "ann@x.io", api::md5Hex("old-pw"));
    // Set before start() and the page, so the form is there from the beginning.
    setConfig({{"passwordReset", true}});
    start();
    nav->push(new QWidget);
    auto* page = open(new ForgotPage);
    auto* code = need<CodeField>(page, "code");
    ASSERT_TRUE(click(page, "codeButton"));
    EXPECT_EQ(toast(), tr("forgot.needAccount"));
    EXPECT_EQ(code->button()->secondsLeft(), 0) << "no countdown after a refusal";
    ASSERT_TRUE(click(page, "submit"));
    EXPECT_EQ(toast(), tr("forgot.needAccountCode"));

    type(page, "account", "ann@x.io");
    ASSERT_TRUE(click(page, "codeButton"));
    // The countdown starts only once the server has accepted the request, so 60 also means that a
    // code exists.
    ASSERT_TRUE(waitUntil([&] { return code->button()->secondsLeft() == 60; }));
    EXPECT_EQ(lastBody("/chat-api/account/code/send"),
              Json({{"purpose", "reset"}, {"identifier", "ann@x.io"}}));
    type(page, "code", accounts.lastCodeFor("ann@x.io"));
    // Five characters, one short of the required six. The page refuses this itself, and the
    // request count below stays at zero.
    type(page, "password", "new-p");
    backend.server.clearRequests();
    ASSERT_TRUE(click(page, "submit"));
    EXPECT_EQ(toast(), tr("forgot.passwordShort"));
    EXPECT_EQ(requestsTo("/chat-api/account/password/reset"), 0);
    // Adds to the text already there: "new-p" becomes "new-pw", six characters, which the digest
    // below confirms.
    type(page, "password", "w");
    ASSERT_TRUE(click(page, "submit"));
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; })) << "the page closes";
    EXPECT_EQ(toast(), tr("forgot.resetDone"));
    EXPECT_EQ(lastBody("/chat-api/account/password/reset")["password"],
              api::md5Hex("new-pw").toStdString());
    // Signs in through the account interface directly, so it is the back end's stored password
    // that is tested and not what the page shows.
    EXPECT_NO_THROW(await(im->auth().loginWith({.identifier = "ann@x.io", .password = "new-pw", .ticket = {}, .verifyCode = {}})));
}

TEST_F(Forgot, AWrongCodeShowsTheServersText) {
    accounts.addAccount("u-ann", "ann@x.io", api::md5Hex("old-pw"));
    setConfig({{"passwordReset", true}});
    start();
    auto* page = open(new ForgotPage("ann@x.io"));
    // No code was requested in this test, so this one has nothing to match.
    type(page, "code", "000000");
    type(page, "password", "new-pw");
    ASSERT_TRUE(click(page, "submit"));
    ASSERT_TRUE(settled(page));
    EXPECT_FALSE(toast().isEmpty());
    // A refusal by the server has to read differently from a request that failed.
    EXPECT_NE(toast(), tr("common.networkError"));
    EXPECT_EQ(nav->top(), page);
}

}  // namespace
}  // namespace fenk::test
