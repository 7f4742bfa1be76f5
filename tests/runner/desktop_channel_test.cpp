/*
 * Drives the runner's desktop side as the application would and checks both the replies and their
 * visible effects. Calls go through the fixture's channel and change the tray, the window, the
 * clipboard or the notification card; calls the runner makes to the application are recorded in
 * toApp. The clipboard, the badge and the window's visibility carry over from one call to the
 * next, so the order of calls within a test matters. Events are processed where an effect arrives
 * only through the event loop.
 */
#include "desktop/system_bridge.h"
#include "desktop_fixture.h"
#include "runner/region_capture.h"
#include "runner/region_selector.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace fenk::runner {
namespace {

using Kind = MethodResult::Kind;

// Hidden widgets are passed over, so a card that exists but is not showing counts as absent, and
// the result is then null.
QWidget* topLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) return w;
    return nullptr;
}

TEST_F(DesktopFixture, AnswersEveryMethodByItsArgumentRules) {
    const Value::Bytes png = pngOf(samplePicture());
    const std::string badge5 = "Zolva · 5 条未读消息";
    struct Case {
        const char* method;
        Value argument;
        Kind kind;
        Value reply;
        std::function<void()> check;
    };
    // The cases run in order on one desktop, and some rely on earlier ones. The picture read back
    // is the one set just before it. The file list comes back without the number 5 that stood
    // among its paths, and once files are on the clipboard, asking for an image gives null. Wrong
    // argument types still get a success reply, with false or null as the value, while a method
    // name in the wrong case is not implemented.
    const std::vector<Case> cases{
        {"setClipboardImage", "not bytes", Kind::Success, false, {}},
        {"setClipboardImage", Value::Bytes{1, 2, 3}, Kind::Success, false, {}},
        {"setClipboardImage", png, Kind::Success, true, {}},
        {"clipboardImage", {}, Kind::Success, png, {}},
        {"setClipboardFiles", "/tmp/a.txt", Kind::Success, false, {}},
        {"setClipboardFiles", Value::List{}, Kind::Success, false, {}},
        {"setClipboardFiles", Value::list({1, true}), Kind::Success, false, {}},
        {"setClipboardFiles",
         Value::list({"/tmp/a.txt", 5, "/tmp/b c.png"}),
         Kind::Success,
         true,
         {}},
        {"clipboardFiles", {}, Kind::Success, Value::list({"/tmp/a.txt", "/tmp/b c.png"}), {}},
        {"clipboardImage", {}, Kind::Success, {}, {}},
        {"setBadge", 5, Kind::Success, {}, [&] { EXPECT_EQ(desktop->trayTip(), badge5); }},
        {"setBadge",
         100,
         Kind::Success,
         {},
         [&] { EXPECT_EQ(desktop->trayTip(), "Zolva · 100 条未读消息"); }},
        {"setBadge", 0, Kind::Success, {}, [&] { EXPECT_EQ(desktop->trayTip(), "Zolva"); }},
        {"setBadge", -3, Kind::Success, {}, [&] { EXPECT_EQ(desktop->trayTip(), "Zolva"); }},
        {"setBadge", "7", Kind::Success, {}, [&] { EXPECT_EQ(desktop->trayTip(), "Zolva"); }},
        {"attention", {}, Kind::Success, {}, {}},
        {"setHotKey", "", Kind::Success, true, {}},
        {"setHotKey", 7, Kind::Success, true, {}},  // not a string: reads as empty
        {"setHotKey", "A", Kind::Success, false, {}},
        {"setHotKey", "Ctrl+Alt", Kind::Success, false, {}},
        {"setHotKey", "ctrl+a", Kind::Success, false, {}},
        {"notify",
         "not a map",
         Kind::Success,
         {},
         [&] { EXPECT_EQ(topLevel("balloonPopup"), nullptr); }},
        {"notify",
         Value::map({{"id", "c1"}, {"title", "Alice"}, {"body", "hi"}}),
         Kind::Success,
         {},
         [&] {
             EXPECT_EQ(desktop->lastNotificationId(), "c1");
             EXPECT_NE(topLevel("balloonPopup"), nullptr);
         }},
        {"clearNotifications", {}, Kind::Success, {}, {}},
        {"openScreenSettings", {}, Kind::Success, {}, {}},
        {"requestNotify", {}, Kind::Success, true, {}},
        {"screenAccess", {}, Kind::Success, true, {}},
        {"chime", {}, Kind::Success, {}, {}},
        {"openUri", 42, Kind::Success, {}, {}},
        {"hideWindow", {}, Kind::Success, true, [&] { EXPECT_FALSE(window->isVisible()); }},
        {"hideWindow", {}, Kind::Success, true, [&] { EXPECT_FALSE(window->isVisible()); }},
        {"activate", {}, Kind::Success, {}, [&] { EXPECT_TRUE(window->isVisible()); }},
        {"Activate", {}, Kind::NotImplemented, {}, {}},
        {"CLIPBOARDSEQ", {}, Kind::NotImplemented, {}, {}},
        {"openChat", {}, Kind::NotImplemented, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + c.argument.debugString() + ")");
        const MethodResult result = call(c.method, c.argument);
        EXPECT_EQ(result.kind(), c.kind);
        EXPECT_EQ(result.value(), c.reply) << result.value().debugString();
        // The check runs before the next case can change the tray or the window again.
        if (c.check) c.check();
    }
    // Showing a notice or changing the window must not by itself send the application anything.
    EXPECT_TRUE(toApp.empty());
}

