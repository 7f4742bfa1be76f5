// The queue: messages held back while offline go out in order when the
// connection returns, and their results arrive on the streams.
#include "outbox_fixture.h"

namespace fenk::test {
namespace {

TEST_F(OutboxTest, QueuedMessagesGoInOrderWithResultsOnSent) {
    Outbox& box = start();
    failSends(10000, "no connection");
    const ImMessage first = text("one");
    EXPECT_EQ(await(box.submit(first, QString("bob"))), std::nullopt);
    EXPECT_EQ(box.queued(), 1);
    EXPECT_FALSE(box.flushing()) << "an offline code queues without a run";

    // Online, yet behind a waiting message: appended, and the run sends both.
    const ImMessage second = text("two");
    const ImMessage third = text("three");
    EXPECT_EQ(await(box.submit(second, QString("bob"))), std::nullopt)
        << "the result comes on sent, not as the answer";
    EXPECT_EQ(await(box.submit(third, QString("bob"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return events.sent.size() == 3; }));
    EXPECT_EQ(events.order, (std::vector<std::string>{"sent:" + first.clientMsgID(),
                                                      "sent:" + second.clientMsgID(),
                                                      "sent:" + third.clientMsgID()}));
    EXPECT_EQ(sentIDs(), (std::vector<std::string>{first.clientMsgID(), first.clientMsgID(),
                                                   second.clientMsgID(), third.clientMsgID()}));
    for (const auto& m : events.sent) EXPECT_EQ(m.status(), imsdk::kMsgSent);
    EXPECT_EQ(box.queued(), 0);
    EXPECT_FALSE(box.flushing());
}

TEST_F(OutboxTest, OfflineQueueWaitsForTheConnectionAndAFailureOfflineChangesNothing) {
    Outbox& box = start();
    failSends(10000);
    const ImMessage a = text("a");
    await(box.submit(a, QString("bob")));
    goOffline();
    const ImMessage b = text("b");
    EXPECT_EQ(await(box.submit(b, QString("bob"))), std::nullopt);
    EXPECT_EQ(box.queued(), 2);
    EXPECT_EQ(sentIDs().size(), 1u) << "nothing goes while offline";

    // A run started offline whose send fails keeps the queue and emits nothing.
    failSends(10002, "busy");
    await(box.flush());
    EXPECT_EQ(box.queued(), 2);
    EXPECT_TRUE(events.sent.empty());
    EXPECT_TRUE(events.failed.empty());

    goOnline();
    ASSERT_TRUE(waitUntil([&] { return events.sent.size() == 2; }));
    EXPECT_EQ(events.sent[0].clientMsgID(), a.clientMsgID());
    EXPECT_EQ(events.sent[1].clientMsgID(), b.clientMsgID());
}

TEST_F(OutboxTest, QueueRunGivesUpRefusedAndFailedMessagesAndGoesOn) {
    Outbox& box = start();
    failSends(10000);
    const ImMessage refused = text("refused");
    await(box.submit(refused, QString("bob")));
    const ImMessage broken = text("broken");
    const ImMessage fine = text("fine");
    goOffline();
    await(box.submit(broken, QString("bob")));
    await(box.submit(fine, QString("bob")));
    failSends(1302, "  you are muted  ");
    failSends(10002, "busy");
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return events.order.size() == 3; }));
    EXPECT_EQ(events.order,
              (std::vector<std::string>{"failed:" + refused.clientMsgID(),
                                        "failed:" + broken.clientMsgID(),
                                        "sent:" + fine.clientMsgID()}));
    EXPECT_EQ(events.failed[0].second, QString("you are muted"));
    EXPECT_EQ(events.failed[1].second, std::nullopt) << "other failures carry no reason";
    EXPECT_EQ(box.queued(), 0);
}

// Every screen hears of each message once, whichever path it takes: a
// direct send and a refused one with their outcomes, a queued one through
// sent, and a second submit of a message on its way not at all.
TEST_F(OutboxTest, EveryScreenHearsEachSubmittedMessageAndADirectOutcome) {
    Outbox& box = start();
    const ImMessage fine = text("fine");
    ASSERT_TRUE(await(box.submit(fine, QString("bob"))).has_value());
    failSends(1302, "you are muted");
    const ImMessage refused = text("refused");
    EXPECT_THROW(await(box.submit(refused, std::nullopt, QString("g1"))), std::exception);
    failSends(10000);
    const ImMessage queued = text("queued");
    EXPECT_EQ(await(box.submit(queued, QString("bob"))), std::nullopt);
    goOffline();
    EXPECT_EQ(await(box.submit(queued, QString("bob"))), std::nullopt) << "already waiting";
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return events.sent.size() == 1; }));
    EXPECT_EQ(events.everywhere, (std::vector<std::string>{
                                     "submitted:" + fine.clientMsgID() + "@bob", "sentNow:" + fine.clientMsgID(),
                                     "submitted:" + refused.clientMsgID() + "@g1",
                                     "failedNow:" + refused.clientMsgID() + ":you are muted",
                                     "submitted:" + queued.clientMsgID() + "@bob"}));
    EXPECT_EQ(events.order, (std::vector<std::string>{"sent:" + queued.clientMsgID()}));
}

}  // namespace
}  // namespace fenk::test
