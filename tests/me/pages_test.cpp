// The account-security pages against canned back-end replies: the order of
// their checks, what they send, and what they show from what comes back.
#include "me_fixture.h"

#include "ui/kit/modal.h"
#include "ui/me/account_security_page.h"
#include "ui/me/app_lock_page.h"
#include "ui/me/change_password_page.h"
#include "ui/me/contact_edit_page.h"
#include "ui/me/devices_page.h"
#include "ui/me/me_row.h"
#include "ui/me/two_step_page.h"

#include <QPushButton>

namespace fenk::test {
namespace {

using ui::me::AppLockPage;
using ui::me::MeRow;

// Runs the account-security pages on the fixture's navigator against a local server with canned
// replies. Most tests open a page over an empty one, so that a page closing itself uncovers that
// one and isOpen() turns false. They fill fields by name, save, and compare the toast, the
// requests with their bodies and the page's own state. Requests and lock derivations end later, so
// their results are awaited; where a toast is read straight after save(), the page has to refuse
// by its own checks.
class MePages : public MeTest {
protected:
    template <typename P>
    P* openOver(P* page) {
        nav->push(new QWidget);  // the page it was opened from
        return open(page);
    }
    // Compares addresses without touching the page, so it can also be asked about one that has
    // closed and been deleted.
    bool isOpen(QWidget* page) const { return nav->top() == page; }
    void fill(QWidget* page, std::initializer_list<std::pair<const char*, QString>> fields) {
        for (const auto& [name, text] : fields) {
            auto* f = need<QLineEdit>(page, name);
            // Text from the case before may still be there, so the field is emptied first; an
            // empty text means it stays that way.
            f->clear();
            if (!text.isEmpty()) type(page, name, text);
        }
    }
    // Confirms the dialog that is open now.
    void confirmDialog() {
        ASSERT_TRUE(waitUntil([&] { return nav->overlay()->hasModal(); }));
        // Finds the button by its visible text, since the dialog's buttons are not looked up by
        // name here. Hidden ones are passed over, and no match fails the test.
        for (auto* b : nav->overlay()->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == lastConfirmLabel) {
                QTest::mouseClick(b, Qt::LeftButton);
                processEvents();
                return;
            }
        FAIL() << "no button " << lastConfirmLabel.toStdString();
    }
    // The text of the button confirmDialog() presses; a test sets it before that call.
    QString lastConfirmLabel;
};

TEST_F(MePages, LockPageChecksTheNewPasswordBeforeTryingTheCurrentOne) {
    signedIn();
    auto* first = openOver(new AppLockPage);
    EXPECT_EQ(first->mode(), AppLockPage::Mode::set) << "no password yet";
    // Two characters are too few, while the four of "1234" below are accepted.
    fill(first, {{"new", "12"}, {"again", "12"}});
    first->save();
    EXPECT_EQ(toast(), tr("appLock.tooShort"));
    fill(first, {{"new", "1234"}, {"again", "1234"}});
    first->save();
    ASSERT_TRUE(waitUntil([&] { return !isOpen(first); }));
    EXPECT_EQ(toast(), tr("appLock.turnedOn"));
    EXPECT_TRUE(lock->isSet());
    flushDeletes();

    // The empty page from openOver() still lies beneath, so open() is enough. With a password set,
    // the page starts as a menu instead of the form for a first one.
    auto* page = open(new AppLockPage);
    EXPECT_EQ(page->mode(), AppLockPage::Mode::menu);
    ASSERT_TRUE(click(page, "change"));
    EXPECT_EQ(page->mode(), AppLockPage::Mode::change);
    // Set back after the first password was stored, so that it counts only the derivations of the
    // cases below.
    derived = 0;
    struct Case {
        const char *current, *next, *again, *toastKey;
        int failedAfter;
    };
    // The current password is wrong in all three, but the first two also have a mistake in the new
    // one: "123" is too short, and "12345" and "54321" differ. That mistake has to be reported
    // first and leave the failure count at 0; only the third case gets as far as a try and raises
    // it to 1. Otherwise a slip in the new password would use up tries and bring the lock's wait
    // closer.
    const std::vector<Case> cases = {
        {"wrong", "123", "123", "appLock.tooShort", 0},
        {"wrong", "12345", "54321", "changePassword.mismatch", 0},
        {"wrong", "4321", "4321", "appLock.wrong", 1},
    };
    for (const auto& c : cases) {
        fill(page, {{"current", c.current}, {"new", c.next}, {"again", c.again}});
        page->save();
        ASSERT_TRUE(settled(page));
        EXPECT_EQ(toast(), tr(c.toastKey)) << c.toastKey;
        EXPECT_EQ(lockRecord()["failed"], c.failedAfter) << c.toastKey;
        EXPECT_TRUE(isOpen(page));
    }
    EXPECT_EQ(derived, 1) << "only the last case tried the current password";
    EXPECT_TRUE(need<QLineEdit>(page, "current")->text().isEmpty());
    fill(page, {{"current", "1234"}, {"new", "4321"}, {"again", "4321"}});
    page->save();
    ASSERT_TRUE(waitUntil([&] { return !isOpen(page); }));
    EXPECT_EQ(toast(), tr("appLock.changed"));
    // Asks the lock itself, as the toast alone would not prove that the new password took hold.
    EXPECT_EQ(await(lock->tryPassword("4321")), 0);
}

TEST_F(MePages, LockPageLocksAtOnceAndTurnsTheLockOff) {
    signedIn();
    await(lock->setPassword("1234"));
    auto* page = openOver(new AppLockPage);
    ASSERT_TRUE(click(page, "lock-now"));
    EXPECT_TRUE(lock->locked());
    // Opens the lock again with the right password before the page goes on to turn it off.
    await(lock->tryPassword("1234"));
    ASSERT_TRUE(click(page, "turn-off"));
    // Turning the lock off takes the current password, so an unlocked app left open is not enough
    // to remove it.
    fill(page, {{"current", "1234"}});
    ASSERT_TRUE(click(page, "save"));
    ASSERT_TRUE(waitUntil([&] { return !isOpen(page); }));
    EXPECT_EQ(toast(), tr("appLock.turnedOff"));
    EXPECT_FALSE(lock->isSet());
}

TEST_F(MePages, PasswordChangeChecksInOrderThenSignsOutAfterOneAndAHalfSeconds) {
    Im& im = signedIn();
    backend.server.replyJson("PUT", "/biz/me/password", Json::object());
    auto* page = openOver(new ui::me::ChangePasswordPage);
    struct Case {
        const char *current, *next, *again, *toastKey;
    };
    // Each case trips one check: an empty current password, a new one of five characters where the
    // six of "sixsix" pass later, two new ones that differ, and a new one equal to the current.
    // All are settled on the page, so no request has gone out after the loop.
    const std::vector<Case> cases = {
        {"", "secret1", "secret1", "changePassword.enterCurrent"},
        {"old", "five5", "five5", "forgot.passwordShort"},
        {"old", "secret1", "secret2", "changePassword.mismatch"},
        {"secret1", "secret1", "secret1", "changePassword.same"},
    };
    for (const auto& c : cases) {
        fill(page, {{"current", c.current}, {"new", c.next}, {"again", c.again}});
        page->save();
        EXPECT_EQ(toast(), tr(c.toastKey)) << c.toastKey;
    }
    EXPECT_EQ(requestsTo("/biz/me/password"), 0);

    // The blanks around "old" belong to the password. Trimming it would give another digest, and
    // the server would refuse a right password.
    fill(page, {{"current", " old "}, {"new", "sixsix"}, {"again", "sixsix"}});
    page->save();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/me/password") == 1; }));
    pump();
    EXPECT_EQ(lastBody("/biz/me/password"),
              Json({{"password", api::md5Hex(" old ").toStdString()},
                    {"newPassword", api::md5Hex("sixsix").toStdString()}}))
        << "digests of the passwords as typed";
    // The server has answered, but the page stays busy until the sign-out, so nothing can be sent
    // a second time.
    EXPECT_TRUE(page->busy());
    // One millisecond short of the delay of 1500, the user must still be signed in; the single one
    // added below completes it.
    clock.clock.advance(1499);
    processEvents();
    EXPECT_TRUE(im.signedIn());
    clock.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !im.signedIn(); }));
    EXPECT_EQ(im.takeSignOutReason(), tr("changePassword.done"));
}

