// The in-process IM channel: the methods it answers itself, its replies, the
// listener events it sends back, and the channels it leaves alone.
#include "im_fixture.h"

#include <QTemporaryDir>

#include "desktop/uncaught.h"

namespace fenk::test {
namespace {

using K = MethodResult::Kind;

class ImChannel : public ImChannelTest {
protected:
    Value config() {
        return Value::map({{"platformID", 3}, {"dataDir", dir_.path().toStdString() + "/"}});
    }
    // gtest destroys the fixture object after TearDown, so the directory outlasts the bridge and
    // the native handle that work in it.
    QTemporaryDir dir_;
};

TEST_F(ImChannel, SecondInitAnswersTrueWithoutTheCore) {
    Value args = config();
    args.set("operationID", "1700000000000");
    const auto first = invoke("imManager", "initSDK", args);
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.value(), Value(true));
    // The same arguments go out again, yet the call count below stays at one: the bridge gives the
    // second answer itself.
    const auto second = invoke("imManager", "initSDK", args);
    EXPECT_EQ(second.value(), Value(true));
    const auto calls = StubCore::I().calls("init_sdk");
    ASSERT_EQ(calls.size(), 1u) << calls.dump();
    EXPECT_EQ(calls[0]["args"]["operationID"], "1700000000000")
        << "the client's id starts the core";
    // The config is JSON text inside the recorded JSON, so it needs a parse of its own. invoke
    // puts ManagerName in front of the other entries, so platformID can only come first here if
    // the bridge took ManagerName out and kept the order of the rest.
    const Json configSent = Json::parse(calls[0]["args"]["config"].get<std::string>());
    EXPECT_FALSE(configSent.contains("ManagerName"));
    EXPECT_EQ(configSent["platformID"], 3);
    EXPECT_EQ(configSent.begin().key(), "platformID") << "entries keep their order";
}

TEST_F(ImChannel, FailedInitAnswersFalseAndTheNextInitTriesAgain) {
    // The test counts on this script covering one call: the second init succeeds without the
    // script being changed.
    StubCore::I().script("init_sdk", {{"errCode", 1}});
    EXPECT_EQ(invoke("imManager", "initSDK", config()).value(), Value(false));
    EXPECT_EQ(invoke("imManager", "initSDK", Value::map({})).value(), Value(true));
    const auto calls = StubCore::I().calls("init_sdk");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["args"]["operationID"], "init") << "no operationID: \"init\"";
}

TEST_F(ImChannel, UnInitAlwaysCallsTheCore) {
    // This call comes before any init and must still reach the core. With the one after init that
    // makes two recorded calls, and calls[1] below is the later one.
    const auto before = invoke("imManager", "unInitSDK", Value::map({}));
    EXPECT_TRUE(before.isSuccess());
    EXPECT_TRUE(before.value().isNull());
    ASSERT_TRUE(invoke("imManager", "initSDK", config()).value().toBool());
    invoke("imManager", "unInitSDK", Value::map({}));
    // The bridge has to forget its started state here. Otherwise the next initSDK would be
    // answered true without the core, as a repeated init is, and the init_sdk count would stay at
    // 1.
    EXPECT_FALSE(bridge_->inited());
    const auto calls = StubCore::I().calls("un_init_sdk");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["args"]["operationID"], "uninit");
    EXPECT_EQ(invoke("imManager", "initSDK", config()).value(), Value(true));
    EXPECT_EQ(StubCore::I().calls("init_sdk").size(), 2u)
        << "after unInitSDK the core starts again";
}

TEST_F(ImChannel, ListenerSettersGiveTheCoreOneListenerEach) {
    struct Setter {
        std::string manager, method, cFunction;
    };
    const std::vector<Setter> setters = {
        {"userManager", "setUserListener", "set_user_listener"},
        {"friendshipManager", "setFriendListener", "set_friend_listener"},
        {"groupManager", "setGroupListener", "set_group_listener"},
        {"conversationManager", "setConversationListener", "set_conversation_listener"},
        {"messageManager", "setAdvancedMsgListener", "set_advanced_msg_listener"},
        {"messageManager", "setCustomBusinessListener", "set_custom_business_listener"},
    };
    for (const auto& s : setters) {
        // Each setter runs twice. Both calls must succeed with null, but the core may see only the
        // first, so the count after the loop is 1 and not 2.
        for (int i = 0; i < 2; ++i) {
            const auto r = invoke(s.manager, s.method, Value::map({{"id", "x"}}));
            EXPECT_TRUE(r.isSuccess() && r.value().isNull()) << s.method;
        }
        EXPECT_EQ(StubCore::I().calls(s.cFunction).size(), 1u) << s.method;
    }
}

