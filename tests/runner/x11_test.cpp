// Tests that need a real X server: the clipboard seen by another process, a
// region capture of real screen pixels, and key grabs. The test process runs
// offscreen, so X11Display.RunsTheX11Tests starts a child on the xcb platform
// that runs the OnX11 tests (they skip themselves anywhere else).
#include "child_process.h"
#include "desktop_fixture.h"
#include "runner/clipboard.h"
#include "runner/region_selector.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace fenk::runner {
namespace {

bool onX11() {
    return QGuiApplication::platformName() == "xcb";
}

// The filter matches suites whose names begin with OnX11, so the child doesn't come back to this
// test and start another child.
TEST(X11Display, RunsTheX11Tests) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!qEnvironmentVariableIsEmpty("FENK_RUNNER_CHILD")) GTEST_SKIP();
    QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Shard settings taken over from this process would let the child run just a share of the
    // OnX11 tests.
    test::dropShardSettings(env);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("FENK_PROFILE_DIR", profile.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=OnX11*"});
    const auto result = test::finish(child, 60'000);
    EXPECT_EQ(result.exitCode, 0) << result.out.constData() << result.err.constData();
    // Skipped tests also leave the exit code at 0, so the output is searched: a child that skipped
    // would otherwise pass without having tested anything.
    EXPECT_FALSE(result.out.contains("SKIPPED")) << result.out.constData();
    EXPECT_TRUE(result.out.contains("[  PASSED  ]")) << result.out.constData();
}

class OnX11 : public DesktopFixture {
protected:
    void SetUp() override {
        if (!onX11()) GTEST_SKIP() << "needs the xcb platform";
        DesktopFixture::SetUp();
    }
    // GoogleTest calls TearDown after a skip as well, so the base class is left out whenever its
    // SetUp did not run.
    void TearDown() override {
        if (onX11()) DesktopFixture::TearDown();
    }

    // What another X client reads from the clipboard (this process must keep
    // serving the selection meanwhile).
    QByteArray readFromOtherProcess() {
        QTemporaryDir profile;
        QProcessEnvironment env = test::childEnvironment("clipboard-read", profile.path());
        // Set after childEnvironment so that it takes precedence: the reader must be a client of
        // the same X server to see this clipboard.
        env.insert("QT_QPA_PLATFORM", "xcb");
        return test::runChild(env).out;
    }
};

TEST_F(OnX11, ClipboardPictureAndFilesReachOtherPrograms) {
    // The child reports the picture as "png", size and SHA-256. Matching all three shows that the
    // very bytes handed in arrive, not a re-encoded picture that merely looks the same.
    const Value::Bytes png = pngOf(samplePicture());
    ASSERT_EQ(call("setClipboardImage", png).value(), Value(true));
    const QByteArray bytes(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(
        readFromOtherProcess().contains("png " + QByteArray::number(bytes.size()) + " " + hash));
    EXPECT_EQ(call("clipboardImage").value(), Value(png));

    ASSERT_EQ(
        call("setClipboardFiles", Value::list({"/tmp/one.txt", "/tmp/two words.png"})).value(),
        Value(true));
    const QByteArray listed = readFromOtherProcess();
    // The path with a blank has to stay one entry, unescaped, and the order must be kept.
    EXPECT_TRUE(listed.contains("file /tmp/one.txt\nfile /tmp/two words.png\n"))
        << listed.constData();
    EXPECT_EQ(call("clipboardFiles").value(), Value::list({"/tmp/one.txt", "/tmp/two words.png"}));
}

// A window of four coloured quarters at a known place on the screen.
class Quarters : public QWidget {
public:
    // Without a frame the painted area starts exactly at (100,100), and staying on top keeps other
    // windows from covering it.
    Quarters() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setGeometry(100, 100, 300, 200);
    }
    // Each quarter is 150 by 100, so on the screen the four colours meet at (250,200).
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, 150, 100, QColor(255, 0, 0));
        p.fillRect(150, 0, 150, 100, QColor(0, 255, 0));
        p.fillRect(0, 100, 150, 100, QColor(0, 0, 255));
        p.fillRect(150, 100, 150, 100, QColor(255, 255, 0));
    }
};