TEST_F(MePages, AFailedPasswordChangeKeepsTheDeviceSignedIn) {
    Im& im = signedIn();
    backend.server.replyJson("PUT", "/biz/me/password", {{"error", "wrong password"}}, 403);
    auto* page = openOver(new ui::me::ChangePasswordPage);
    fill(page, {{"current", "bad"}, {"new", "sixsix"}, {"again", "sixsix"}});
    page->save();
    ASSERT_TRUE(settled(page));
    EXPECT_FALSE(toast().isEmpty());
    EXPECT_EQ(need<QLineEdit>(page, "new")->text(), "sixsix") << "input kept";
    // Well past the 1500 after which a successful change signs out, so a delay started by mistake
    // would have run out by now.
    clock.clock.advance(5000);
    // Even a direct call must leave the session alone, because the failed request withdrew the
    // sign-out that was expected for it.
    await(im.finishSignOut());
    EXPECT_TRUE(im.signedIn()) << "no sign-out expected any more";
}

TEST_F(MePages, ContactPageSendsCleanedAddressesAndAsksForACodeOnlyWhenConfigured) {
    signedIn();
    backend.server.replyJson("PUT", "/biz/me/contact",
                             {{"email", "new@x.io"}, {"areaCode", "+86"}, {"phoneNumber", "1"}});
    // false chooses the phone form, and the empty value says that no number is bound yet: the
    // title speaks of binding and no current value is shown.
    auto* phone = openOver(new ui::me::ContactEditPage(false, QString()));
    EXPECT_EQ(phone->title(), tr("contactEdit.bindPhone"));
    EXPECT_FALSE(shown(phone, "currentValue"));
    EXPECT_FALSE(shown(phone, "code")) << "no smsCode in the configuration";
    // Saved again after each field, as each save() names the first thing still missing: the
    // number, then the password.
    phone->save();
    EXPECT_EQ(toast(), tr("contactEdit.enterNewPhone"));
    fill(phone, {{"value", "138 0013-8000"}});
    phone->save();
    EXPECT_EQ(toast(), tr("contactEdit.enterPassword"));
    fill(phone, {{"password", "pw"}});
    phone->save();
    ASSERT_TRUE(waitUntil([&] { return !isOpen(phone); }));
    // Blanks and dashes are taken out, so "138 0013-8000" goes out as "13800138000". The whole
    // body is compared, which also shows that no code is sent when none was asked for.
    EXPECT_EQ(lastBody("/biz/me/contact"),
              Json({{"areaCode", "+86"}, {"phoneNumber", "13800138000"},
                    {"password", api::md5Hex("pw").toStdString()}}));
    EXPECT_EQ(toast(), tr("contactEdit.changedPhone"));
    flushDeletes();

    // Set before the page opens; with it the email form asks for a code as well, and save() misses
    // that one last.
    setConfig({{"emailCode", true}});
    auto* email = open(new ui::me::ContactEditPage(true, "old@x.io"));
    EXPECT_EQ(email->title(), tr("contactEdit.changeEmail"));
    EXPECT_TRUE(shown(email, "currentValue"));
    // A code needs an address to go to, so with the field empty the button asks for it and sends
    // no request.
    ASSERT_TRUE(click(email, "codeButton"));
    EXPECT_EQ(toast(), tr("contactEdit.needNewEmail"));
    EXPECT_EQ(requestsTo("/biz/me/contact/code"), 0);
    fill(email, {{"value", "  New@X.io "}, {"password", "pw"}});
    email->save();
    EXPECT_EQ(toast(), tr("contactEdit.enterCode"));
    fill(email, {{"code", "123456"}});
    email->save();
    ASSERT_TRUE(waitUntil([&] { return !isOpen(email); }));
    EXPECT_EQ(lastBody("/biz/me/contact"),
              Json({{"email", "new@x.io"}, {"password", api::md5Hex("pw").toStdString()},
                    {"verifyCode", "123456"}}));
}