// The app's own client (the unread badge as the IM session sets it) against
// the runner's handler: the count arrives whatever width the app held it in.
TEST_F(DesktopFixture, BadgeFromTheAppSideClientReachesTheTray) {
    struct Case {
        qint64 count;
        std::string tip;
    };
    for (const Case& c : std::vector<Case>{{3, "Zolva · 3 条未读消息"},
                                           {120, "Zolva · 120 条未读消息"},
                                           {0, "Zolva"},
                                           {qint64(1) << 40, "Zolva · 2147483647 条未读消息"}}) {
        // The last count, 2 to the power 40, does not fit in 32 bits. It must arrive as the
        // largest 32-bit value, 2147483647; keeping just the low 32 bits would give 0 and drop the
        // badge.
        SCOPED_TRACE(c.count);
        test::await(SystemBridge::setBadge(c.count));
        EXPECT_EQ(desktop->trayTip(), c.tip);
    }
}

TEST_F(DesktopFixture, ClipboardSequenceChangesOnlyWithTheClipboard) {
    const Value first = call("clipboardSeq").value();
    ASSERT_TRUE(first.isInt()) << first.debugString();
    // Asking for the number must not advance it, or a caller polling for changes would see one
    // each time.
    EXPECT_EQ(call("clipboardSeq").value(), first);
    call("setClipboardFiles", Value::list({"/tmp/x"}));
    // Only a larger number is required, not exactly one more, so setting the files may count as
    // several changes.
    EXPECT_GT(call("clipboardSeq").value().toInt64(), first.toInt64());
}

TEST_F(DesktopFixture, BalloonClickBringsTheWindowAndOpensTheChat) {
    struct Case {
        const char* id;
        bool openChat;
    };
    for (const Case& c :
         std::vector<Case>{{"conv_1", true}, {"call", true}, {"signedOut", false}, {"", false}}) {
        SCOPED_TRACE(c.id);
        // Each round starts with an empty recorder and a hidden window, so one recorded call and a
        // visible window can only come from this round's click.
        toApp.clear();
        call("hideWindow");
        call("notify", Value::map({{"id", c.id}, {"title", "T"}, {"body", ""}}));
        QWidget* popup = topLevel("balloonPopup");
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton);
        test::processEvents();
        EXPECT_TRUE(window->isVisible());
        // An ordinary conversation id and "call" are passed on to the application as they are.
        // "signedOut" and an empty id name nothing to open, so the click just brings the window
        // back.
        if (c.openChat) {
            ASSERT_EQ(toApp.size(), 1u);
            EXPECT_EQ(toApp[0].method, "openChat");
            EXPECT_EQ(toApp[0].arguments, Value(c.id));
        } else {
            EXPECT_TRUE(toApp.empty());
        }
    }
}

