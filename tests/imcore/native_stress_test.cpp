// Several core threads post thousands of results and events while the UI
// thread keeps issuing calls: every call completes exactly once and every
// event arrives once.
#include <QTemporaryDir>

#include <vector>

#include "native_fixture.h"

namespace fenk::test {
namespace {

// Counts how often a call finishes, whether by value or by error. The call is taken by value so
// that the coroutine owns it while suspended; completions is a reference and must outlive the
// task.
QCoro::Task<> track(QCoro::Task<std::string> call, int& completions) {
    try {
        co_await std::move(call);
    } catch (const std::exception&) {
    }
    ++completions;
}

TEST_F(NativeTest, CallsAndEventsUnderLoadCompleteExactlyOnce) {
    QTemporaryDir dir;
    int conversationEvents = 0, connEvents = 0;
    auto conv = native->listener([&](int64_t event, const QString& data) {
        // Matches the burst's own code and payload, so any other conversation event leaves the
        // count alone.
        if (event == 31 && data == "7") ++conversationEvents;
    });
    auto conn = native->listener([&](int64_t event, const QString&) {
        if (event == 1) ++connEvents;
    });
    Arena arena;
    const std::string config = nlohmann::json{{"dataDir", dir.path().toStdString()}}.dump();
    ASSERT_EQ(native->bindings().init_sdk(conn, "init", arena.str(config)), 1);
    native->bindings().set_conversation_listener(conv);

    constexpr int kEventThreads = 3, kEventsEach = 2000, kCalls = 3000;
    // Three threads with 2000 events each make 6000 conversation events, next to 2000 connection
    // events from one more thread.
    ASSERT_TRUE(stub.burst("conversation", 31, "7", kEventsEach, kEventThreads));
    ASSERT_TRUE(stub.burst("conn", 1, "", kEventsEach, 1));
    // Some answers come twice, some before the C call returns.
    for (int i = 0; i < 200; ++i) stub.script("im_logout", {{"data", "x"}, {"answers", 2}});
    // Here the answer arrives while the invoke is still running, so the call must already be
    // pending by then.
    for (int i = 0; i < 100; ++i)
        stub.script("get_total_unread_msg_count", {{"beforeReturn", true}});

    // Sized once and never grown, because each tracked task holds a reference to its element.
    std::vector<int> completions(kCalls, 0);
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        QCoro::Task<std::string> call;
        // Splits the 3000 calls evenly: 1000 logouts, 1000 unread totals and 1000 sends.
        switch (i % 3) {
            case 0:
                call = native->call([this](BaseCallback cb, const char* op, Arena&) {
                    native->bindings().im_logout(cb, op);
                });
                break;
            case 1:
                call = native->call([this](BaseCallback cb, const char* op, Arena&) {
                    native->bindings().get_total_unread_msg_count(cb, op);
                });
                break;
            default:
                call = native->callSend(
                    [this](SendCallback cb, const char* op, Arena& a) {
                        native->bindings().send_message(cb, op, a.str(std::string("{}")), "u2", "",
                                                        "", 0);
                    },
                    [](int64_t) {});
        }
        tasks.push_back(track(std::move(call), completions[i]));
        // Runs at i = 0, 50, 100 and so on up to 2950, so results are matched while later calls
        // are still being issued.
        if (i % 50 == 0) processEvents();  // the UI thread handles port messages in between
    }
    // Only asks that each call finished at least once; the exact count is checked at the end.
    auto done = [&] {
        for (int c : completions)
            if (c == 0) return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(done, 60'000));
    ASSERT_TRUE(stub.waitIdle(60'000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return conversationEvents == kEventThreads * kEventsEach && connEvents == kEventsEach;
        },
        60'000))
        << conversationEvents << " conversation and " << connEvents << " connection events";
    // Second answers may still be queued after every call is done. They are delivered here, before
    // the counts are compared, so that a double completion would show up as 2.
    processEvents();
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(completions[i], 1) << "call " << i;
    EXPECT_EQ(native->pendingCount(), 0u);
    EXPECT_EQ(conversationEvents, kEventThreads * kEventsEach);
}

}  // namespace
}  // namespace fenk::test
