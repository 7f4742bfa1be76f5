// Pictures of every sign-in page in both appearances, for a look by eye
// (FENK_SHOTS_DIR, else the test profile's "shots" folder).
#include "auth_fixture.h"

#include "ui/auth/accounts_page.h"
#include "ui/auth/auth_page.h"
#include "ui/auth/forgot_page.h"
#include "ui/auth/qr_confirm_page.h"
#include "ui/auth/qr_login.h"
#include "ui/auth/register_page.h"
#include "ui/auth/scan_page.h"

namespace fenk::test {
namespace {

using ui::Brightness;

// Each test runs once for each brightness. Beyond a few waits it checks little: a picture that
// cannot be written is a failure, but how it looks is left to the eye.
class AuthShots : public AuthTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        // Comes after the base set-up, and the clock is then moved by the whole length of the
        // theme animation, so no picture catches colours halfway.
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark
                                                            : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        // The theme is shared by the tests that follow, so it goes back to light, with the
        // animation run out, before the base fixture is taken down.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        AuthTest::TearDown();
    }
    // Takes the whole navigator, toasts included. The name "accounts" in dark gives
    // "auth_accounts_dark.png".
    void shot(const QString& name) {
        clock.clock.advance(400);  // past toast fade-ins
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/auth_" + name + "_" + suffix + ".png"));
    }
    // Starts a new scene on an empty stack. The old navigator and its deferred deletes go before
    // the new one is made, so page pointers from earlier scenes must not be used afterwards.
    void reset() {
        nav.reset();
        flushDeletes();
        nav = std::make_unique<ui::Navigator>();
    }
};

TEST_P(AuthShots, SignInScreens) {
    auto& cy = accounts.addAccount("u-cy", "cy@zolva.app", api::md5Hex("pw"));
    // Makes the right password lead to a code step, which the third picture needs.
    cy.codeOnNewDevice = true;
    start();
    auto* page = open(new ui::auth::AuthPage(QString("Your account was signed in on another device")));
    type(page, "account", "cy@zolva.app");
    type(page, "password", "pw");
    shot("signin_password");

    ASSERT_TRUE(click(page, "useQr"));
    auto* panel = need<ui::auth::QrLogin>(page, "qrLogin");
    // Without this wait the picture could show a panel that has no code yet.
    ASSERT_TRUE(waitUntil([&] { return panel->state() == ui::auth::QrLogin::State::pending; }));
    shot("signin_qr");
    ASSERT_TRUE(click(page, "usePassword"));

    // The account and password typed before the switch to QR are still in their fields, so they
    // are not typed again.
    ASSERT_TRUE(click(page, "login"));
    ASSERT_TRUE(settled(page));
    shot("signin_step_code");

    reset();
    // Set before the page is opened, so that it starts in code mode.
    setConfig({{"emailCode", true}});
    open(new ui::auth::AuthPage(std::nullopt, true, "dee@x.io"));
    shot("signin_add_code");
}

// One registration page is pictured in its three methods, then one reset page before and after the
// server offers the reset.
TEST_P(AuthShots, RegistrationAndReset) {
    start();
    pub.config = {{"emailCode", true},
                  {"register", {{"email", true}, {"phone", true}, {"username", true}}}};
    nav->push(new QWidget);
    auto* reg = open(new ui::auth::RegisterPage);
    pump();
    type(reg, "email", "mira@x.io");
    shot("register_email");
    ASSERT_TRUE(click(reg, "method_phone"));
    shot("register_phone");
    ASSERT_TRUE(click(reg, "method_username"));
    type(reg, "username", "mira_o");
    shot("register_username");

    reset();
    nav->push(new QWidget);
    open(new ui::auth::ForgotPage("mira@x.io"));
    shot("forgot_unavailable");
    // Changes the page that is already open; it is not opened a second time.
    setConfig({{"passwordReset", true}});
    shot("forgot_form");
}

TEST_P(AuthShots, AccountsConfirmAndScan) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("pw"));
    // The confirmation page makes a real scan request, so this account needs tokens the back end
    // has issued.
    const auto t = *accounts.issueTokens("u-ann", "phone-1");
    Session bo = account("bo");
    bo.nickname = "Bo Lindqvist";
    Session cai = account("cai");
    cai.account = "cai@zolva.app";
    start({Session{.userID = "u-ann", .imToken = t.imToken, .chatToken = t.chatToken,
                   .account = "ann"},
           bo, cai});
    nav->push(new QWidget);
    open(new ui::auth::AccountsPage);
    shot("accounts");

    reset();
    // Plays the signed-out desktop whose code the confirmation page is about to read.
    api::BizApi anon([] { return QString(); }, [] { return QString(); });
    const QString token = await(anon.qrCreate(3, "desk-9")).token;
    nav->push(new QWidget);
    auto* confirm = open(new ui::auth::QrConfirmPage(token));
    ASSERT_TRUE(waitUntil([&] { return confirm->scanned().has_value(); }));
    shot("qr_confirm");

    reset();
    nav->push(new QWidget);
    // As long as a real token, but no offer was made for it, so the page ends in its error state.
    auto* cannot = open(new ui::auth::QrConfirmPage(QString(48, 'f')));
    ASSERT_TRUE(waitUntil([&] { return !cannot->error().isEmpty(); }));
    shot("qr_cannot");

    reset();
    nav->push(new QWidget);
    open(new ui::auth::ScanPage);
    shot("scan");
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, AuthShots,
                         ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) {
                             // The returned word becomes the end of the test's name, as in
                             // SignInScreens/Dark. GoogleTest wants these names unique and made of
                             // letters, digits or underscores.
                             return info.param == Brightness::Dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace fenk::test