TEST_F(ImChannel, NewAdvancedListenerIdShowsInLaterEvents) {
    listenForEvents();
    invoke("messageManager", "setAdvancedMsgListener", Value::map({{"id", "first"}}));
    StubCore::I().emitEvent("advancedMsg", 32, "{\"clientMsgID\":\"a\"}");
    // Waiting here settles the first event while "first" is still the id. Changing the id sooner
    // would leave it open which id that event shows.
    ASSERT_TRUE(waitForEvents(1));
    // The id is given as an int this time and must come back as the text "42". The core is not
    // told of the change: its setter count stays at 1, so the id is added on the bridge's side.
    invoke("messageManager", "setAdvancedMsgListener", Value::map({{"id", 42}}));
    StubCore::I().emitEvent("advancedMsg", 32, "{\"clientMsgID\":\"b\"}");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_[0].listener, "advancedMsgListener");
    EXPECT_EQ(events_[0].arguments["data"]["id"], Value("first"));
    EXPECT_EQ(events_[1].arguments["data"]["id"], Value("42")) << "the id's text form";
    EXPECT_EQ(events_[1].arguments["data"]["message"], Value("{\"clientMsgID\":\"b\"}"));
    EXPECT_EQ(StubCore::I().calls("set_advanced_msg_listener").size(), 1u);
}

TEST_F(ImChannel, BadlyTypedEventIsDroppedAndReportedAsUncaught) {
    QStringList reports;
    uncaught::resetForTests();
    uncaught::setSink([&](const QString& text) { reports << text; });
    listenForEvents();
    invoke("imManager", "initSDK", config());
    // Both events have number 2 and differ in the type of errCode: text here, a number in the
    // next. Only the text form must be dropped, and dropping it must not stop the event behind it.
    StubCore::I().emitEvent("conn", 2, R"({"errCode":"1001"})");
    StubCore::I().emitEvent("conn", 2, R"({"errCode":1001,"errMsg":"x"})");
    ASSERT_TRUE(waitForEvents(1));
    // The wait above ends as soon as one event is in. Letting the core run idle and then
    // processing what is queued gives a wrongly delivered second event time to show up before the
    // exact count.
    ASSERT_TRUE(StubCore::I().waitIdle());
    processEvents();
    EXPECT_EQ(events_.size(), 1u) << "only the well-typed event is delivered";
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("event 2")) << reports[0].toStdString();
    uncaught::resetForTests();
}

TEST_F(ImChannel, EventsBeforeTheClientListensAreLost) {
    // The core gets its user listener first, so the early event is lost because the app side has
    // no handler, not because the core had nowhere to send it.
    invoke("userManager", "setUserListener", Value::map({}));
    StubCore::I().emitEvent("user", 43, "{\"early\":true}");
    // The early event must be through completely before the handler is set. If it were still on
    // its way, it would reach the new handler and the count below would be 2.
    ASSERT_TRUE(StubCore::I().waitIdle());
    processEvents();
    listenForEvents();
    StubCore::I().emitEvent("user", 43, "{\"late\":true}");
    ASSERT_TRUE(waitForEvents(1));
    // One more round of event processing after the late event, so that a replayed early one would
    // be counted too.
    processEvents();
    ASSERT_EQ(events_.size(), 1u) << "nothing is queued or replayed";
    EXPECT_EQ(events_[0].arguments["data"], Value("{\"late\":true}"));
}

TEST_F(ImChannel, RepliesForUnknownKeysErrorsAndBadArguments) {
    // The code field is compared for Error rows only; the other rows leave it empty.
    struct Case {
        std::string name;
        Value arguments;
        std::string method;
        K kind;
        std::string code;
    };
    // The core's -5 must arrive as the code "-5". The row with a list for arguments calls login as
    // well but expects "desktop", the code used when the call fails before the core is asked.
    StubCore::I().script("im_login", {{"errCode", -5}, {"errMsg", "nope"}});
    const std::vector<Case> cases = {
        {"no ManagerName", Value::map({{"text", "x"}}), "createTextMessage", K::NotImplemented, ""},
        {"other letter case", Value::map({{"ManagerName", "messagemanager"}}), "createTextMessage",
         K::NotImplemented, ""},
        {"unknown method", Value::map({{"ManagerName", "imManager"}}), "fly", K::NotImplemented,
         ""},
        {"core error keeps its sign", Value::map({{"ManagerName", "imManager"}, {"userID", "u"}}),
         "login", K::Error, "-5"},
        {"arguments not a map", Value::list({1, 2}), "login", K::Error, "desktop"},
        {"text where an int belongs",
         Value::map({{"ManagerName", "conversationManager"}, {"offset", "ten"}}),
         "getConversationListSplit", K::Error, "desktop"},
        {"badge", Value::map({{"ManagerName", "messageManager"}, {"count", 3}}), "setAppBadge",
         K::Success, ""},
    };
    for (const auto& c : cases) {
        // The two-argument invoke sends the arguments as they stand. The three-argument one would
        // add a ManagerName, which the first row must lack, and would read the list row as a map.
        const auto r = invoke(c.method, c.arguments);
        EXPECT_EQ(r.kind(), c.kind) << c.name;
        if (c.kind == K::Error) {
            EXPECT_EQ(r.error().code, c.code) << c.name;
        }
        if (c.kind == K::Success) {
            EXPECT_TRUE(r.value().isNull()) << c.name;
        }
    }
    EXPECT_TRUE(StubCore::I().calls("get_conversation_list_split").empty())
        << "a failed conversion never reaches the core";
    EXPECT_TRUE(StubCore::I().calls("set_app_badge").empty());
    // After a mix of refused, failed and successful calls nothing may be left waiting in the
    // native layer.
    EXPECT_EQ(native_->pendingCount(), 0u);
}

