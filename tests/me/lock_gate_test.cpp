// The lock gate: what it covers and when, that nothing beneath it takes a
// click, a key, a shortcut or the focus while covered, and the unlock screen's
// wrong-password, wait and forgot flows.
#include "me_fixture.h"

#include "ui/me/app_lock_gate.h"
#include "ui/me/app_lock_screen.h"

#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace fenk::test {
namespace {

using ui::me::AppLockGate;

// Puts the lock gate into a small window and sends it clicks, keys and shortcuts to see what gets
// through. The gate wraps a navigator; counters raised by the button, the two shortcuts and the
// forgot callback tell whether an event reached its target. build() hands the gate the lock that
// signedIn() creates, so a test calls signedIn() first, then sets a password and locks. The last
// test builds its own window, because there the forgot callback has to be the session's own
// sign-out.
class LockGate : public MeTest {
protected:
    // A window: the gate around a navigator whose page has a button, a field
    // and a window-wide shortcut.
    void build(Im& im) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new ui::Navigator;
        gate = new AppLockGate(
            *lock, im.signedIn,
            [this]() -> QCoro::Task<> {
                // Only counts the call and ends at once, so confirming "forgot" in these tests
                // signs nobody out.
                ++forgotten;
                co_return;
            },
            navigator);
        layout->addWidget(gate);
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        button = new QPushButton("beneath", page);
        button->setObjectName("beneath");
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        field = new QLineEdit(page);
        field->setObjectName("beneathField");
        col->addWidget(button);
        col->addWidget(field);
        auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), page);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        // Ctrl+K belongs to the page beneath the gate, but this one to the window around it, so
        // disabling the page alone would not stop it.
        auto* windowShortcut = new QShortcut(QKeySequence("Ctrl+J"), window.get());
        QObject::connect(windowShortcut, &QShortcut::activated, [this] { ++shortcuts; });
        navigator->push(page);
        showSized(window.get(), 480, 640);
        QApplication::setActiveWindow(window.get());
        processEvents();
    }
    void TearDown() override {
        // The window goes before the base class destroys the lock, as the gate in it was built on
        // that lock.
        window.reset();
        flushDeletes();
        MeTest::TearDown();
    }
    QPoint buttonCentre() const { return button->mapTo(window.get(), button->rect().center()); }
    void unlockWith(const QString& pw) {
        ASSERT_TRUE(type(window.get(), "lock-password", pw));
        pressKey(window.get(), Qt::Key_Return);
        // The try is over when the unlock screen is gone or is there but no longer busy; the flush
        // then lets a removed screen really go.
        waitUntil([&] { return !gate->screen() || !gate->screen()->busy(); });
        flushDeletes();
    }

    // Owns the widgets; the raw pointers below point into it and are no longer valid once it is
    // reset.
    std::unique_ptr<QWidget> window;
    AppLockGate* gate = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    int clicks = 0, shortcuts = 0, forgotten = 0;
};

