// Native core access: pending calls, send progress, synchronous results,
// listener slots, operation ids and malformed port messages.
#include <QRegularExpression>

#include <climits>
#include <thread>

#include "engine/fake_clock.h"
#include "engine/receive_port.h"
#include "native_fixture.h"

namespace fenk::test {
namespace {

// Covers answers that arrive while the invoke is still running: the operation id has to be
// registered before the C function is entered, or the answer would match no call and the task
// would never finish.
TEST_F(NativeTest, ResultReportedBeforeTheCCallReturnsIsMatched) {
    stub.script("im_logout", {{"data", "early"}, {"beforeReturn", true}});
    auto task = native->call(
        [this](BaseCallback cb, const char* op, Arena&) { native->bindings().im_logout(cb, op); });
    EXPECT_EQ(settle(std::move(task)).value, QString("early"));

    // Played by hand: the answer is posted inside the C call itself.
    auto early =
        native->call([](BaseCallback cb, const char* op, Arena&) { cb(op, 0, "", "inside"); });
    EXPECT_EQ(settle(std::move(early)).value, QString("inside"));
    EXPECT_EQ(native->pendingCount(), 0u);
}

// Each case answers a captured call from a foreign thread and checks that exactly one of value and
// core error is set.
TEST_F(NativeTest, AsyncResultsBecomeValuesOrCoreErrorsWithTheirSign) {
    struct Case {
        const char* name;
        int code;
        const char* msg;
        const char* data;
        std::optional<QString> value;
        std::optional<int64_t> error;
    };
    // Code 0 gives a value, and null data reads as empty text. Any other code gives an error and
    // drops the data, so 10003 with "ignored" has no value. INT_MIN shows that the sign survives
    // the widening to int64_t.
    const std::vector<Case> cases = {
        {"data", 0, "", "{\"a\":1}", QString("{\"a\":1}"), {}},
        {"empty data", 0, "", "", QString(""), {}},
        {"null data", 0, nullptr, nullptr, QString(""), {}},
        {"positive code", 10003, "not logged in", "ignored", {}, 10003},
        {"negative code", -5, "neg", "", {}, -5},
        {"INT_MIN", INT_MIN, "min", "", {}, int64_t(INT_MIN)},
    };
    for (const auto& c : cases) {
        Captured cap;
        // The call starts at once, without being awaited, so cap already holds the callback and
        // the operation id when the next line uses them.
        auto task = capturedCall(cap);
        // Joined before the task is awaited, so the answer is already posted and cap is never used
        // by two threads at a time.
        std::thread([&] { cap.base(cap.op.c_str(), c.code, c.msg, c.data); }).join();
        const Result r = settle(std::move(task));
        EXPECT_EQ(r.value, c.value) << c.name;
        EXPECT_EQ(r.coreError, c.error) << c.name;
    }
}

TEST_F(NativeTest, CoreErrorKeepsMessageAndTextForm) {
    Captured cap;
    auto task = capturedCall(cap);
    // Called on the test's own thread, unlike the cases above; the answer still reaches the task
    // only as it is awaited.
    cap.base(cap.op.c_str(), -1001, "boom", "");
    try {
        await(std::move(task));
        FAIL() << "expected OpenIMError";
    } catch (const OpenIMError& e) {
        EXPECT_EQ(e.errCode(), -1001);
        EXPECT_EQ(e.errMsg(), "boom");
        EXPECT_EQ(e.toString(), "OpenIMError(-1001, boom)");
    }
}

// Plays sequences of send reports and checks which of them count as progress and which one ends
// the call.
TEST_F(NativeTest, SendProgressIsNeverAResultAndTheFirstFinalMessageEndsTheCall) {
    struct Step {
        int code;
        const char* data;
        int progress;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int64_t> progress;
        std::optional<QString> value;
        std::optional<int64_t> error;
    };
    // A report with code 0 and empty data is progress, whatever its number: 100 alone does not
    // finish a send. Data or a non-zero code is final, and the progress number that comes with it
    // is not passed on, so 10, 50, 100 with a message on the last step gives only 10 and 50.
    const std::vector<Case> cases = {
        {"progress then message",
         {{0, "", 10}, {0, "", 50}, {0, "{\"m\":1}", 100}},
         {10, 50},
         QString("{\"m\":1}"),
         {}},
        {"progress 100 with empty data is still progress",
         {{0, "", 100}, {0, "sent", 0}},
         {100},
         QString("sent"),
         {}},
        {"failure at once gives no progress", {{7, "", 100}}, {}, {}, 7},
        {"failure ends it, later reports ignored",
         {{0, "", 30}, {-9, "", 100}, {0, "", 60}, {0, "late", 100}},
         {30},
         {},
         -9},
    };
    for (const auto& c : cases) {
        Captured cap;
        std::vector<int64_t> seen;
        auto task = capturedSend(cap, [&](int64_t p) { seen.push_back(p); });
        // All steps are posted before the task is awaited, so reports that follow the final one
        // are already queued when the call ends.
        std::thread([&] {
            for (const auto& s : c.steps) cap.send(cap.op.c_str(), s.code, "", s.data, s.progress);
        }).join();
        const Result r = settle(std::move(task));
        // Gives reports queued after the final one the chance to arrive, so a wrongly forwarded 60
        // would be in seen before the comparison.
        processEvents();
        EXPECT_EQ(seen, c.progress) << c.name;
        EXPECT_EQ(r.value, c.value) << c.name;
        EXPECT_EQ(r.coreError, c.error) << c.name;
    }
    EXPECT_EQ(native->pendingCount(), 0u);
}

TEST_F(NativeTest, ScriptedSendReportsProgressThroughTheStandIn) {
    stub.script("send_message", {{"data", "{\"sent\":true}"}, {"progress", {20, 80}}});
    std::vector<int64_t> seen;
    auto task = native->callSend(
        [this](SendCallback cb, const char* op, Arena& a) {
            native->bindings().send_message(cb, op, a.str(std::string("{}")), "u2", "", "", 0);
        },
        [&](int64_t p) { seen.push_back(p); });
    EXPECT_EQ(settle(std::move(task)).value, QString("{\"sent\":true}"));
    EXPECT_EQ(seen, (std::vector<int64_t>{20, 80}));
}

TEST_F(NativeTest, UnknownAndRepeatedOperationIdsChangeNothing) {
    // The first answer completes the call; the other two carry an id that is no longer pending and
    // must be dropped without touching anything else.
    stub.script("im_logout", {{"data", "first"}, {"answers", 3}});
    auto task = native->call(
        [this](BaseCallback cb, const char* op, Arena&) { native->bindings().im_logout(cb, op); });
    EXPECT_EQ(settle(std::move(task)).value, QString("first"));

    Captured waiting;
    auto other = capturedCall(waiting);
    // Neither an unknown id nor an empty one may settle the waiting call, even when the report
    // carries an error code.
    waiting.base("made-up-id", 0, "", "x");
    waiting.base("", 5, "", "");
    processEvents();
    EXPECT_EQ(native->pendingCount(), 1u) << "only the real call waits";
    waiting.base(waiting.op.c_str(), 0, "", "mine");
    // Posted before the task is awaited, so both reports are queued under the same id. The earlier
    // one wins and the error is ignored.
    waiting.base(waiting.op.c_str(), 3, "again", "");
    EXPECT_EQ(settle(std::move(other)).value, QString("mine"));
    processEvents();
    EXPECT_EQ(native->pendingCount(), 0u);
}

// When a message has a bad shape but its first element is still a pending id, that call fails
// rather than waiting for ever.
TEST_F(NativeTest, MalformedPortMessageWithReadableIdFailsThatCall) {
    struct Case {
        const char* name;
        bool sendPort;
        std::function<Value(const std::string& op)> message;
    };
    // A well-formed base message is a list of id, integer code, message text and data text; a send
    // message adds an integer progress as fifth element. Each case breaks one of these rules and
    // leaves the id intact.
    const std::vector<Case> cases = {
        {"base, code as text", false,
         [](const std::string& op) {
             return Value::list({op, "0", "", ""});
         }},
        {"base, too short", false,
         [](const std::string& op) {
             return Value::list({op, int64_t(0)});
         }},
        {"base, data not text", false,
         [](const std::string& op) {
             return Value::list({op, int64_t(0), "", int64_t(4)});
         }},
        {"send, progress missing", true,
         [](const std::string& op) {
             return Value::list({op, int64_t(0), "", ""});
         }},
        {"send, progress as text", true,
         [](const std::string& op) {
             return Value::list({op, int64_t(0), "", "", "5"});
         }},
    };
    for (const auto& c : cases) {
        Captured cap;
        bool progressed = false;
        auto task =
            c.sendPort ? capturedSend(cap, [&](int64_t) { progressed = true; }) : capturedCall(cap);
        // Posted straight to the port, because the typed C callbacks cannot express these shapes.
        ASSERT_TRUE(postToPort(c.sendPort ? native->sendPortId() : native->basePortId(),
                               c.message(cap.op)));
        const Result r = settle(std::move(task));
        EXPECT_FALSE(r.value) << c.name;
        // The failure is not a core error with a code, so settle reports it by its text.
        EXPECT_NE(r.otherError.find("malformed"), std::string::npos)
            << c.name << ": " << r.otherError;
        EXPECT_FALSE(progressed) << c.name;
    }
    EXPECT_EQ(native->pendingCount(), 0u);
}

TEST_F(NativeTest, UnreadableMessagesAreDroppedAndCallsStillWait) {
    Captured cap;
    auto task = capturedCall(cap);
    // No operation id can be read from any of these: a list whose first element is a number, a
    // bare text, a default Value and an empty list. With no call to blame, the message is dropped
    // and the pending call is left alone.
    for (const Value& m :
         {Value::list({int64_t(1), int64_t(0), "", ""}), Value("text"), Value(), Value::list({})})
        ASSERT_TRUE(postToPort(native->basePortId(), m));
    processEvents();
    EXPECT_EQ(native->pendingCount(), 1u);
    // The port still works after the bad messages, and the call completes normally.
    cap.base(cap.op.c_str(), 0, "", "ok");
    EXPECT_EQ(settle(std::move(task)).value, QString("ok"));
}

// An id is the letter d, the clock's milliseconds, a dash and the counter. The counter keeps two
// ids made in the same millisecond apart and does not restart when the time moves on.
TEST_F(NativeTest, OperationIdsCarryTimeAndARisingCounter) {
    ScopedFakeClock clock(1'700'000'000'123);
    const std::string a = native->nextOp(), b = native->nextOp();
    // Moves the time part from 1700000000123 to 1700000000128, while the counter goes on from 2 to
    // 3.
    clock.clock.advance(5);
    const std::string c = native->nextOp();
    EXPECT_EQ(a, "d1700000000123-1");
    EXPECT_EQ(b, "d1700000000123-2") << "same millisecond, next counter";
    EXPECT_EQ(c, "d1700000000128-3");
    Captured cap;
    auto task = capturedCall(cap);
    EXPECT_EQ(cap.op, "d1700000000128-4") << "calls take ids from the same counter";
    cap.base(cap.op.c_str(), 0, "", "");
    // Awaited only to finish the call; its value does not matter here.
    settle(std::move(task));
}

TEST_F(NativeTest, EveryNonNullSynchronousBufferIsReleasedOnce) {
    // Static so that the release lambda can reach it without a capture, which lets the lambda
    // convert to a plain function pointer. It is shared by all cases and therefore cleared at the
    // start of each.
    static std::vector<void*> released;
    auto release = [](void* p) {
        released.push_back(p);
        std::free(p);
    };
    struct Case {
        const char* name;
        const char* bytes;  // null: the core returned a null pointer
        std::optional<QString> text;
        int releases;
    };
    // A null pointer gives a null text and nothing to release. The bytes ff fe can never occur in
    // UTF-8, and e2 82 begins a three-byte sequence that breaks off; both are refused, yet their
    // buffers still have to be released once.
    const std::vector<Case> cases = {
        {"null", nullptr, QString(), 0},
        {"empty", "", QString(), 1},
        {"text", "h\xc3\xa9llo", QString::fromUtf8("h\xc3\xa9llo"), 1},
        {"invalid UTF-8", "\xff\xfe", std::nullopt, 1},
        {"truncated sequence", "ok\xe2\x82", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        released.clear();
        // strdup allocates with malloc, which matches the free in the release function.
        char* buffer = c.bytes ? strdup(c.bytes) : nullptr;
        std::optional<QString> text;
        try {
            // When the bytes are refused this throws and text keeps no value, which is how the
            // cases tell refusal from an empty result.
            text = OpenIMNative::take(buffer, release);
        } catch (const NativeAccessError&) {
        }
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(released.size(), size_t(c.releases)) << c.name;
        if (c.releases) {
            EXPECT_EQ(released.front(), buffer) << c.name;
        }
    }
}

TEST_F(NativeTest, SynchronousCallsThroughTheStandIn) {
    struct Case {
        const char* name;
        nlohmann::ordered_json script;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"null pointer", {{"null", true}}, QString()},
        {"empty text", {{"data", ""}}, QString()},
        {"text", {{"data", "{\"clientMsgID\":\"c1\"}"}}, QString("{\"clientMsgID\":\"c1\"}")},
    };
    for (const auto& c : cases) {
        stub.script("create_text_message", c.script);
        const QString got = native->sync([this](const char* op, Arena& a) {
            return native->bindings().create_text_message(op, a.str(QString("hi")));
        });
        // QString equality treats null and empty as the same, so the first two cases check that
        // both read as no text, not that they differ.
        EXPECT_EQ(got, c.expected) << c.name;
    }
    const auto calls = stub.calls("create_text_message");
    ASSERT_EQ(calls.size(), cases.size());
    // Read after every arena is gone, so the recorded text cannot be a pointer into one of them.
    EXPECT_EQ(calls[0]["args"]["text"], "hi")
        << "the core copied the text before the arena went away";
}

TEST_F(NativeTest, EightListenerSlotsAndTheNinthIsRefused) {
    std::vector<std::pair<int64_t, QString>> heard;
    std::vector<ListenerCallback> callbacks;
    // The loops below spell out 8 and have to change together with kMaxListeners.
    for (int i = 0; i < OpenIMNative::kMaxListeners; ++i)
        callbacks.push_back(native->listener([&heard, i](int64_t event, const QString& data) {
            // The slot number goes into the text, so a callback wired to the wrong slot would
            // show: slot 2 is heard as "2:x" and slot 3, called with null data, as "3:".
            heard.push_back({event, QString("%1:%2").arg(i).arg(data)});
        }));
    try {
        native->listener([](int64_t, const QString&) {});
        FAIL() << "a ninth listener was accepted";
    } catch (const NativeAccessError& e) {
        EXPECT_STREQ(e.what(), "too many listeners");
    }
    std::thread([&] {
        // One thread calls the slots in turn, and the checks by index rely on the events arriving
        // in that order. Odd slots pass null, which must read as empty text.
        for (int i = 0; i < 8; ++i) callbacks[i](30 + i, i % 2 ? nullptr : "x");
    }).join();
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 8; }));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(heard[i].first, 30 + i);
        EXPECT_EQ(heard[i].second, QString("%1:%2").arg(i).arg(i % 2 ? "" : "x"));
    }
}

