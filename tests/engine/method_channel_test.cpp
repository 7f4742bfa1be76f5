// Messengers and method channels: both directions of one channel, the three
// reply kinds, async handlers, and hand-off to the next messenger.
#include "engine/method_channel.h"
#include "engine/clock.h"
#include "support/await.h"

#include <gtest/gtest.h>

using fenk::BinaryMessenger;
using fenk::MethodCall;
using fenk::MethodChannel;
using fenk::MethodResult;
using fenk::Value;

namespace {

// A linked pair of fresh messengers per test, so tests do not share handlers.
struct Sides {
    // Each test declares its Sides before the channels built on it, so the messengers outlive the
    // channel objects that were given their addresses.
    BinaryMessenger app;
    BinaryMessenger platform;
    Sides() { BinaryMessenger::link(app, platform); }
};

}  // namespace

// A single handler on the platform side picks the kind of reply by method name, and the table
// below calls it from the app side. Each row holds a complete expected MethodResult, so a new
// reply kind needs a branch in the handler and a row in the table.
TEST(MethodChannel, InvokeYieldsValueErrorOrNotImplemented) {
    Sides s;
    MethodChannel platformSide("test/calls", &s.platform);
    platformSide.setMethodCallHandler([](const MethodCall& call) -> MethodResult {
        // Sending the arguments back unchanged makes the "value" row check encoding in both
        // directions: the map {text: "hi", n: 3} has to survive the call and the reply.
        if (call.method == "echo") return MethodResult::success(call.arguments);
        if (call.method == "fail")
            return MethodResult::error("10001", std::string("bad token"),
                                       Value::map({{"retry", false}}));
        // An ordinary exception carries no code or details, so the row for it expects the fixed
        // code "error", the what() text "boom" as the message, and no details.
        if (call.method == "throw") throw std::runtime_error("boom");
        return MethodResult::notImplemented();
    });
    MethodChannel app("test/calls", &s.app);
    // This channel shares the app messenger with the one above but uses a name nobody registered.
    // Its row calls "echo", which the other channel does answer, so only the channel name can lead
    // to "not implemented".
    MethodChannel nobody("test/nobody", &s.app);

    struct Case {
        const char* name;
        const MethodChannel* channel;
        std::string method;
        Value args;
        MethodResult expected;
    };
    const Value args = Value::map({{"text", "hi"}, {"n", 3}});
    const std::vector<Case> cases = {
        {"value", &app, "echo", args, MethodResult::success(args)},
        {"error with details", &app, "fail", Value(),
         MethodResult::error("10001", std::string("bad token"), Value::map({{"retry", false}}))},
        {"exception becomes an error reply", &app, "throw", Value(),
         MethodResult::error("error", std::string("boom"))},
        {"unknown method", &app, "nope", Value(), MethodResult::notImplemented()},
        {"channel without handler", &nobody, "echo", args, MethodResult::notImplemented()},
    };
    // Kind, value and error are all compared for each row, so a reply of the right kind that also
    // carries a stray value or error fails too.
    for (const auto& c : cases) {
        MethodResult r = fenk::test::await(c.channel->invokeMethod(c.method, c.args));
        EXPECT_EQ(r.kind(), c.expected.kind()) << c.name;
        EXPECT_EQ(r.value(), c.expected.value()) << c.name;
        EXPECT_EQ(r.error(), c.expected.error()) << c.name;
    }
}

