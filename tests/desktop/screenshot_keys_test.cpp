/*
 * Screen capture and the desktop keys built on it are run against a scripted runner. Captures run
 * as coroutines that leave their outcome in a CaptureRun, so a test can look at one midway while
 * it moves the fake clock. The DesktopKeys tests work on static state, which is reset before and
 * after each test, and on in-memory preferences that must be installed before the keys are used.
 */
#include <gtest/gtest.h>

#include "desktop/desktop_bridge.h"
#include "desktop/desktop_keys.h"
#include "desktop/fake_runner.h"
#include "desktop/screenshot.h"
#include "engine/fake_clock.h"
#include "services/preferences.h"
#include "support/await.h"

namespace fenk {
namespace {

using test::await;

// Wraps plain text as a successful byte answer. The tests only compare bytes, so it need not be a
// real image.
MethodResult png(const char* bytes) {
    const std::string s(bytes);
    return MethodResult::success(Value(Value::Bytes(s.begin(), s.end())));
}

// done tells a capture that ended without a picture from one still running, since result is empty
// in both.
struct CaptureRun {
    bool done = false;
    std::optional<QByteArray> result;
};

// The coroutine starts at once and runs to its first real wait before the call returns, so a
// capture answered without waiting is already done by then. run is written later and must outlive
// the coroutine.
QCoro::Task<> runCapture(bool hide, CaptureRun* run) {
    auto task = screenshot::captureScreen(hide);
    run->result = co_await task;
    run->done = true;
}

class ScreenshotTest : public ::testing::Test {
protected:
    ScopedFakeClock fake;
    test::FakeRunner runner;
};

TEST_F(ScreenshotTest, SecondCaptureWhileBusyAnswersNothing) {
    // The runner's capture window answers only when the test says so.
    BinaryReply pending;
    // Takes the place of the handler that FakeRunner installed on this channel, so the reply stays
    // in pending and nothing is recorded in runner.calls.
    BinaryMessenger::platform().setHandler("fenk/desktop",
                                           [&](const QByteArray&, BinaryReply r) { pending = r; });
    CaptureRun first, second;
    auto a = runCapture(false, &first);
    auto b = runCapture(false, &second);
    // The second capture ends at once with no picture instead of queueing behind the first.
    EXPECT_TRUE(second.done);
    EXPECT_FALSE(second.result);
    EXPECT_FALSE(first.done);
    // This handler works on raw messenger bytes, so the answer has to be encoded by hand.
    pending(MethodResult::success(Value(Value::Bytes{'p'})).encode());
    ASSERT_TRUE(test::waitUntil([&] { return first.done; }));
    EXPECT_EQ(first.result, QByteArray("p"));
}

TEST_F(ScreenshotTest, HidingTheWindowWaitsAndActivatesOnlyWhenItWasHidden) {
    runner.answer("captureRegion", {png("img")});
    runner.answer("hideWindow", {MethodResult::success(Value(false))});
    CaptureRun notHidden;
    auto a = runCapture(true, &notHidden);
    ASSERT_TRUE(notHidden.done) << "no 280 ms wait when the window stayed";
    // No "activate" follows either, as the window was never hidden.
    EXPECT_EQ(runner.methods(), (std::vector<std::string>{"hideWindow", "captureRegion"}));

    // Clears only the log; the captureRegion script stays and its single picture answers again.
    runner.calls.clear();
    runner.answer("hideWindow", {MethodResult::success(Value(true))});
    CaptureRun hidden;
    auto b = runCapture(true, &hidden);
    // 279 ms and then 1 ms more pin the wait at exactly 280 ms.
    fake.clock.advance(279);
    EXPECT_FALSE(hidden.done);
    fake.clock.advance(1);
    ASSERT_TRUE(hidden.done);
    EXPECT_EQ(hidden.result, QByteArray("img"));
    EXPECT_EQ(runner.methods(),
              (std::vector<std::string>{"hideWindow", "captureRegion", "activate"}));
}

// An "unsupported" answer to captureRegion switches to the clipboard: the clipboard number is
// read, the snipping tool opened, and the number polled until it differs; only then is the picture
// read. In the first case seq1 is the starting number, the second seq1 means no change yet and
// seq2 is the change; the first picture read is empty and the second gives "snap".
TEST_F(ScreenshotTest, SnippingToolFallback) {
    struct Case {
        const char* name;
        std::vector<MethodResult> seq;
        std::vector<MethodResult> clipboard;
        // An upper bound for simulated time; the loop stops as soon as the capture is done. 61'000
        // lies just past the 60 s limit.
        qint64 advanceMs;
        std::optional<QByteArray> expected;
    };
    const MethodResult seq1 = MethodResult::success(Value(int64_t(1)));
    const MethodResult seq2 = MethodResult::success(Value(int64_t(2)));
    const MethodResult none = MethodResult::success();
    const std::vector<Case> cases = {
        {"picture after a clipboard change",
         {seq1, seq1, seq2},
         {none, png("snap")},
         2000,
         QByteArray("snap")},
        {"no clipboard change in 60 s", {seq1}, {png("never")}, 61'000, std::nullopt},
        {"change but no picture after five reads", {seq1, seq2}, {none}, 5000, std::nullopt},
    };
    for (const Case& c : cases) {
        runner.calls.clear();
        runner.answer("captureRegion", {MethodResult::error("unsupported")});
        runner.answer("clipboardSeq", c.seq);
        runner.answer("clipboardImage", c.clipboard);
        CaptureRun run;
        auto task = runCapture(false, &run);
        // Small steps let waits that are set up one after another each run out in turn.
        for (qint64 t = 0; t < c.advanceMs && !run.done; t += 100) fake.clock.advance(100);
        ASSERT_TRUE(run.done) << c.name;
        EXPECT_EQ(run.result, c.expected) << c.name;
        EXPECT_EQ(runner.calls[2].method, "openUri") << c.name;
        EXPECT_EQ(runner.calls[2].arguments, Value("ms-screenclip:")) << c.name;
    }
    // Five reads 200 ms apart in the last case.
    int reads = 0;
    // The comparison adds 0 or 1. calls was cleared at the start of each case, so only the last
    // case is counted.
    for (const auto& call : runner.calls) reads += call.method == "clipboardImage";
    EXPECT_EQ(reads, 5);
}

class DesktopKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::setInstance(&prefs);
        DesktopKeys::resetForTests();
    }
    void TearDown() override {
        DesktopKeys::resetForTests();
        // Detached before prefs is destroyed, so the static pointer does not outlive it.
        Preferences::setInstance(nullptr);
    }
    MemoryPreferences prefs;
    test::FakeRunner runner;
};

TEST_F(DesktopKeysTest, StartLoadsStoredKeysAndRegistersTheHotKey) {
    prefs.setString("desktop.shortcuts", R"({"new":"Mod+K"})");
    prefs.setString("desktop.screenshotKey", "Mod+Alt+S");
    runner.answer("setHotKey", {MethodResult::success(Value(true))});
    await(DesktopKeys::start({}));
    EXPECT_EQ(DesktopKeys::bindings().get().at(shortcuts::ShortcutAction::newChat), "Mod+K");
    EXPECT_EQ(runner.calls.back().arguments, Value("Mod+Alt+S"));
    EXPECT_TRUE(DesktopKeys::screenshotOk().get());
    runner.calls.clear();
    await(DesktopKeys::start({}));
    EXPECT_TRUE(runner.calls.empty()) << "start runs once per process";
}

TEST_F(DesktopKeysTest, RefusedHotKeyReRegistersTheOldOne) {
    // The first answer refuses "Alt+ArrowUp" and the second accepts the old key again. That second
    // answer then repeats, so the later registrations in this test succeed too.
    runner.answer("setHotKey",
                  {MethodResult::success(Value(false)), MethodResult::success(Value(true))});
    EXPECT_FALSE(await(DesktopKeys::setScreenshot("Alt+ArrowUp")));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[1].arguments, Value("Alt+Shift+A"));
    EXPECT_EQ(DesktopKeys::screenshot().get(), "Alt+Shift+A");
    EXPECT_FALSE(prefs.contains("desktop.screenshotKey"));