TEST_F(MePages, TwoStepShowsTheStateAndMergesEachReply) {
    signedIn();
    struct Shown {
        Json reply;
        bool hint, password, cannot;
        const char* button;  // "" for none
    };
    // An empty reply counts as off with enabling allowed, so the whole form shows. "canEnable"
    // false takes the form away only while two-step is off; once on, the password and the button
    // remain for turning it off, but the hint can no longer be edited.
    const std::vector<Shown> cases = {
        {Json::object(), true, true, false, "twoStep.enable"},
        {{{"on", false}, {"canEnable", false}}, false, false, true, ""},
        {{{"on", true}, {"canEnable", false}, {"hint", "pet"}}, false, true, false,
         "twoStep.disable"},
    };
    for (const auto& c : cases) {
        backend.server.replyJson("GET", "/biz/me/twostep", c.reply);
        auto* page = openOver(new ui::me::TwoStepPage);
        ASSERT_TRUE(waitUntil([&] { return page->state().has_value(); }));
        processEvents();
        EXPECT_EQ(shown(page, "hint"), c.hint) << c.reply.dump();
        EXPECT_EQ(shown(page, "password"), c.password) << c.reply.dump();
        EXPECT_EQ(shown(page, "cannot"), c.cannot) << c.reply.dump();
        auto* save = find<QPushButton>(page, "save");
        // A missing button and an expected "" both become an empty text, so one comparison serves
        // all three cases.
        EXPECT_EQ(save ? save->text() : QString(), QString(*c.button ? tr(c.button) : ""));
        nav->popToFirst();
        flushDeletes();
    }

    // The second reply leaves out both "on" and "extra". If they are still there after the save,
    // the reply was merged into the state and did not replace it.
    backend.server.replyJson("GET", "/biz/me/twostep", {{"on", false}, {"extra", 1}});
    backend.server.replyJson("PUT", "/biz/me/twostep", {{"hint", ""}});  // no "on" in it
    auto* page = openOver(new ui::me::TwoStepPage);
    ASSERT_TRUE(waitUntil([&] { return page->state().has_value(); }));
    page->save();
    EXPECT_EQ(toast(), tr("changePassword.enterCurrent"));
    // Blanks alone are no hint: they are trimmed to "", which is still sent when turning on.
    fill(page, {{"hint", "   "}, {"password", "pw"}});
    const int asked = requestsTo("/biz/me/twostep");  // the loads of every page opened so far
    page->save();
    // The request is counted before its reply has been dealt with, so the wait also covers busy();
    // the state and toast are read right after.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/me/twostep") == asked + 1 && !page->busy(); }));
    EXPECT_EQ(lastBody("/biz/me/twostep"),
              Json({{"on", true}, {"hint", ""}, {"password", api::md5Hex("pw").toStdString()}}));
    EXPECT_FALSE(page->on()) << "a reply without \"on\" keeps the old value";
    EXPECT_EQ((*page->state())["extra"], 1);
    EXPECT_EQ(toast(), tr("twoStep.enabled"));
    EXPECT_TRUE(need<QLineEdit>(page, "password")->text().isEmpty());

    // The state still says off, so this save asks to turn on once more. This time the reply says
    // "on", which makes the save after it a request to turn off.
    backend.server.replyJson("PUT", "/biz/me/twostep", {{"on", true}});
    fill(page, {{"password", "pw"}});
    page->save();
    ASSERT_TRUE(waitUntil([&] { return page->on(); }));
    backend.server.replyJson("PUT", "/biz/me/twostep", {{"on", false}});
    fill(page, {{"password", "pw"}});
    page->save();
    ASSERT_TRUE(waitUntil([&] { return !page->on() && !page->busy(); }));
    EXPECT_FALSE(lastBody("/biz/me/twostep").contains("hint")) << "turning off sends no hint";
}