TEST_F(ImChannel, SendProgressComesBeforeTheReply) {
    listenForEvents();
    const std::string sent = R"({"clientMsgID":"c-77","status":2})";
    // The script gives two progress steps and then the result, so events_[0] belongs to 10 and
    // events_[1] to 60.
    StubCore::I().script("send_message", {{"progress", {10, 60}}, {"data", sent}});
    const Value message = Value::map({{"clientMsgID", "c-77"}, {"contentType", 101}});
    const auto r = invoke("messageManager", "sendMessage",
                          Value::map({{"message", message}, {"userID", "peer"}}));
    ASSERT_TRUE(r.isSuccess()) << r.error().code;
    EXPECT_EQ(r.value(), Value(sent));
    // There is deliberately no waitForEvents before this check: invoke has only just returned with
    // the reply, so both steps must already be recorded. A wait would hide progress that came too
    // late.
    ASSERT_EQ(events_.size(), 2u) << "progress arrives before the final reply";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events_[i].listener, "msgSendProgressListener");
        EXPECT_EQ(events_[i].arguments["type"], Value("onProgress"));
        EXPECT_EQ(events_[i].arguments["data"]["clientMsgID"], Value("c-77"));
        EXPECT_EQ(events_[i].arguments.find("errCode"), nullptr);
    }
    EXPECT_EQ(events_[1].arguments["data"]["progress"].toInt64(), 60);
}

TEST_F(ImChannel, FailedSendGivesNoProgress) {
    listenForEvents();
    StubCore::I().script("send_message", {{"errCode", 1302}, {"errMsg", "refused"}});
    const auto r = invoke("messageManager", "sendMessage",
                          Value::map({{"message", Value::map({{"clientMsgID", "c"}})}}));
    EXPECT_EQ(r.error().code, "1302");
    EXPECT_EQ(r.error().message.value_or(""), "refused");
    // A progress event still in the queue would arrive here, so the empty list below means none
    // was sent.
    processEvents();
    EXPECT_TRUE(events_.empty());
}

TEST_F(ImChannel, UploadRepliesWithTheCoreDataAndIgnoresItsProgress) {
    listenForEvents();
    StubCore::I().script("upload_file", {{"data", "{\"url\":\"https://x/y\"}"}});
    const auto r =
        invoke("imManager", "uploadFile",
               Value::map({{"id", "u1"}, {"filePath", "/tmp/a.png"}, {"operationID", "9"}}));
    EXPECT_EQ(r.value(), Value("{\"url\":\"https://x/y\"}"));
    const auto calls = StubCore::I().calls("upload_file");
    ASSERT_EQ(calls.size(), 1u);
    // The whole object is compared, which shows that ManagerName was removed while operationID
    // stayed in the request.
    EXPECT_EQ(Json::parse(calls[0]["args"]["request"].get<std::string>()),
              Json::parse(R"({"id":"u1","filePath":"/tmp/a.png","operationID":"9"})"));
    // The upload has already been answered. This progress event is run through to the end, and the
    // client must still see nothing of it.
    StubCore::I().emitEvent("upload", 1, "{\"progress\":50}");
    ASSERT_TRUE(StubCore::I().waitIdle());
    processEvents();
    EXPECT_TRUE(events_.empty());
}

TEST_F(ImChannel, OtherChannelsPassThroughUntouched) {
    const QString other = "fenk/desktop";
    QByteArray seen;
    platformSide_.setHandler(other, [&](const QByteArray& m, BinaryReply reply) {
        seen = m;
        // The length is given because the reply starts with a zero byte. Without it QByteArray
        // would stop there and be empty instead of holding 3 bytes.
        reply(QByteArray("\x00\x07\xff", 3));
    });
    const QByteArray garbage("\x0d\x02\x07\x01zz\xfe", 7);
    EXPECT_EQ(await(appSide_.send(other, garbage)), QByteArray("\x00\x07\xff", 3));
    EXPECT_EQ(seen, garbage);
    // Before a bridge is attached, the IM channel is passed on like any other.
    messenger_->attach(nullptr);
    // Nothing on the platform side handles the IM channel itself, so passing the call on ends in a
    // not-implemented reply and the core records no init.
    const auto r = invoke("imManager", "initSDK", config());
    EXPECT_TRUE(r.isNotImplemented());
    EXPECT_TRUE(StubCore::I().calls("init_sdk").empty());
    // An empty handler replaces the one that holds a reference to seen, because platformSide_
    // outlives this function's locals.
    platformSide_.setHandler(other, {});
}

}  // namespace
}  // namespace fenk::test