// Unlike invokeMethod(), which hands back all three kinds of reply as a MethodResult, call()
// unwraps a success to its plain Value and turns the other two kinds into exceptions.
TEST(MethodChannel, CallThrowsForErrorAndMissingImplementation) {
    Sides s;
    // The channel object here is a temporary that is gone at the end of the statement, yet the
    // calls below still reach the handler. The registration therefore has to live with the
    // messenger and not with the channel object.
    MethodChannel(QStringLiteral("test/throwing"), &s.platform)
        .setMethodCallHandler([](const MethodCall& call) -> MethodResult {
            if (call.method == "ok") return MethodResult::success(42);
            if (call.method == "bad") return MethodResult::error("E1", std::string("nope"));
            // A default-made MethodResult counts as "not implemented", which is why the call to
            // "other" ends in MissingPluginException.
            return {};
        });
    MethodChannel app(QStringLiteral("test/throwing"), &s.app);
    EXPECT_EQ(fenk::test::await(app.call("ok")).toInt64(), 42);
    // A try block is used instead of EXPECT_THROW because the code and message of the caught error
    // are checked as well. If nothing is thrown, control reaches ADD_FAILURE.
    try {
        fenk::test::await(app.call("bad"));
        ADD_FAILURE() << "an error reply must throw";
    } catch (const fenk::MethodChannelError& e) {
        EXPECT_EQ(e.code(), "E1");
        EXPECT_EQ(e.error().message, std::optional<std::string>("nope"));
    }
    EXPECT_THROW(fenk::test::await(app.call("other")), fenk::MissingPluginException);
}

TEST(MethodChannel, OneChannelCarriesCallsBothWays) {
    Sides s;
    MethodChannel runner("test/desktop", &s.platform);
    MethodChannel app("test/desktop", &s.app);
    // Both ends register under the same name but on opposite messengers. The different reply
    // prefixes show which handler ran, so a call looped back to the caller's own handler would
    // show up as the wrong text.
    runner.setMethodCallHandler(
        [](const MethodCall& c) { return MethodResult::success("runner got " + c.method); });
    app.setMethodCallHandler(
        [](const MethodCall& c) { return MethodResult::success("app got " + c.method); });
    EXPECT_EQ(fenk::test::await(app.call("flash")).toString(), "runner got flash");
    EXPECT_EQ(fenk::test::await(runner.call("hotKey")).toString(), "app got hotKey");
}

TEST(MethodChannel, AsyncHandlerAnswersLater) {
    Sides s;
    // The handler is a coroutine and takes the call by value. Its frame then owns the copy, and
    // call.method and call.arguments can still be read after the co_await; a reference parameter
    // could dangle by then.
    MethodChannel(QStringLiteral("test/async"), &s.platform)
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
            co_await fenk::Clock::I().delay(0);  // answers on a later loop turn
            // A MethodChannelError thrown by a handler keeps its own code and details in the
            // reply, here "E2" and 7, while a plain exception is reduced to the code "error".
            if (call.method == "throw")
                throw fenk::MethodChannelError({"E2", std::nullopt, Value(7)});
            co_return MethodResult::success(call.arguments["x"].toInt64() + 1);
        });
    MethodChannel app(QStringLiteral("test/async"), &s.app);
    EXPECT_EQ(fenk::test::await(app.call("inc", Value::map({{"x", 1}}))).toInt64(), 2);
    // invokeMethod() is used here so that the error comes back as a result to inspect; call()
    // would throw it.
    MethodResult r = fenk::test::await(app.invokeMethod("throw"));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.error().code, "E2");
    EXPECT_EQ(r.error().details, Value(7));
}

TEST(MethodChannel, MalformedCallIsAnsweredWithAnError) {
    Sides s;
    // The handler answers success to whatever it is given, so the error expected below can only
    // arise before the handler is reached.
    MethodChannel(QStringLiteral("test/strict"), &s.platform)
        .setMethodCallHandler([](const MethodCall&) { return MethodResult::success(); });
    // Sending raw bytes through the messenger goes around the encoding that MethodChannel would
    // do, which is how a call that can't be decoded gets to the other side.
    QByteArray reply =
        fenk::test::await(s.app.send(QStringLiteral("test/strict"), QByteArray::fromHex("ff")));
    MethodResult r = MethodResult::decode(reply);
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.error().code, "malformed-call");
}

TEST(BinaryMessenger, ForgottenReplyAnswersEmpty) {
    Sides s;
    // The handler takes the reply callback and returns without calling it. The sender must still
    // be answered, with empty bytes, or the await below would have nothing to finish it.
    s.platform.setHandler(QStringLiteral("test/forgetful"),
                          [](const QByteArray&, fenk::BinaryReply) {});
    QByteArray reply =
        fenk::test::await(s.app.send(QStringLiteral("test/forgetful"), QByteArray("x")));
    EXPECT_TRUE(reply.isEmpty());
}