TEST(DeviceTexts, TimesAndNames) {
    ScopedFakeClock clock;
    const QDateTime now = QDateTime(QDate(2024, 3, 12), QTime(10, 30));
    const auto ago = [&](qint64 hours) { return std::optional(now.addSecs(-hours * 3600)); };
    using ui::me::DevicesPage;
    const auto today = [&](qint64 hours) {
        return i18n::t("devices.today", {{"time", now.addSecs(-hours * 3600).toString("HH:mm")}});
    };
    EXPECT_EQ(DevicesPage::whenText(std::nullopt, now), "");
    // Less than 24 hours counts as today even across midnight: 23 hours before 10:30 is 11:30 on
    // the day before.
    EXPECT_EQ(DevicesPage::whenText(ago(23), now), today(23));
    EXPECT_EQ(DevicesPage::whenText(ago(-5), now), today(-5)) << "a time in the future";
    EXPECT_EQ(DevicesPage::whenText(ago(25), now), i18n::t("devices.daysAgo", {{"n", "1"}}));
    // Days are rounded down, so 6 days and 23 hours is still 6. From exactly 7 days on the date is
    // shown, here 5 March, without leading zeros.
    EXPECT_EQ(DevicesPage::whenText(ago(6 * 24 + 23), now), i18n::t("devices.daysAgo", {{"n", "6"}}));
    EXPECT_EQ(DevicesPage::whenText(ago(7 * 24), now), "2024/3/5");
    EXPECT_EQ(DevicesPage::whenText(std::optional(QDateTime(QDate(2024, 1, 2), QTime(9, 5))), now),
              "2024/1/2");

    // Platform names as the server sends them, with the text shown for each. One that is not
    // known, such as "Fridge", is shown as it came.
    const std::vector<std::pair<QString, QString>> names = {
        {"IOS", "iPhone"},        {"Android", i18n::t("devices.android")},
        {"Web", i18n::t("devices.web")}, {"IPad", "iPad"},
        {"AndroidPad", i18n::t("devices.androidPad")},
        {"Windows", "Windows"},   {"OSX", "Mac"},
        {"Linux", "Linux"},       {"Fridge", "Fridge"}};
    for (const auto& [platform, shownAs] : names)
        EXPECT_EQ(DevicesPage::nameOf(platform), shownAs) << platform.toStdString();
}

