// Direct upload sends: retried 3, 10 and 30 s apart while online, then queued
// or raised; a second submit of a message on its way sends nothing.
#include "outbox_fixture.h"

namespace fenk::test {
namespace {

// Runs submit while the test drives the clock.
auto submitting(Outbox& box, const ImMessage& m) {
    // The shared result lets a test poll done between clock steps. Joining it later gives the
    // answer, or raises the error the submission ended with.
    return im_async::share(box.submit(m, QString("bob")));
}

// Attempts fall at 0, 3, 13 and 43 s. The first three get 10002, which is worth a timed retry; the
// fourth gets 10000, which moves the upload to the queue instead of raising.
TEST_F(OutboxTest, UploadIsTriedFourTimesThenQueuedOnAnOfflineCode) {
    Outbox& box = start();
    std::vector<bool> busy;
    const ImMessage m = picture();
    const QString id = QString::fromStdString(m.clientMsgID());
    // Scripted answers are used up in order, three of 10002 and then one of 10000, so the order of
    // these two calls matters.
    failSends(10002, "busy", 3);
    failSends(10000, "no connection");
    auto out = submitting(box, m);
    settle();
    ASSERT_EQ(sentIDs().size(), 1u);
    ASSERT_EQ(pendingOf("alice").size(), 1u) << "the upload is filed while it runs";
    EXPECT_EQ(pendingOf("alice")[0].id, id);
    EXPECT_EQ(pendingOf("alice")[0].u, QString("bob"));
    EXPECT_EQ(box.uploads(), 1);

    // 3 s, 10 s and 30 s between the attempts; never earlier.
    const std::vector<qint64> gaps{3'000, 10'000, 30'000};
    // For the first gap the count is still 1 at 2999 ms and becomes 2 at 3000 ms. The same check
    // at each gap pins both the wait and that one attempt follows it.
    for (size_t i = 0; i < gaps.size(); ++i) {
        advance(gaps[i] - 1);
        EXPECT_EQ(sentIDs().size(), i + 1) << "before the " << gaps[i] << " ms wait ends";
        advance(1);
        EXPECT_EQ(sentIDs().size(), i + 2) << "after the " << gaps[i] << " ms wait";
    }
    ASSERT_TRUE(out->done);
    EXPECT_EQ(await(im_async::join(out)), std::nullopt) << "queued on the offline code";
    EXPECT_TRUE(box.has(id));
    EXPECT_EQ(pendingOf("alice").size(), 1u) << "a queued upload stays filed";
    // A queued upload still counts as an upload, so the count falls only when the message is
    // delivered or given up.
    EXPECT_EQ(box.uploads(), 1);
    // A minute is longer than the longest gap, so a retry timer left running would show up as a
    // fifth send.
    advance(60'000);
    EXPECT_EQ(sentIDs().size(), 4u) << "no more timed attempts once queued";

    await(box.flush());  // the connection is up: the queue run sends it
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].clientMsgID(), m.clientMsgID());
    // Delivery through the queue run has to clear the filed entry as well, or the next start would
    // resume an upload that was already sent.
    EXPECT_TRUE(pendingOf("alice").empty());
    EXPECT_EQ(box.uploads(), 0);
}

// The same four attempts as above, but the last one fails with 10002 too. Since that is not an
// offline code, the error goes to the caller and nothing is queued.
TEST_F(OutboxTest, UploadFailingAFourthTimeRaisesAndEndsItsUpload) {
    Outbox& box = start();
    const ImMessage m = picture();
    failSends(10002, "busy", 4);
    auto out = submitting(box, m);
    settle();
    // Each step is exactly one wait, so the fourth attempt has run after 43 s in total.
    for (qint64 gap : {3'000, 10'000, 30'000}) advance(gap);
    ASSERT_TRUE(out->done);
    EXPECT_THROW(await(im_async::join(out)), imsdk::ImError);
    EXPECT_EQ(sentIDs().size(), 4u);
    EXPECT_TRUE(pendingOf("alice").empty()) << "a given-up upload is no longer pending";
    EXPECT_EQ(box.uploads(), 0);
    EXPECT_EQ(box.queued(), 0);
}

TEST_F(OutboxTest, UploadRefusalIsRaisedAtOnceAndOfflineStopsRetrying) {
    Outbox& box = start();
    failSends(1302, "muted");
    // The clock is not moved before this raises, so a refusal does not enter the 3 s wait.
    EXPECT_THROW(await(box.submit(picture(), QString("bob"))), imsdk::ImError);
    EXPECT_EQ(sentIDs().size(), 1u) << "no retry after a refusal";

    // Not online: no timed retry, the upload waits in the queue.
    goOffline();
    // The code that leads to a timed retry while online leads straight to the queue while offline.
    failSends(10002, "busy");
    const ImMessage m = picture();
    EXPECT_EQ(await(box.submit(m, QString("bob"))), std::nullopt);
    // The count includes the refused picture: even offline, the second one was tried once before
    // it was queued.
    EXPECT_EQ(sentIDs().size(), 2u);
    EXPECT_TRUE(box.has(QString::fromStdString(m.clientMsgID())));
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return events.sent.size() == 1; }));
    EXPECT_EQ(box.uploads(), 0);
}

TEST_F(OutboxTest, SecondSubmitOfAMessageOnItsWaySendsNothing) {
    Outbox& box = start();
    // While the first send is with the core.
    const ImMessage m = text("once");
    Json answer = m.json();
    answer["status"] = 2;
    // With hold the stub keeps the answer back until release, which leaves the first send with the
    // core for as long as the test needs.
    stub().script("send_message", {{"hold", true}, {"data", answer.dump()}});
    auto first = submitting(box, m);
    // The first send must have reached the stub before the second submit, or the test would not
    // cover a message already with the core.
    ASSERT_TRUE(waitUntil([&] { return sentIDs().size() == 1; }));
    EXPECT_EQ(await(box.submit(m, QString("bob"))), std::nullopt);
    stub().release("send_message");
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(await(im_async::join(first)).has_value());

    // Between two attempts of an upload.
    const ImMessage p = picture();
    failSends(10002, "busy");
    auto upload = submitting(box, p);
    // Lets the first attempt fail, which leaves the upload inside its 3 s wait.
    settle();
    EXPECT_EQ(await(box.submit(p, QString("bob"))), std::nullopt);
    EXPECT_EQ(box.uploads(), 1) << "the second submit started no upload";
    advance(3'000);
    ASSERT_TRUE(upload->done);
    EXPECT_TRUE(await(im_async::join(upload)).has_value());

    // While queued.
    failSends(10000);
    const ImMessage q = text("queued");
    EXPECT_EQ(await(box.submit(q, QString("bob"))), std::nullopt);
    // Going offline keeps the message in the queue, so a count of 1 below shows that the repeated
    // submit added no second entry.
    goOffline();
    EXPECT_EQ(await(box.submit(q, QString("bob"))), std::nullopt);
    EXPECT_EQ(box.queued(), 1);
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return events.sent.size() == 1; }));

    // Each message is counted by its own ID over the whole log: a send added by any of the second
    // submits would raise one of these numbers.
    const auto ids = sentIDs();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), m.clientMsgID()), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), p.clientMsgID()), 2) << "the retry only";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), q.clientMsgID()), 2) << "direct, then queue";
}

}  // namespace
}  // namespace fenk::test