// Uses a bindings table with its own resolver, so lookups can be counted without the real library.
TEST_F(NativeTest, MissingCoreFunctionFailsUntilItIsThere) {
    int lookups = 0;
    bool present = false;
    OpenIMBindings bindings([&](const char* name) -> QFunctionPointer {
        ++lookups;
        EXPECT_STREQ(name, "get_login_status");
        // The unary plus turns the lambda into a plain function pointer, which reinterpret_cast
        // needs.
        return present
                   ? reinterpret_cast<QFunctionPointer>(+[](const char*) -> long long { return 3; })
                   : nullptr;
    });
    EXPECT_EQ(lookups, 0) << "making the table looks nothing up";
    EXPECT_THROW(bindings.get_login_status("sync-1"), NativeAccessError);
    EXPECT_THROW(bindings.get_login_status("sync-2"), NativeAccessError);
    present = true;
    EXPECT_EQ(bindings.get_login_status("sync-3"), 3);
    EXPECT_EQ(bindings.get_login_status("sync-4"), 3);
    // Two misses and the first hit make three lookups; the fourth call uses the pointer that was
    // kept.
    EXPECT_EQ(lookups, 3) << "looked up again after each miss, then kept";
}

TEST_F(NativeTest, ClosingFailsTheCallsStillWaiting) {
    Captured cap;
    auto task = capturedCall(cap);
    // Closes the access while the call is pending. The task belongs to the test and outlives it,
    // so the failure can still be read from the task afterwards.
    native.reset();
    const Result r = settle(std::move(task));
    EXPECT_EQ(r.otherError, "IM core access closed");
    // Access can be opened again after a close; open throws if it cannot load its libraries.
    native = OpenIMNative::open(OpenIMNative::defaultBridgePath(), OpenIMNative::defaultCorePath());
}