TEST_F(MePages, DevicesListOthersAndSignOneOut) {
    Im& im = signedIn();
    struct Case {
        Json reply;
        bool others;
    };
    // An empty reply and a list with only this device have to look the same: the device and the
    // footnote, without a button for signing out others.
    for (const auto& c : std::vector<Case>{
             {Json::object(), false},
             {{{"devices", {{{"deviceID", "me"}, {"platform", "Windows"}, {"current", true}}}}},
              false}}) {
        backend.server.replyJson("GET", "/biz/me/devices", c.reply);
        auto* page = openOver(new ui::me::DevicesPage);
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
        // Rows added to a page on screen are shown on the event loop's next turn.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(page, "this-device"));
        EXPECT_TRUE(shown(page, "footnote"));
        EXPECT_FALSE(shown(page, "kick-all"));
        nav->popToFirst();
        flushDeletes();
    }

    const QString me = im.store()->deviceID();
    backend.server.replyJson(
        "GET", "/biz/me/devices",
        {{"devices",
          {{{"deviceID", "web-1"}, {"platform", "Web"}, {"online", true}},
           {{"deviceID", "box-1"}, {"platform", "Fridge"}}}}});
    backend.server.replyJson("POST", "/biz/me/devices/logout", Json::object());
    auto* page = openOver(new ui::me::DevicesPage);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    QCoreApplication::processEvents();
    const QByteArray asked = "/biz/me/devices?current=" + QUrl::toPercentEncoding(me);
    // Compares the whole target with its query, which shows that the page sent its own device id,
    // percent-encoded.
    EXPECT_TRUE(std::any_of(backend.server.requests().begin(), backend.server.requests().end(),
                            [&](const auto& r) { return r.target == asked; }));
    EXPECT_TRUE(shown(page, "kick-all"));
    auto* web = need<MeRow>(page, "device-web-1");
    EXPECT_EQ(web->subtitle(), tr("devices.online"));
    // This entry has neither "online" nor a time, so it gets the last-login wording with the empty
    // text that whenText() returns for no time.
    auto* box = need<MeRow>(page, "device-box-1");
    EXPECT_EQ(box->subtitle(), tr("devices.lastLogin", {{"when", ""}}));

    const int loads = requestsTo("/biz/me/devices");  // of every page opened so far
    lastConfirmLabel = tr("devices.kickBtn");
    ASSERT_TRUE(click(page, "device-web-1"));
    confirmDialog();
    // The page loads the list again after the sign-out, exactly once; waiting for loading() as
    // well lets that reply be handled first.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/me/devices") == loads + 1 && !page->loading(); }));
    EXPECT_EQ(toast(), tr("devices.kicked"));
    // The body names the device to sign out and also the one that asks.
    EXPECT_EQ(lastBody("/biz/me/devices/logout"),
              Json({{"deviceID", "web-1"}, {"current", me.toStdString()}}));
}

TEST_F(MePages, SecurityPageShowsTheIdentityAndTheLockState) {
    signedIn();
    auto* page = openOver(new ui::me::AccountSecurityPage);
    ASSERT_TRUE(waitUntil([&] { return page->identity().has_value(); }));
    EXPECT_EQ(need<MeRow>(page, "acct-email")->value(), "ann@zolva.app");
    EXPECT_EQ(need<MeRow>(page, "acct-phone")->value(), "+86 13800138000");
    EXPECT_EQ(need<MeRow>(page, "app-lock")->value(), tr("appLock.stateOff"));
    // The lock changes while the page is open, and the row has to follow without being opened
    // anew; a locked app still reads as on.
    await(lock->setPassword("1234"));
    lock->lockNow();
    EXPECT_EQ(need<MeRow>(page, "app-lock")->value(), tr("appLock.stateOn"));
    ASSERT_TRUE(click(page, "acct-twostep"));
    // The click opens the next page on the same navigator, where its object name tells which one
    // it is.
    EXPECT_EQ(nav->top()->objectName(), "twoStepPage");
}

}  // namespace
}  // namespace fenk::test
