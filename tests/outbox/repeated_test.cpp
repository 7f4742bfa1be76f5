// A message the core reports as repeated (10204): the stored one when it was
// sent, a re-send when it failed, a forwarded copy when it stays sending or
// cannot be found.
#include "outbox_fixture.h"

namespace fenk::test {
namespace {

// Both cases settle on the first look-up. A message stored as sent is answered from the store with
// no second send, while one stored as failed goes out again under its own ID. The answer has
// status sent and the original ID in both.
TEST_F(OutboxTest, RepeatedMessageFoundSentOrFailedIsResolvedWithoutACopy) {
    Outbox& box = start();
    struct Case {
        // Status the store holds for the message before it is submitted.
        int stored;
        size_t sends;  // calls of sendMessage for the message
    };
    for (const Case c : {Case{imsdk::kMsgSent, 1}, Case{imsdk::kMsgFailed, 2}}) {
        const ImMessage m = text("again");
        seedStored(m, c.stored);
        // The send log runs on across both cases, so each case counts the difference. The sent
        // case gives 1, the attempt reported as repeated; the failed case gives 2, that attempt
        // plus the re-send.
        const size_t before = sentIDs().size();
        // One failure is scripted per case, so the re-send of the failed message gets a normal
        // answer.
        failSends(10204, "repeated");
        const auto sent = await(box.submit(m, QString("bob")));
        ASSERT_TRUE(sent) << c.stored;
        EXPECT_EQ(sent->clientMsgID(), m.clientMsgID());
        EXPECT_EQ(sent->status(), imsdk::kMsgSent) << c.stored;
        EXPECT_EQ(sentIDs().size() - before, c.sends) << c.stored;
    }
    EXPECT_TRUE(events.replaced.empty());
    EXPECT_EQ(callCount("create_forward_message"), 0);
    // One look-up per case: a final status ends the search without the timed repeats.
    EXPECT_EQ(callCount("find_message_list"), 2);
}

TEST_F(OutboxTest, RepeatedMessageStillSendingIsLookedUpFourTimesThenReplaced) {
    Outbox& box = start();
    const ImMessage m = text("stuck");
    const QString old = QString::fromStdString(m.clientMsgID());
    seedStored(m, imsdk::kMsgSending);
    failSends(10204, "repeated");
    // Records how many sends had gone out when replaced was emitted, which a check after the fact
    // could not tell apart from a copy sent first.
    size_t sendsAtReplace = 0;
    QObject::connect(&box, &Outbox::replaced, &box,
                     [&](const QString&, const ImMessage&) { sendsAtReplace = sentIDs().size(); });
    // The submission is shared and not awaited, because its look-ups wait on the clock that this
    // test moves.
    auto out = im_async::share(box.submit(m, QString("bob")));
    settle();
    // Look-ups at about 0, 1, 3 and 6 s.
    EXPECT_EQ(callCount("find_message_list"), 1);
    // The gaps add up: 1000 ms reaches the look-up at 1 s and 2000 ms more the one at 3 s.
    // Stopping 1 ms short first shows that none comes early.
    for (const auto& [gap, finds] : std::vector<std::pair<qint64, int>>{{1'000, 2}, {2'000, 3}}) {
        advance(gap - 1);
        EXPECT_EQ(callCount("find_message_list"), finds - 1);
        advance(1);
        EXPECT_EQ(callCount("find_message_list"), finds);
    }
    // Three look-ups have found the message still sending and no copy exists yet. The fourth, 3 s
    // later, decides.
    EXPECT_EQ(callCount("create_forward_message"), 0);
    advance(3'000);
    EXPECT_EQ(callCount("find_message_list"), 4);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    const auto sent = await(im_async::join(out));
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->clientMsgID(), m.clientMsgID()) << "the copy went out";

    ASSERT_EQ(events.replaced.size(), 1u);
    EXPECT_EQ(events.replaced[0].first, old);
    EXPECT_EQ(events.replaced[0].second.clientMsgID(), sent->clientMsgID());
    EXPECT_EQ(events.replaced[0].second.status(), imsdk::kMsgSending);
    // The single send counted here is the original attempt that was reported as repeated.
    EXPECT_EQ(sendsAtReplace, 1u) << "replaced is told before the copy is sent";
    EXPECT_EQ(sentIDs().back(), sent->clientMsgID());
    // The outbox maps the replaced message to its copy, so a caller still holding the old object
    // can find the live one.
    EXPECT_EQ(box.current(m).clientMsgID(), sent->clientMsgID());
    const auto forward = stub().calls("create_forward_message");
    ASSERT_EQ(forward.size(), 1u);
    const Json source = messageOf(forward[0]);
    // The store says sending, so the sent status has to be set on the source handed to the forward
    // call.
    EXPECT_EQ(source["status"], imsdk::kMsgSent) << "forwarded from a copy marked sent";
    // The original is deleted from local storage once it has a copy, which keeps the conversation
    // from showing both.
    const auto dropped = stub().calls("delete_message_from_local_storage");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]["args"]["clientMsgID"], m.clientMsgID());
    EXPECT_EQ(dropped[0]["args"]["conversationID"], "si_alice_bob");

    // Submitting the old message again goes through its copy.
    EXPECT_TRUE(await(box.submit(m, QString("bob"))).has_value());
    EXPECT_EQ(sentIDs().back(), sent->clientMsgID());
}

TEST_F(OutboxTest, RepeatedMessageNotFoundIsCopiedAtOnceAndAQueuedCopyFailsAsTheCopy) {
    Outbox& box = start();
    // Not in the store, or a look-up that fails: forwarded straight away.
    for (bool lookUpFails : {false, true}) {
        // Nothing is seeded for this message, so the first pass finds no stored one and the second
        // gets an error instead. Neither waits for the later look-ups: the clock is not advanced
        // here.
        const ImMessage m = text("missing");
        if (lookUpFails) stub().script("find_message_list", {{"errCode", 10002}});
        failSends(10204);
        const auto sent = await(box.submit(m, QString("bob")));
        ASSERT_TRUE(sent) << lookUpFails;
        EXPECT_NE(sent->clientMsgID(), m.clientMsgID()) << lookUpFails;
    }
    EXPECT_EQ(events.replaced.size(), 2u);

    // A queued message replaced by its copy: failed reports the copy.
    failSends(10000);
    const ImMessage q = text("queued");
    await(box.submit(q, QString("bob")));
    // The run takes these two answers in order: the queued message is reported as repeated, then
    // its copy is refused with 1302.
    failSends(10204);
    failSends(1302, "refused copy");
    await(box.flush());
    ASSERT_EQ(events.failed.size(), 1u);
    ASSERT_EQ(events.replaced.size(), 3u);
    EXPECT_EQ(events.replaced[2].first.toStdString(), q.clientMsgID());
    // Index 2 is the third replacement, after the two from the loop. The failure must name the
    // copy, since the original ID has been replaced by then.
    EXPECT_EQ(events.failed[0].first.clientMsgID(), events.replaced[2].second.clientMsgID());
    EXPECT_EQ(events.failed[0].second, QString("refused copy"));
}

}  // namespace
}  // namespace fenk::test
