// A message belongs to the account that submitted it: after a change of
// account nothing of the previous one is sent, its waiting messages fail with
// the account reason and its pending uploads stay filed under it.
#include "outbox_fixture.h"

namespace fenk::test {
namespace {

// Checks what becomes of alice's messages when the session switches to bob or signs out. Messages
// are submitted, made to wait by scripted core errors or a connection set to connecting, and then
// the account changes. The results are read from the outbox's events, the core's send calls and
// the pending lists kept per user. A queued message ends as a failed event, while a submit whose
// caller still waits ends by throwing AccountChanged.
QString accountReason() {
    return i18n::t("outbox.accountChanged");
}

TEST_F(OutboxTest, QueuedMessagesFailAtTheSwitchAndAreNeverSentAsTheNextAccount) {
    Outbox& box = start();
    goOffline();
    // One scripted answer is enough: the text is tried once even while offline and uses it up, and
    // the picture is queued without reaching the core.
    failSends(10000);
    const ImMessage queuedText = text("for bob from alice");
    const ImMessage queuedPicture = picture();
    EXPECT_EQ(await(box.submit(queuedText, QString("carol"))), std::nullopt);
    EXPECT_EQ(await(box.submit(queuedPicture, QString("carol"))), std::nullopt);
    ASSERT_EQ(box.queued(), 2);
    // One entry for two queued messages: the picture is filed as a pending upload, the text is
    // not.
    ASSERT_EQ(pendingOf("alice").size(), 1u);

    ASSERT_TRUE(await(im->switchAccount("bob")));
    settle();
    EXPECT_EQ(im->userID.get(), QString("bob"));
    EXPECT_TRUE(im->online().get());
    EXPECT_EQ(box.queued(), 0);
    ASSERT_EQ(events.failed.size(), 2u);
    EXPECT_EQ(events.failed[0].first.clientMsgID(), queuedText.clientMsgID());
    EXPECT_EQ(events.failed[1].first.clientMsgID(), queuedPicture.clientMsgID());
    for (const auto& f : events.failed) EXPECT_EQ(f.second, accountReason());
    EXPECT_TRUE(events.sent.empty());
    EXPECT_EQ(sentIDs(), std::vector<std::string>{queuedText.clientMsgID()})
        << "only alice's own first attempt reached the core";
    EXPECT_TRUE(pendingOf("alice").empty());
    EXPECT_TRUE(pendingOf("bob").empty());
    EXPECT_EQ(box.uploads(), 0);

    // Bob's own messages go as bob.
    const auto sent = await(box.submit(text("bob's"), QString("carol")));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->sendID(), "bob");
}

TEST_F(OutboxTest, UploadRetriesStopAtTheSwitchAndItsPendingEntryIsTheStartingAccounts) {
    Outbox& box = start();
    const ImMessage p = picture();
    // 10002 is neither a refusal nor an offline code, so the picture is neither raised to the
    // caller nor queued; submit keeps it and waits to try again.
    failSends(10002, "busy");
    // Sharing the task lets the test watch done while submit is still waiting, and join it more
    // than once later.
    auto out = im_async::share(box.submit(p, QString("carol")));
    settle();
    ASSERT_EQ(pendingOf("alice").size(), 1u);
    ASSERT_FALSE(out->done) << "waiting 3 s for the second attempt";

    ASSERT_TRUE(await(im->switchAccount("bob")));
    // The fake clock has not been moved through the 3 s, so it is the switch that ends the wait.
    ASSERT_TRUE(waitUntil([&] { return out->done; })) << "the wait ends with the account";
    EXPECT_THROW(await(im_async::join(out)), outbox::AccountChanged);
    try {
        await(im_async::join(out));
    } catch (...) {
        EXPECT_EQ(outbox::failReasonOf(std::current_exception()), accountReason());
    }
    // A minute is well past the 3 s wait, so a retry left over from alice would show up in
    // sentIDs.
    advance(60'000);
    EXPECT_EQ(sentIDs().size(), 1u) << "no attempt after the switch";
    EXPECT_TRUE(pendingOf("alice").empty()) << "ended in the list it was filed in";
    EXPECT_TRUE(pendingOf("bob").empty());
    EXPECT_EQ(box.uploads(), 0);
}

TEST_F(OutboxTest, TheMessageBeingSentAtTheSwitchIsSettledByItsRun) {
    Outbox& box = start();
    failSends(10000);
    const ImMessage head = text("head");
    await(box.submit(head, QString("carol")));
    goOffline();
    const ImMessage behind = text("behind");
    await(box.submit(behind, QString("carol")));
    // The head's queued send is with the core when the account changes.
    stub().script("send_message", {{"hold", true}, {"errCode", 10000}, {"errMsg", "offline"}});
    goOnline();
    // Both ids are the head's, its direct attempt and its queued one; behind has not reached the
    // core.
    ASSERT_TRUE(waitUntil([&] { return sentIDs().size() == 2; }));
    auto switching = im_async::share(im->switchAccount("bob"));
    // The head's answer is still held here, so the one failure is the message behind it.
    ASSERT_TRUE(waitUntil([&] { return events.failed.size() == 1; }));
    EXPECT_EQ(events.failed[0].first.clientMsgID(), behind.clientMsgID());
    // The released answer is the offline code, which would normally keep the head queued. As its
    // account is gone, it fails with the account reason instead.
    stub().release("send_message");
    ASSERT_TRUE(waitUntil([&] { return switching->done && events.failed.size() == 2; }));
    EXPECT_TRUE(await(im_async::join(switching)));
    EXPECT_EQ(events.failed[1].first.clientMsgID(), head.clientMsgID());
    EXPECT_EQ(events.failed[1].second, accountReason());
    settle();
    EXPECT_EQ(sentIDs().size(), 2u) << "nothing of alice's went as bob";
    EXPECT_EQ(box.queued(), 0);
}

TEST_F(OutboxTest, NothingIsSentWithNobodySignedIn) {
    Outbox& box = start({account("alice")});
    await(im->logoutCurrent());
    EXPECT_FALSE(im->signedIn.get());
    // Submit throws here rather than answering nullopt, so no message is left queued for whoever
    // signs in next.
    EXPECT_THROW(await(box.submit(ImMessage(Json{{"clientMsgID", "x"}, {"contentType", 101}}),
                                  QString("bob"))),
                 outbox::AccountChanged);
    EXPECT_TRUE(sentIDs().empty());
    EXPECT_EQ(box.queued(), 0);
}

}  // namespace
}  // namespace fenk::test
