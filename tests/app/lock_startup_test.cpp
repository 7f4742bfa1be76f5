// The app lock at start, as start-up wires it: with a password stored and a
// user signed in the lock screen is what the window shows from its first
// paint, it takes the password from the keyboard, and a notice clicked while
// locked opens its chat only after the unlock.
#include "app/root_view.h"
#include "app/startup.h"
#include "engine/next_frame.h"
#include "im/applock/app_lock.h"
#include "im/im_fixture.h"
#include "im/pipeline/notifier.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/me/app_lock_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include "ui/calls/call_host.h"
#include "ui/me/app_lock_gate.h"

namespace fenk::test {
namespace {

class LockAtStart : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        notifier = std::make_unique<Notifier>(NotifierPorts{});
    }
    void TearDown() override {
        window.reset();
        flushDeletes();
        AppLock::setInstance(nullptr);
        notifier.reset();
        ImTest::TearDown();
    }
    // A password stored by an earlier run.
    void storePassword(const QString& password) {
        Observable<bool> in{true};
        AppLock earlier(prefs, in);
        await(earlier.setPassword(password));
    }
    // The window as the runner builds it: the root view as its content, shown
    // after the application's first frame.
    void startWindow(Im& im) {
        window = std::make_unique<QMainWindow>();
        root = new app::RootView(
            im, [](std::optional<QString>, QWidget*) -> QWidget* { return new QLabel("sign in"); },
            [this](QWidget*) -> QWidget* {
                home = new QLabel("bob: the secret preview");
                home->setObjectName("home");
                return home;
            });
        window->setCentralWidget(root);
        window->resize(900, 640);
        addPostFrameCallback([this] { window->show(); }, window.get());
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
        QApplication::setActiveWindow(window.get());
        for (int i = 0; i < 3; ++i) await(nextFrame());
        processEvents();
    }
    ui::me::AppLockScreen* lockScreen() const { return window->findChild<ui::me::AppLockScreen*>(); }

    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<QMainWindow> window;
    app::RootView* root = nullptr;
    QLabel* home = nullptr;
};

TEST_F(LockAtStart, TheLockIsAllTheWindowShowsAndItTakesThePassword) {
    storePassword("2468");
    Im& im = bootWith({account("alice")});
    app::installAppLock(im, *notifier);
    ASSERT_NE(AppLock::I(), nullptr);
    ASSERT_TRUE(AppLock::I()->locked()) << "locked before the root view exists";
    startWindow(im);

    ui::me::AppLockScreen* screen = lockScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    const QPoint centre = root->rect().center();
    QWidget* atCentre = root->childAt(centre);
    EXPECT_TRUE(atCentre && (atCentre == screen || screen->isAncestorOf(atCentre)))
        << "the lock screen lies over the whole window";
    EXPECT_EQ(screen->geometry().size(), root->size());
    EXPECT_FALSE(home->isEnabled()) << "nothing beneath takes input";
    // The call host lies between the lock gate and the screens.
    auto* calls = root->findChild<ui::calls::CallHost*>();
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->isAncestorOf(root->navigator()));
    EXPECT_TRUE(root->findChild<ui::me::AppLockGate*>()->isAncestorOf(calls));

    // The keyboard reaches the password field, as a user types it.
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(screen->field()));
    QTest::keyClicks(QApplication::focusWidget(), "2468");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return !AppLock::I()->locked(); }, 20'000));
    flushDeletes();
    EXPECT_EQ(lockScreen(), nullptr);
    EXPECT_TRUE(home->isEnabled());
}

TEST_F(LockAtStart, ANoticeClickedWhileLockedOpensItsChatAfterTheUnlock) {
    storePassword("2468");
    Im& im = bootWith({account("alice")});
    app::installAppLock(im, *notifier);
    std::vector<QString> opened;
    notifier->onOpen = [&](const QString& id) { opened.push_back(id); };
    startWindow(im);

    notifier->open("si_alice_bob");
    notifier->flushPending();  // the root view's first-frame replay changes nothing
    EXPECT_TRUE(opened.empty()) << "no chat opens behind the lock";
    EXPECT_TRUE(AppLock::I()->locked());

    await(AppLock::I()->tryPassword("2468"));
    EXPECT_EQ(opened, std::vector<QString>{"si_alice_bob"}) << "unlocking opens it";
}

}  // namespace
}  // namespace fenk::test
