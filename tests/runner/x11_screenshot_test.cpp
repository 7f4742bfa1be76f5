// A picture of the runner as a user sees it on an X desktop: the main window,
// a notification balloon and the unread badge on the tray icon (where a tray
// host runs). Saved to shots/runner-desktop.png beside the test program.
#include "desktop_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace fenk::runner {
namespace {

// Finds the balloon in either form: the popup with its own object name, or Qt's tray balloon. That
// class is private to Qt, so it is recognised by its class name as text. Gives null while neither
// is visible; the caller doesn't own the result.
QWidget* visibleBalloon() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->objectName() == "balloonPopup" ||
                               qstrcmp(w->metaObject()->className(), "QBalloonTip") == 0))
            return w;
    return nullptr;
}

class OnX11Screen : public DesktopFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        DesktopFixture::SetUp();
    }
    // GoogleTest runs TearDown even after SetUp has skipped, so the platform is checked again to
    // keep the base class from tearing down what it never set up.
    void TearDown() override {
        if (QGuiApplication::platformName() == "xcb") DesktopFixture::TearDown();
    }
};

TEST_F(OnX11Screen, WindowWithBalloonAndBadge) {
    auto* content = new QLabel(QString::fromUtf8("Zolva"));
    content->setAlignment(Qt::AlignCenter);
    content->setStyleSheet("background: #f4f6f8; color: #9aa3ad; font-size: 48px;");
    window->setCentralWidget(content);
    window->resize(900, 620);
    window->move(40, 40);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    call("setBadge", 5);
    call("notify",
         Value::map(
             {{"id", "conv_1"}, {"title", "Alice"}, {"body", "明天上午十点见，别忘了带资料。"}}));
    ASSERT_TRUE(test::waitUntil([] { return visibleBalloon() != nullptr; }));
    QWidget* balloon = visibleBalloon();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(balloon));
    // The condition is never true, so this is a plain 300 ms wait with events still being handled;
    // its result is of no interest.
    test::waitUntil([] { return false; }, 300);  // let the X server take the painted frames

    // Window 0 stands for the whole screen, so the balloon, a separate top-level window, is in the
    // picture too.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath("shots");
    EXPECT_TRUE(shot.save("shots/runner-desktop.png"));
    EXPECT_EQ(window->windowIcon().pixmap(64).toImage().pixelColor(28, 44),
              QColor(0xE5, 0x39, 0x35))
        << "the badge sits in the window icon's lower-right corner";
}

}  // namespace
}  // namespace fenk::runner

namespace fenk::runner {
namespace {

TEST_F(OnX11Screen, RegionCaptureWhileDragging) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    std::optional<MethodResult> reply;
    // The coroutine reaches reply and channel through the lambda object, so the lambda needs a
    // name and must live until the reply has come. A temporary would be gone when the coroutine
    // resumes.
    auto capture = [&]() -> QCoro::Task<> {
        reply = co_await channel.invokeMethod("captureRegion");
    };
    auto task = capture();
    test::processEvents();
    QWidget* selector = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == "regionCapture") selector = w;
    ASSERT_NE(selector, nullptr);
    QTest::mousePress(selector, Qt::LeftButton, {}, {200, 10});
    // No release follows, so the grab below shows the selection in mid-drag.
    QTest::mouseMove(selector, {520, 300});
    QDir().mkpath("shots");
    EXPECT_TRUE(selector->grab().save("shots/runner-capture.png"));
    // Escape ends the pending call, which then answers with a null value instead of a picture.
    QTest::keyClick(selector, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->value().isNull());
}

}  // namespace
}  // namespace fenk::runner
