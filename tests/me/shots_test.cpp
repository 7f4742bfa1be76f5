// Pictures of the lock screen and every account-security page in both
// appearances, for a look by eye (FENK_SHOTS_DIR, else the test profile's
// "shots" folder).
#include "me_fixture.h"

#include "ui/me/account_security_page.h"
#include "ui/me/app_lock_gate.h"
#include "ui/me/app_lock_page.h"
#include "ui/me/app_lock_screen.h"
#include "ui/me/change_password_page.h"
#include "ui/me/contact_edit_page.h"
#include "ui/me/devices_page.h"
#include "ui/me/two_step_page.h"

#include <QVBoxLayout>

namespace fenk::test {
namespace {

using ui::Brightness;

class MeShots : public MeTest, public ::testing::WithParamInterface<Brightness> {
protected:
    // Light or dark comes from the test parameter, and the clock is moved past the colour change
    // before a page is built.
    void SetUp() override {
        MeTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark
                                                            : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The window holds a gate that refers to the fixture's lock, so it is destroyed before the
    // base tear-down rather than later with the members.
    void TearDown() override {
        window.reset();
        flushDeletes();
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        MeTest::TearDown();
    }
    // Takes the widget to draw, because the lock test has a window of its own while the page test
    // uses the fixture's navigator. It does not wait for loaded data: a test that needs a reply
    // waits for it before calling this.
    void shot(QWidget* what, const QString& name) {
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(what, shotsDir() + "/me_" + name + "_" + suffix + ".png"));
    }
    // Replaces the page shown before, whose delete is flushed first. It relies on a first page
    // being on the navigator already, which the Pages test pushes at its start.
    template <typename P>
    P* page(P* p) {
        nav->popToFirst();
        flushDeletes();
        nav->push(p);
        showSized(nav.get(), 460, 760);
        return p;
    }
    // Used by the lock test alone and null otherwise. The gate is handed to its layout and goes
    // with it.
    std::unique_ptr<QWidget> window;
};

// Walks the lock screen through three states in one window: a refused password, a filled-in field
// and the forgotten-password view.
TEST_P(MeShots, LockScreen) {
    Im& im = signedIn();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new ui::Navigator;
    // The gate gets its own navigator, with a page already on it, so there is something behind the
    // lock. The callback finishes at once and does nothing.
    auto* gate = new ui::me::AppLockGate(
        *lock, im.signedIn, []() -> QCoro::Task<> { co_return; }, navigator);
    layout->addWidget(gate);
    navigator->push(new ui::me::AccountSecurityPage);
    showSized(window.get(), 800, 600);
    // The password has to exist before the lock is closed. "12" is then a wrong entry against
    // "1234", which leads to the error picture.
    await(lock->setPassword("1234"));
    lock->lockNow();
    type(window.get(), "lock-password", "12");
    pressKey(window.get(), Qt::Key_Return);
    // The entry is checked in the background; a picture taken while the screen is still busy would
    // miss the error.
    waitUntil([&] { return !gate->screen()->busy(); });
    shot(window.get(), "lock_error");
    // Typed but not sent, so this picture shows a field with text in it.
    type(window.get(), "lock-password", "12");
    shot(window.get(), "lock_screen");
    // A failed click stops the test here, since the next picture would show the wrong view under
    // this name.
    ASSERT_TRUE(click(window.get(), "forgot"));
    shot(window.get(), "lock_forgot");
}

TEST_P(MeShots, Pages) {
    signedIn();
    nav->push(new QWidget);
    auto* security = page(new ui::me::AccountSecurityPage);
    // The identity is empty until the reply is in, so the picture waits for it.
    waitUntil([&] { return security->identity().has_value(); });
    shot(nav.get(), "account_security");

    // One page class gives three pictures. Opened with no password set, it offers the "new" field;
    // opened again once "1234" is set, it offers a menu, whose "change" button leads to the third.
    auto* lockPage = page(new ui::me::AppLockPage);
    type(lockPage, "new", "1234");
    shot(nav.get(), "app_lock_set");
    await(lock->setPassword("1234"));
    auto* menu = page(new ui::me::AppLockPage);
    shot(nav.get(), "app_lock_menu");
    ASSERT_TRUE(click(menu, "change"));
    shot(nav.get(), "app_lock_change");

    auto* password = page(new ui::me::ChangePasswordPage);
    type(password, "current", "old-password");
    shot(nav.get(), "change_password");

    // Both code switches are turned on before the contact pages are built. The first argument
    // picks e-mail (true) or phone (false), and the empty string stands for no phone number so
    // far.
    setConfig({{"emailCode", true}, {"smsCode", true}});
    page(new ui::me::ContactEditPage(true, "ann@zolva.app"));
    shot(nav.get(), "contact_email");
    page(new ui::me::ContactEditPage(false, QString()));
    shot(nav.get(), "contact_phone");

    // Three replies for the same address give the three states: on with a hint, off, and off where
    // it can't be turned on. Each is set before a new page is opened, and each picture waits until
    // the state is known.
    backend.server.replyJson("GET", "/biz/me/twostep", {{"on", true}, {"hint", "first pet"}});
    auto* twoStep = page(new ui::me::TwoStepPage);
    waitUntil([&] { return twoStep->state().has_value(); });
    shot(nav.get(), "two_step_on");
    backend.server.replyJson("GET", "/biz/me/twostep", {{"on", false}});
    auto* off = page(new ui::me::TwoStepPage);
    waitUntil([&] { return off->state().has_value(); });
    shot(nav.get(), "two_step_off");
    backend.server.replyJson("GET", "/biz/me/twostep", {{"on", false}, {"canEnable", false}});
    auto* cannot = page(new ui::me::TwoStepPage);
    waitUntil([&] { return cannot->state().has_value(); });
    shot(nav.get(), "two_step_cannot");

    // Both times are counted from the test clock, so the ages stay 3 hours (3 * 3600 = 10800
    // seconds) and 3 days whenever the test runs.
    const QString recent = clock.clock.now().addSecs(-3 * 3600).toUTC().toString(Qt::ISODate);
    const QString older = clock.clock.now().addDays(-3).toUTC().toString(Qt::ISODate);
    // The four rows differ on purpose: this device, one online, one last seen 3 days ago, and one
    // with a fixed date far back.
    backend.server.replyJson(
        "GET", "/biz/me/devices",
        {{"devices",
          {{{"deviceID", "me"}, {"platform", "Windows"}, {"current", true}},
           {{"deviceID", "w"}, {"platform", "Web"}, {"online", true}, {"lastLogin", recent.toStdString()}},
           {{"deviceID", "p"}, {"platform", "IOS"}, {"lastLogin", older.toStdString()}},
           {{"deviceID", "o"}, {"platform", "OSX"}, {"lastLogin", "2023-05-01T08:00:00Z"}}}}});
    auto* devices = page(new ui::me::DevicesPage);
    waitUntil([&] { return !devices->loading(); });
    shot(nav.get(), "devices");
}

INSTANTIATE_TEST_SUITE_P(Appearances, MeShots,
                         ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) {
                             // The same two words end the picture files, so a failed run points to
                             // its picture.
                             return info.param == Brightness::Dark ? "dark" : "light";
                         });

}  // namespace
}  // namespace fenk::test