TEST(BinaryMessenger, FrontMessengerAnswersItsChannelsAndPassesTheRestOn) {
    // The built-in pair stands for the app and the runner; an IM messenger
    // pair is put in front of the app side.
    Sides base;
    MethodChannel(QStringLiteral("test/desktop"), &base.platform)
        .setMethodCallHandler([](const MethodCall&) { return MethodResult::success("runner"); });
    MethodChannel(QStringLiteral("test/desktop"), &base.app)
        .setMethodCallHandler(
            [](const MethodCall& c) { return MethodResult::success("old app side " + c.method); });

    // The front pair is linked only to each other. The two setNext() calls below are what join it
    // to the base pair, one for each direction.
    BinaryMessenger front, bridgeSide;
    BinaryMessenger::link(front, bridgeSide);
    bridgeSide.setNext(&base.platform);  // the app's other channels still reach the runner
    base.app.setNext(&front);            // the runner's calls reach handlers set on the front
    MethodChannel(QStringLiteral("test/im"), &bridgeSide)
        .setMethodCallHandler(
            [](const MethodCall& c) { return MethodResult::success("bridge " + c.method); });
    MethodChannel imClient(QStringLiteral("test/im"), &front);
    imClient.setMethodCallHandler(
        [](const MethodCall& c) { return MethodResult::success("client " + c.method); });

    EXPECT_EQ(fenk::test::await(imClient.call("login")).toString(), "bridge login");
    // The path is front, its peer bridgeSide, and then base.platform, because bridgeSide has no
    // handler for "test/desktop" and passes the message to its next messenger.
    EXPECT_EQ(fenk::test::await(MethodChannel(QStringLiteral("test/desktop"), &front).call("flash"))
                  .toString(),
              "runner");
    // Here the call goes the other way: bridgeSide sends, and the handler that imClient set on
    // front answers. Both ends of "test/im" have a handler, so the prefix tells them apart.
    EXPECT_EQ(fenk::test::await(
                  MethodChannel(QStringLiteral("test/im"), &bridgeSide).call("onNewMessage"))
                  .toString(),
              "client onNewMessage");
    // A channel the front does not know reaches the old app side's handlers,
    // and one that nobody handles is not implemented.
    EXPECT_EQ(fenk::test::await(
                  MethodChannel(QStringLiteral("test/desktop"), &base.platform).call("hotKey"))
                  .toString(),
              "old app side hotKey");
    // This message takes the same route through bridgeSide to base.platform. The end of the chain
    // has no handler either, so the result is "not implemented" and not a call that never
    // completes.
    EXPECT_TRUE(
        fenk::test::await(MethodChannel(QStringLiteral("test/none"), &front).invokeMethod("x"))
            .isNotImplemented());
}

TEST(BinaryMessenger, ProcessDefaultsAreLinkedAndReplaceable) {
    MethodChannel(QStringLiteral("test/default"), &BinaryMessenger::platform())
        .setMethodCallHandler([](const MethodCall&) { return MethodResult::success(true); });
    // A channel built without a messenger argument uses the process default, whose peer is
    // BinaryMessenger::platform().
    EXPECT_TRUE(
        fenk::test::await(MethodChannel(QStringLiteral("test/default")).call("x")).toBool());

    BinaryMessenger replacement;
    BinaryMessenger::setDefault(&replacement);
    EXPECT_EQ(&BinaryMessenger::I(), &replacement);
    // Passing null gives up the replacement. This has to happen before the local object goes out
    // of scope, or the process default would point at a dead messenger.
    BinaryMessenger::setDefault(nullptr);
    EXPECT_NE(&BinaryMessenger::I(), &replacement);
    // The platform messenger is shared by the whole process, so the handler is removed here to
    // keep it from answering in later tests. A null handler has to erase the entry, which
    // hasHandler() confirms.
    MethodChannel(QStringLiteral("test/default"), &BinaryMessenger::platform())
        .setMethodCallHandler(nullptr);
    EXPECT_FALSE(BinaryMessenger::platform().hasHandler(QStringLiteral("test/default")));
}