    EXPECT_TRUE(await(DesktopKeys::setScreenshot("Mod+Shift+X")));
    EXPECT_EQ(prefs.getString("desktop.screenshotKey"), "Mod+Shift+X");
    await(DesktopKeys::pauseScreenshot(true));
    // Pausing registers an empty key, and resuming sends the current one again.
    EXPECT_EQ(runner.calls.back().arguments, Value(""));
    await(DesktopKeys::pauseScreenshot(false));
    EXPECT_EQ(runner.calls.back().arguments, Value("Mod+Shift+X"));
}

TEST_F(DesktopKeysTest, BindingsAreStoredWholeAndResetRemovesThem) {
    DesktopKeys::setBinding(shortcuts::ShortcutAction::close, "Mod+W");
    EXPECT_EQ(shortcuts::bindingsFrom(prefs.getString("desktop.shortcuts"))
                  .at(shortcuts::ShortcutAction::close),
              "Mod+W");
    DesktopKeys::resetBindings();
    // A reset removes the entry instead of writing the defaults into it.
    EXPECT_FALSE(prefs.contains("desktop.shortcuts"));
    EXPECT_EQ(DesktopKeys::bindings().get(), shortcuts::defaultBindings());
}

TEST_F(DesktopKeysTest, HotKeyPictureGoesToTheLatestChatOrShowsAToast) {
    runner.answer("captureRegion", {png("shot")});
    QObject home;
    std::vector<QString> toasts;
    // The first callback supplies the object that toasts are shown on, the second records the
    // toast's text key.
    await(DesktopKeys::start(
        {[&] { return &home; }, [&](QObject*, const QString& key) { toasts.push_back(key); }}));
    await(DesktopKeys::shot());
    EXPECT_EQ(toasts, (std::vector<QString>{"app.desktop.desktopKeys.shotCopied"}));

    std::vector<QByteArray> first, second;
    auto a = screenshot::screenshotTargets().add([&](const QByteArray& p) { first.push_back(p); });
    auto b = screenshot::screenshotTargets().add([&](const QByteArray& p) { second.push_back(p); });
    await(DesktopKeys::shot());
    // Only the target added last gets the picture, and no toast is needed then.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<QByteArray>{"shot"}));
    // The targets refer to local vectors and the list is shared, so they must be removed before
    // the test ends.
    screenshot::screenshotTargets().remove(a);
    screenshot::screenshotTargets().remove(b);
    EXPECT_EQ(runner.methods().back(), "activate");
}

}  // namespace
}  // namespace fenk