TEST(NativeOpen, LibraryThatCannotBeLoadedIsReportedCoreFirst) {
    const QString missing = "/nonexistent/folder/libmissing.so";
    struct Case {
        const char* name;
        QString bridge, core;
        const char* mentions;
    };
    // With both libraries missing the message names the core, which shows that the core is loaded
    // before the bridge.
    const std::vector<Case> cases = {
        {"core missing", OpenIMNative::defaultBridgePath(), missing, "IM core library"},
        {"bridge missing", missing, OpenIMNative::defaultCorePath(), "callback bridge library"},
        {"both missing", missing, missing, "IM core library"},
    };
    for (const auto& c : cases) {
        try {
            OpenIMNative::open(c.bridge, c.core);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const NativeAccessError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

// A held answer waits for release, while a silent script gives none at all; both leave the call
// pending.
TEST_F(NativeTest, HeldAndSilentScriptsKeepCallsWaiting) {
    stub.script("im_logout", {{"data", "held"}, {"hold", true}});
    stub.script("get_total_unread_msg_count", {{"silent", true}});
    auto held = native->call(
        [this](BaseCallback cb, const char* op, Arena&) { native->bindings().im_logout(cb, op); });
    auto silent = native->call([this](BaseCallback cb, const char* op, Arena&) {
        native->bindings().get_total_unread_msg_count(cb, op);
    });
    processEvents();
    EXPECT_EQ(native->pendingCount(), 2u) << "nothing answered yet";
    EXPECT_TRUE(stub.waitIdle(5000)) << "an answer parked on its hold counts as idle";
    EXPECT_EQ(native->pendingCount(), 2u) << "still held";
    stub.release("im_logout");
    EXPECT_EQ(settle(std::move(held)).value, QString("held"));
    // Lets the core finish first, so the count of one below means the silent call is really
    // unanswered and not just late.
    ASSERT_TRUE(stub.waitIdle());
    processEvents();
    EXPECT_EQ(native->pendingCount(), 1u) << "the silent call never hears back";
    // The core did receive the silent call; only its answer is missing.
    EXPECT_EQ(stub.calls("get_total_unread_msg_count").size(), 1u);
}

}  // namespace
}  // namespace fenk::test
