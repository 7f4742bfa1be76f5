/*
 * Calls go both ways over the desktop channel here: the app's static DesktopBridge calls are
 * answered and recorded by a FakeRunner, and calls sent by the runner reach the handlers that
 * listen() installs. A FakeRunner must be alive for a call to be answered, because its constructor
 * puts the channel handler in place and its destructor removes it. onHotKey and onOpenChat are
 * static, so the test that sets them also clears them.
 */
#include <gtest/gtest.h>

#include "desktop/desktop_bridge.h"
#include "desktop/fake_runner.h"
#include "support/await.h"

namespace fenk {
namespace {

using test::await;

TEST(DesktopBridge, NullAnswersReadAsTheirDefaults) {
    test::FakeRunner runner;  // answers every call with success and no value
    EXPECT_FALSE(await(DesktopBridge::requestNotify()));
    EXPECT_FALSE(await(DesktopBridge::setHotKey("")));
    EXPECT_FALSE(await(DesktopBridge::screenAccess()));
    EXPECT_FALSE(await(DesktopBridge::hideWindow()));
    EXPECT_FALSE(await(DesktopBridge::setClipboardImage("png")));
    EXPECT_FALSE(await(DesktopBridge::setClipboardFiles({"/a"})));
    EXPECT_EQ(await(DesktopBridge::clipboardSeq()), 0);
    EXPECT_TRUE(await(DesktopBridge::clipboardFiles()).isEmpty());
    EXPECT_FALSE(await(DesktopBridge::clipboardImage()).has_value());
    EXPECT_FALSE(await(DesktopBridge::captureRegion()).has_value());
}

TEST(DesktopBridge, ArgumentShapes) {
    test::FakeRunner runner;
    await(DesktopBridge::attention(true));
    await(DesktopBridge::notify("si_a_b", "Ann", "hi"));
    await(DesktopBridge::clearNotifications());
    await(DesktopBridge::clearNotifications("call"));
    await(DesktopBridge::setBadge(120));
    await(DesktopBridge::setClipboardFiles({"/x", "/y"}));
    await(DesktopBridge::openUri("ms-screenclip:"));

    // The indexes below follow the order of the calls above, so a call added in between shifts all
    // later ones.
    ASSERT_EQ(runner.calls.size(), 7u);
    EXPECT_EQ(runner.calls[0].arguments, Value(true)) << "attention sends the bare flag";
    EXPECT_EQ(runner.calls[1].arguments,
              Value::map({{"id", "si_a_b"}, {"title", "Ann"}, {"body", "hi"}}));
    EXPECT_TRUE(runner.calls[2].arguments.isNull()) << "no id sends null";
    EXPECT_EQ(runner.calls[3].arguments, Value("call"));
    EXPECT_EQ(runner.calls[4].arguments.toInt64(), 120);
    EXPECT_EQ(runner.calls[5].arguments, Value::list({"/x", "/y"}));
    EXPECT_EQ(runner.calls[6].method, "openUri");
}

TEST(DesktopBridge, AnswersAndErrorsReachTheCaller) {
    test::FakeRunner runner;
    // Entries that are not strings are dropped without failing the call: "/a", 3, "/b" reads as
    // two paths.
    runner.answer("clipboardFiles", {MethodResult::success(Value::list({"/a", 3, "/b"}))});
    runner.answer("clipboardSeq", {MethodResult::success(Value(int64_t(42)))});
    runner.answer("clipboardImage", {MethodResult::success(Value(Value::Bytes{1, 2, 3}))});
    // Unlike a null answer, an error answer is not read as false but thrown to the caller.
    runner.answer("setHotKey", {MethodResult::error("refused", "taken")});
    EXPECT_EQ(await(DesktopBridge::clipboardFiles()), QStringList({"/a", "/b"}));
    EXPECT_EQ(await(DesktopBridge::clipboardSeq()), 42);
    EXPECT_EQ(await(DesktopBridge::clipboardImage()), QByteArray("\x01\x02\x03", 3));
    EXPECT_THROW(await(DesktopBridge::setHotKey("Mod+K")), MethodChannelError);
}

// No FakeRunner is built, so nothing handles the channel; this gives another exception type than
// an error answer does.
TEST(DesktopBridge, MissingRunnerIsAnError) {
    EXPECT_THROW(await(DesktopBridge::screenAccess()), MissingPluginException);
}

TEST(DesktopBridge, CallsFromTheRunner) {
    test::FakeRunner runner;
    DesktopBridge::onHotKey = nullptr;
    DesktopBridge::onOpenChat = nullptr;
    DesktopBridge::listen();

    EXPECT_TRUE(await(runner.send("hotKey")).isSuccess()) << "answered before any action is set";

    std::vector<QString> opened;
    int hotKeys = 0;
    // The lambdas hold references to locals, so both actions must be cleared before this test
    // returns.
    DesktopBridge::onOpenChat = [&](const QString& id) { opened.push_back(id); };
    DesktopBridge::onHotKey = [&] { ++hotKeys; };
    EXPECT_TRUE(await(runner.send("openChat", Value("si_1_2"))).isSuccess());
    // A missing id still reaches the action, as an empty string, which is the second entry in
    // opened; the number 5 is refused and adds nothing.
    EXPECT_TRUE(await(runner.send("openChat")).isSuccess());
    EXPECT_TRUE(await(runner.send("openChat", Value(5))).isError()) << "not a string";
    EXPECT_TRUE(await(runner.send("somethingElse")).isSuccess());
    EXPECT_TRUE(await(runner.send("hotKey")).isSuccess());
    EXPECT_EQ(hotKeys, 0) << "the hot-key action runs after the answer";
    // The action waits in the event loop. Only the second hotKey call counts, as the first came
    // while no action was set.
    test::processEvents();
    EXPECT_EQ(hotKeys, 1);
    EXPECT_EQ(opened, (std::vector<QString>{"si_1_2", ""}));

    DesktopBridge::onHotKey = nullptr;
    DesktopBridge::onOpenChat = nullptr;
}

}  // namespace
}  // namespace fenk