TEST_F(LockGate, CoversOnlyWhileLockedAndSignedIn) {
    Im& im = signedIn();
    build(im);
    EXPECT_FALSE(gate->covered()) << "no password set";
    await(lock->setPassword("1234"));
    lock->lockNow();
    EXPECT_TRUE(gate->covered());
    EXPECT_TRUE(need(window.get(), "lock-password")->hasFocus());

    // The password is not entered here: signing out alone has to lift the cover and give the page
    // back enabled.
    await(im.logoutCurrent());
    flushDeletes();
    EXPECT_FALSE(gate->covered()) << "signing out takes the cover away";
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(LockGate, NothingBeneathTakesClicksKeysShortcutsOrFocus) {
    Im& im = signedIn();
    build(im);
    await(lock->setPassword("1234"));

    // The same click and Ctrl+K get through first, so the unchanged counts further down are due to
    // the cover and not to events that miss.
    clickAt(window.get(), buttonCentre());
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.get(), Qt::Key_K,
                    Qt::ControlModifier);
    ASSERT_EQ(clicks, 1);
    ASSERT_EQ(shortcuts, 1) << "the shortcut works while uncovered";

    lock->lockNow();
    processEvents();
    clickAt(window.get(), buttonCentre());
    QTest::mouseClick(button, Qt::LeftButton);  // even straight at it
    for (const char* key : {"Ctrl+K", "Ctrl+J"}) {
        const QKeySequence seq(key);
        QTest::keyClick(window->focusWidget(), Qt::Key(seq[0].key()), seq[0].keyboardModifiers());
    }
    // Asks for the focus in code and aims the keys straight at the field, past the unlock screen
    // that normally receives them.
    field->setFocus();
    QTest::keyClicks(field, "typed");
    processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->acceptDrops() && field->isEnabled()) << "no drops on a disabled page";

    // A page opened while covered (a clicked notice) is held too.
    auto* later = new QPushButton("later");
    // Pushed after the cover came up, so disabling just the pages open at the moment of locking
    // would not be enough.
    ui::Navigator::of(button)->push(later);
    processEvents();
    EXPECT_FALSE(later->isEnabled());

    unlockWith("1234");
    EXPECT_FALSE(gate->covered());
    EXPECT_TRUE(later->isEnabled());
    // The later page lies over the one with the button and has to go before a click can reach it.
    ui::Navigator::of(later)->pop();
    flushDeletes();
    clickAt(window.get(), buttonCentre());
    EXPECT_EQ(clicks, 2);
}

TEST_F(LockGate, WrongPasswordsShowTheErrorThenTheWait) {
    Im& im = signedIn();
    build(im);
    await(lock->setPassword("1234"));
    lock->lockNow();
    auto* error = need<QLabel>(window.get(), "lock-error");
    unlockWith("0000");
    EXPECT_EQ(error->text(), tr("appLock.wrong"));
    EXPECT_TRUE(need<QLineEdit>(window.get(), "lock-password")->text().isEmpty());
    QTest::keyClicks(need(window.get(), "lock-password"), "1");
    EXPECT_TRUE(error->text().isEmpty()) << "typing clears the error";
    // With the one above this makes five wrong tries, after which the text names a wait of 30
    // instead of the wrong password.
    for (int i = 0; i < 4; ++i) unlockWith("0000");
    EXPECT_EQ(error->text(), tr("appLock.wait", {{"n", "30"}}));
    EXPECT_TRUE(gate->covered());
    EXPECT_TRUE(need(window.get(), "lock-password")->hasFocus());
}

TEST_F(LockGate, ForgotAsksBeforeSigningEverythingOut) {
    Im& im = signedIn();
    build(im);
    await(lock->setPassword("1234"));
    lock->lockNow();
    // The first click only swaps the unlock view for a question. Cancelling leads back with the
    // count at 0; the callback runs once the question is confirmed.
    ASSERT_TRUE(click(window.get(), "forgot"));
    EXPECT_TRUE(shown(window.get(), "forgot-confirm"));
    ASSERT_TRUE(click(window.get(), "forgot-cancel"));
    EXPECT_TRUE(shown(window.get(), "unlock"));
    EXPECT_EQ(forgotten, 0);
    ASSERT_TRUE(click(window.get(), "forgot"));
    ASSERT_TRUE(click(window.get(), "forgot-confirm"));
    EXPECT_EQ(forgotten, 1);
}

TEST_F(LockGate, ForgetLockSignsOutAndRemovesTheLockForReal) {
    Im& im = signedIn();
    // The hook hands the session the real lock, so one confirmation has to remove the password,
    // sign out and lift the cover.
    im.hooks.removeAppLock = [this] { return lock->remove(); };
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    gate = new AppLockGate(*lock, im.signedIn, [&im] { return im.forgetLockAndSignOut(); },
                           new ui::Navigator);
    layout->addWidget(gate);
    showSized(window.get(), 480, 640);
    await(lock->setPassword("1234"));
    lock->lockNow();
    ASSERT_TRUE(click(window.get(), "forgot"));
    ASSERT_TRUE(click(window.get(), "forgot-confirm"));
    ASSERT_TRUE(waitUntil([&] { return !lock->isSet(); }));
    EXPECT_FALSE(im.signedIn());
    EXPECT_FALSE(gate->covered());
}

}  // namespace
}  // namespace fenk::test