// Notices in a row show in the card already up: one window, the newest texts.
TEST_F(DesktopFixture, NoticesInARowShowInTheSameCard) {
    call("hideWindow");
    call("notify", Value::map({{"id", "c1"}, {"title", "Ann"}, {"body", "one"}}));
    QWidget* first = topLevel("balloonPopup");
    ASSERT_NE(first, nullptr);
    // Nineteen more notices follow without events being processed in between, so the card has to
    // cope with a burst. The last text is n20.
    for (int i = 2; i <= 20; ++i)
        call("notify", Value::map({{"id", "c1"}, {"title", "Ann"}, {"body", "n" + std::to_string(i)}}));
    test::processEvents();
    int cards = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        cards += w->objectName() == "balloonPopup" && w->isVisible() ? 1 : 0;
    EXPECT_EQ(cards, 1);
    // Counting visible cards would not notice a card replaced by a new one; comparing the pointer
    // does.
    EXPECT_EQ(topLevel("balloonPopup"), first);
    auto* body = first->findChild<QLabel*>("balloonBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), "n20");
}

TEST_F(DesktopFixture, HotKeyPressReachesTheApplication) {
    // The handler is called directly, so the test needs neither a registered key nor a display
    // that delivers one.
    desktop->onHotKeyPressed();
    ASSERT_EQ(toApp.size(), 1u);
    EXPECT_EQ(toApp[0].method, "hotKey");
    EXPECT_TRUE(toApp[0].arguments.isNull());
}

TEST_F(DesktopFixture, SecondCaptureIsRefusedWhileOneIsOpenAndEscCancels) {
    std::optional<MethodResult> first;
    // The capture replies only when the user is done, so waiting for it here would block before
    // Escape could be sent. The coroutine stores the reply in first instead. It reaches its
    // captures through the lambda object, which therefore has a name and outlives the running
    // task.
    auto pending = [&]() -> QCoro::Task<> {
        first = co_await channel.invokeMethod("captureRegion");
    };
    auto task = pending();
    test::processEvents();
    auto* selector = qobject_cast<RegionSelector*>(topLevel("regionCapture"));
    if (!selector) GTEST_SKIP() << "this platform cannot grab the screen";
    EXPECT_FALSE(first.has_value()) << "the reply waits for the user";

    // A refused capture looks like a cancelled one to the caller, a success with null, and it
    // leaves the first selector open.
    const MethodResult second = call("captureRegion");
    EXPECT_TRUE(second.isSuccess());
    EXPECT_TRUE(second.value().isNull());
    EXPECT_TRUE(RegionCapture::isOpen());

    // The number is taken while the selector is still open, so the comparison at the end covers
    // exactly the cancelling.
    const Value seqBefore = call("clipboardSeq").value();
    QTest::keyClick(selector, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(first->isSuccess());
    EXPECT_TRUE(first->value().isNull());
    EXPECT_FALSE(RegionCapture::isOpen());
    EXPECT_EQ(call("clipboardSeq").value(), seqBefore)
        << "a cancelled capture leaves the clipboard";
}

TEST_F(DesktopFixture, ActivationRestoresTheStateTheWindowHadBeforeMinimising) {
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        // Going back to normal first keeps the maximised round from leaking into the second one.
        // The state is then set before minimising, since that is what activation has to bring
        // back.
        window->showNormal();
        if (maximised) window->showMaximized();
        window->showMinimized();
        test::processEvents();
        call("activate");
        test::processEvents();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(window->isMaximized(), maximised);
        EXPECT_TRUE(window->isVisible());
    }
    window->showNormal();
}

TEST_F(DesktopFixture, ClosingTheWindowNeverEndsTheRun) {
    // Closing either hides the window or minimises it, depending on whether a tray can bring it
    // back; in both cases the quitting flag stays unset.
    window->close();
    test::processEvents();
    // Without a tray host (offscreen) nothing could bring a hidden window back.
    if (desktop->canHideToTray())
        EXPECT_FALSE(window->isVisible());
    else
        EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(desktop->quitting());
}

TEST_F(DesktopFixture, TheTrayMenuTakesTheApplicationsTexts) {
    // These are the texts the tray has until the application sends its own.
    EXPECT_EQ(desktop->trayOpenText(), "打开 Zolva");
    EXPECT_TRUE(call("setTrayTexts", Value::map({{"open", "Open Zolva"}, {"quit", "Quit Zolva"}}))
                    .isSuccess());
    EXPECT_EQ(desktop->trayOpenText(), "Open Zolva");
    EXPECT_EQ(desktop->trayQuitText(), "Quit Zolva");
    call("setTrayTexts", Value::map({{"open", ""}}));
    EXPECT_EQ(desktop->trayOpenText(), "Open Zolva") << "an empty text keeps the item";
}

// The application's start-up calls are answered before the tray starts (after
// the first frame); what they set is what the tray shows once it starts.
TEST_F(DesktopFixture, CallsBeforeTheTrayStartsAreAnsweredAndKept) {
    // A window and its desktop parts as the runner has them before the first frame.
    window->setDesktop(nullptr);
    // The window is told to forget the desktop before that is destroyed, and the desktop goes
    // before the window it was built on. In another order one of them would hold a pointer to a
    // destroyed object. Unlike in SetUp, start is not called on the new pair.
    desktop.reset();
    window = std::make_unique<HostWindow>();
    desktop = std::make_unique<DesktopIntegration>(window.get());
    window->setDesktop(desktop.get());
    const QColor badgeRed(0xE5, 0x39, 0x35);
    // The sampled point lies inside the badge on a 64 pixel icon: it is red while a count is shown
    // and another colour when the count is 0.
    auto iconCorner = [&] { return window->windowIcon().pixmap(64).toImage().pixelColor(28, 44); };
    ASSERT_FALSE(desktop->started());
    EXPECT_TRUE(window->windowIcon().isNull()) << "the icon is painted after the first frame";
    EXPECT_TRUE(call("setTrayTexts", Value::map({{"open", "Open Zolva"}, {"quit", "Quit Zolva"}}))
                    .isSuccess());
    EXPECT_TRUE(call("setBadge", 3).isSuccess());
    EXPECT_TRUE(call("setHotKey", "").isSuccess());
    EXPECT_FALSE(desktop->started()) << "start-up calls leave the tray to the first frame";
    EXPECT_FALSE(window->testAttribute(Qt::WA_WState_Created)) << "nor make the native window";
    EXPECT_TRUE(window->windowIcon().isNull()) << "the badge is drawn once the window shows";

    // The second start must change nothing; the checks below hold the texts, tip and badge to what
    // was set before the first.
    desktop->start();
    desktop->start();
    EXPECT_TRUE(desktop->started());
    EXPECT_EQ(iconCorner(), badgeRed) << "starting keeps the badge drawn before it";
    EXPECT_EQ(desktop->trayOpenText(), "Open Zolva");
    EXPECT_EQ(desktop->trayTip(), "Zolva · 3 条未读消息");
    EXPECT_TRUE(call("setBadge", 0).isSuccess());
    EXPECT_EQ(desktop->trayTip(), "Zolva");
    EXPECT_NE(iconCorner(), badgeRed);
}

TEST_F(DesktopFixture, StartingGivesTheWindowItsIcon) {
    EXPECT_FALSE(window->windowIcon().isNull());
    // This point lies at the left edge, halfway down, clear of the badge, so it shows the icon's
    // own colour.
    EXPECT_EQ(window->windowIcon().pixmap(64).toImage().pixelColor(4, 32),
              QColor(0x2A, 0xAB, 0xEE));
}

// A sync raises the unread count one message at a time; the window icon is
// painted again only when the badge's text changes (every count above 99 is "99+").
TEST_F(DesktopFixture, TheIconIsPaintedAgainOnlyWhenTheBadgeTextChanges) {
    // The cache key identifies the icon's contents, so an equal key means no new icon was set, and
    // a different one means it was replaced.
    auto iconKey = [&] { return window->windowIcon().cacheKey(); };
    ASSERT_TRUE(call("setBadge", 150).isSuccess());
    const qint64 many = iconKey();
    // Counts 151 to 399 all read "99+", as 150 did, so none of these calls may replace the icon.
    // Going to 5 and then to 6 changes the text each time and must.
    for (int count = 151; count < 400; ++count) ASSERT_TRUE(call("setBadge", count).isSuccess());
    EXPECT_EQ(iconKey(), many);
    EXPECT_EQ(desktop->trayTip(), "Zolva · 399 条未读消息") << "the tip still follows every count";
    ASSERT_TRUE(call("setBadge", 5).isSuccess());
    const qint64 five = iconKey();
    EXPECT_NE(five, many);
    ASSERT_TRUE(call("setBadge", 6).isSuccess());
    EXPECT_NE(iconKey(), five);
    ASSERT_TRUE(call("setBadge", 0).isSuccess());
    EXPECT_NE(window->windowIcon().pixmap(64).toImage().pixelColor(28, 44), QColor(0xE5, 0x39, 0x35));
}

TEST_F(DesktopFixture, CtrlQQuitsAsTheTrayDoes) {
    window->activateWindow();
    // activateWindow only asks the window system, which may answer late or not at all. Setting the
    // active window in Qt as well makes the key press reach a window that counts as active.
    QApplication::setActiveWindow(window.get());
    test::processEvents();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    test::processEvents();
    EXPECT_TRUE(desktop->quitting());
}

}  // namespace
}  // namespace fenk::runner
