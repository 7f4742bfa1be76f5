// Jumping to a message: loading until it is there, limits and cancelling.
#include "chat_fixture.h"

#include "ui/chat/chat_jump.h"
#include "ui/chat/find_message.h"

namespace fenk::test {
namespace {

using JumpTest = ChatTest;

// Lets a test keep working while the jump runs, then poll done and read value. The value of a jump
// is itself optional: true when found, false when given up, empty when replaced or cancelled.
template <typename T>
std::shared_ptr<im_async::Outcome<T>> begin(QCoro::Task<T> task) {
    return im_async::share<T>(std::move(task));
}

TEST_F(JumpTest, LoadedMessageIsCentredAndHighlightedForAMoment) {
    start();
    seedHistory(40);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // Counted after the first load, so an unchanged number later proves that the jump fetched
    // nothing: m5 is already among the 40 loaded messages.
    const int pages = callCount("get_advanced_history_message_list");
    auto jump = begin(page->jumpTo("m5"));
    ASSERT_TRUE(waitUntil([&] { return jump->done; }));
    EXPECT_EQ(*jump->value, std::optional<bool>(true));
    EXPECT_FALSE(page->listState().locating);
    EXPECT_EQ(callCount("get_advanced_history_message_list"), pages);
    EXPECT_TRUE(page->listState().highlightOn);
    // Only the highlight flag goes out with time; the id of the row stays, as the next two checks
    // show.
    advance(1600);
    EXPECT_FALSE(page->listState().highlightOn);
    EXPECT_EQ(page->listState().highlightID, "m5");
}

TEST_F(JumpTest, WithoutSeqGivesUpAfter30Pages) {
    start();
    // Far more than the jump may load: 40 at opening plus 30 pages of 40 make 1240. The page limit
    // ends the search here, not the end of the history.
    seedHistory(2000);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    const int pages = callCount("get_advanced_history_message_list");
    auto jump = begin(page->jumpTo("gone-id"));
    // Thirty loads need more than the default wait.
    ASSERT_TRUE(waitUntil([&] { return jump->done; }, 60'000));
    EXPECT_EQ(*jump->value, std::optional<bool>(false));
    EXPECT_EQ(callCount("get_advanced_history_message_list"), pages + 30);
    EXPECT_EQ(page->messages().size(), 40u + 30 * 40);
    EXPECT_FALSE(page->listState().locating);
}

TEST_F(JumpTest, WithSeqStopsOnceTheHistoryPassesIt) {
    start();
    seedHistory(500);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // Opening loads the newest 40 of 500, seq 461 to 500, so the history has not reached 300 yet.
    EXPECT_FALSE(find_message::passed(page->messages(), 300));
    // A message with seq 300 that was deleted: the pages of 100 pass it.
    const int pages = callCount("get_advanced_history_message_list");
    // One page of 100 brings the oldest seq to 361, the second to 261, which is below 300. The
    // message can then no longer turn up, and the jump ends after two loads instead of going on to
    // its limit.
    auto jump = begin(page->jumpTo("deleted", 300));
    ASSERT_TRUE(waitUntil([&] { return jump->done; }, 60'000));
    EXPECT_EQ(*jump->value, std::optional<bool>(false));
    EXPECT_EQ(callCount("get_advanced_history_message_list"), pages + 2);
    EXPECT_TRUE(find_message::passed(page->messages(), 300));
    // One that exists is found with its seq.
    auto found = begin(page->jumpTo("m120", 120));
    ASSERT_TRUE(waitUntil([&] { return found->done; }, 60'000));
    EXPECT_EQ(*found->value, std::optional<bool>(true));
}

TEST_F(JumpTest, ANewerJumpOrCancelStopsTheRunningOneQuietly) {
    start();
    seedHistory(400);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // Holds the history call open, which keeps the first jump in the middle of a load while the
    // second one starts.
    stub().script("get_advanced_history_message_list", {{"hold", true}});
    auto first = begin(page->jumpTo("m1"));
    settle();
    EXPECT_TRUE(page->listState().locating);
    // m390 is in the newest 40 of 400 and needs no load, yet the first jump must still notice,
    // once its page arrives, that it has been replaced.
    auto second = begin(page->jumpTo("m390"));
    stub().release("get_advanced_history_message_list");
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_FALSE(first->value->has_value()) << "superseded";
    EXPECT_EQ(*second->value, std::optional<bool>(true));
    EXPECT_EQ(page->listState().highlightID, "m390");

    stub().script("get_advanced_history_message_list", {{"hold", true}});
    auto third = begin(page->jumpTo("m2"));
    settle();
    ASSERT_TRUE(page->listState().locating);
    // Cancelling takes effect at once, before the held call is released. The late page must then
    // neither finish the jump nor move the highlight.
    ASSERT_TRUE(click(page, "locatingCancel"));
    EXPECT_FALSE(page->listState().locating);
    stub().release("get_advanced_history_message_list");
    ASSERT_TRUE(waitUntil([&] { return third->done; }));
    EXPECT_FALSE(third->value->has_value());
    EXPECT_EQ(page->listState().highlightID, "m390") << "no highlight from a cancelled jump";
}

TEST_F(JumpTest, PendingJumpIsTakenByItsChatOnly) {
    start();
    seedHistory(60);
    // Shared state outside the page, hence the reset at the end of the test: a request left behind
    // could be picked up by a chat opened later.
    auto& pending = chat_jump::pendingChatJump();
    pending.set(chat_jump::ChatJumpRequest{"sg_other", "m3", 3});
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    EXPECT_TRUE(pending().has_value()) << "another conversation's request stays";
    // Set while the chat is already open, so the page has to react to the change and not just look
    // once when opening. m3 is older than the 40 loaded messages and must be fetched first.
    pending.set(chat_jump::ChatJumpRequest{"si_alice_bob", "m3", 3});
    ASSERT_TRUE(waitUntil([&] { return page->listState().highlightID == "m3"; }));
    EXPECT_FALSE(pending().has_value());
    pending.set(std::nullopt);
}

TEST(FindMessage, LoadUntilStopsAtTheLimitOrWhenAsked) {
    int loaded = 0;
    // Kept in a named variable on purpose: a coroutine lambda reads its captures from the lambda
    // object, which must live until the task is done.
    auto more = [&]() -> QCoro::Task<bool> {
        ++loaded;
        co_return true;
    };
    // The arguments are the found check, the loader, the page limit and the stop check. With
    // neither check ever true, the limit of 3 ends it.
    EXPECT_FALSE(await(find_message::loadUntil([] { return false; }, more, 3, [] { return false; })));
    EXPECT_EQ(loaded, 3);
    loaded = 0;
    EXPECT_TRUE(await(find_message::loadUntil([&] { return loaded == 2; }, more, 30, [] { return false; })));
    EXPECT_EQ(loaded, 2);
    loaded = 0;
    // The stop check is asked between loads, so one load happens and the result is false although
    // the limit is 30.
    EXPECT_FALSE(await(find_message::loadUntil([] { return false; }, more, 30, [&] { return loaded == 1; })));
    EXPECT_EQ(loaded, 1);
    // Without a seq nothing tells when the history has passed the message, so the limit is low;
    // with one, the search can go much further.
    EXPECT_EQ(find_message::jumpPageLimit(0), 30);
    EXPECT_EQ(find_message::jumpPageLimit(7), 20000);
}

}  // namespace
}  // namespace fenk::test