TEST_F(OnX11, CaptureRegionAnswersTheSelectedScreenPixelsAndCopiesThem) {
    // The main window might otherwise lie over the coloured one and end up in the capture.
    window->hide();
    Quarters quarters;
    quarters.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&quarters));
    // Until the X server holds the painted pixels (first and last quarter).
    auto screenAt = [](int x, int y) {
        return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixel(0, 0);
    };
    // Being exposed does not mean the pixels have arrived. The two probes are the first and last
    // pixel of the region dragged below, which covers 150 to 349 across and 150 to 249 down.
    ASSERT_TRUE(test::waitUntil([&] {
        return screenAt(150, 150) == qRgb(255, 0, 0) && screenAt(349, 249) == qRgb(255, 255, 0);
    }));

    std::optional<MethodResult> reply;
    // The lambda is a named local because its coroutine uses the captures after suspending; it has
    // to outlive the wait for reply.
    auto capture = [&]() -> QCoro::Task<> {
        reply = co_await channel.invokeMethod("captureRegion");
    };
    auto task = capture();
    // Lets the call run far enough to open its selector, which is then looked up among the
    // top-level widgets.
    test::processEvents();
    RegionSelector* selector = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<RegionSelector*>(w); s && s->isVisible()) selector = s;
    ASSERT_NE(selector, nullptr);
    // Mouse events take the widget's own coordinates, while the region is known in screen
    // coordinates. The drag spans 200 by 100 with the end point left out.
    const QPoint from = selector->mapFromGlobal(QPoint(150, 150));
    const QPoint to = selector->mapFromGlobal(QPoint(350, 250));
    QTest::mousePress(selector, Qt::LeftButton, {}, from);
    QTest::mouseMove(selector, to);
    QTest::mouseRelease(selector, Qt::LeftButton, {}, to);
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));

    const Value::Bytes* png = reply->value().getIf<Value::Bytes>();
    ASSERT_NE(png, nullptr) << reply->value().debugString();
    const QImage picture = QImage::fromData(png->data(), int(png->size()), "PNG");
    ASSERT_EQ(picture.size(), QSize(200, 100));
    struct Corner {
        QPoint at;
        QRgb colour;
    };
    // The picture's corners fall into four different quarters: pixel (199,0) is screen (349,150),
    // thus (249,50) in the window, which is green. A shifted or mirrored capture would mix them
    // up. Alpha is forced to opaque so that colour alone is compared.
    for (const Corner& c : std::vector<Corner>{{{0, 0}, qRgb(255, 0, 0)},
                                               {{199, 0}, qRgb(0, 255, 0)},
                                               {{0, 99}, qRgb(0, 0, 255)},
                                               {{199, 99}, qRgb(255, 255, 0)}})
        EXPECT_EQ(picture.pixel(c.at) | 0xFF000000, c.colour) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(call("clipboardImage").value(), reply->value())
        << "the capture is left on the clipboard";
}

TEST_F(OnX11, HotKeyIsGrabbedUnlessAnotherClientHoldsIt) {
    // Setting a hot key again replaces the one before, and a key without modifiers is accepted
    // too.
    EXPECT_EQ(call("setHotKey", "Alt+Shift+A").value(), Value(true));
    EXPECT_EQ(call("setHotKey", "F9").value(), Value(true));

    // Another X client takes Ctrl+Alt+F8 first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc5);  // F8
    ASSERT_NE(codes, nullptr);
    xcb_grab_key(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    free(codes);
    xcb_key_symbols_free(symbols);
    // Requests are buffered and a grab sends no reply. Waiting for the answer to a later request
    // ensures that the server has handled the grab; otherwise the application's own grab might get
    // there first.
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

    // The server refuses a second client the same key and modifiers, and that refusal must come
    // back as false.
    EXPECT_EQ(call("setHotKey", "Ctrl+Alt+F8").value(), Value(false));
    xcb_ungrab_key(other, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
    // The same round trip again, so the key is free before the application retries.
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    EXPECT_EQ(call("setHotKey", "Ctrl+Alt+F8").value(), Value(true)) << "free again";
    // Clearing succeeds as well and leaves no grab behind for the tests that follow.
    EXPECT_EQ(call("setHotKey", "").value(), Value(true));
}

}  // namespace
}  // namespace fenk::runner
