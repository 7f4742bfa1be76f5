// The send module: the one-call send to a conversation, and resuming uploads
// cut off by a restart.
#include "outbox_fixture.h"

namespace fenk::test {
namespace {

// The conversation type picks the target. The ID that does not apply is passed as an empty string
// even when the conversation carries one.
TEST_F(OutboxTest, SendToConversationPassesOnlyTheGroupOrOnlyThePeer) {
    start();
    // Seeding answers with an error text, so the empty string means the group was accepted.
    ASSERT_EQ(stub().seed({{"groups", Json::array({Json{
                                          {"groupID", "g1"},
                                          {"groupName", "Team"},
                                          {"members", Json::array({Json{{"groupID", "g1"},
                                                                        {"userID", "alice"}}})}}})}}),
              "");
    // Both conversations carry a group and a peer ID. Type 3 must use g1 and ignore bob; type 1
    // must use bob and ignore g9.
    const imsdk::ImConversation group(Json{{"conversationType", 3}, {"groupID", "g1"}, {"userID", "bob"}});
    const imsdk::ImConversation single(Json{{"conversationType", 1}, {"userID", "bob"}, {"groupID", "g9"}});
    EXPECT_TRUE(await(setup->sendToConversation(group, text("to the group"))));
    EXPECT_TRUE(await(setup->sendToConversation(single, text("to bob"))));
    const auto calls = stub().calls("send_message");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["args"]["groupID"], "g1");
    EXPECT_EQ(calls[0]["args"]["userID"], "");
    EXPECT_EQ(calls[1]["args"]["userID"], "bob");
    EXPECT_EQ(calls[1]["args"]["groupID"], "");

    // A refusal answers false; a queued message counts as sent.
    failSends(1302, "muted");
    // The error that submit raises on a refusal is turned into false here, so callers of this
    // one-call send need no handler for it.
    EXPECT_FALSE(await(setup->sendToConversation(single, text("refused"))));
    failSends(10000);
    // Submit gives no message for a queued send, yet the answer is true: the outbox has taken it
    // over and will report the result itself.
    EXPECT_TRUE(await(setup->sendToConversation(single, text("queued"))));
    EXPECT_EQ(box().queued(), 1);
    await(box().flush());
}

TEST_F(OutboxTest, SendToConversationWaitsUntilImIsReady) {
    // The fixture's start is not used here, as the send has to be asked for before the connection
    // is made.
    Im& i = bootWith({account("alice")});
    setup = std::make_unique<SendSetup>(i);
    const imsdk::ImConversation single(Json{{"conversationType", 1}, {"userID", "bob"}});
    const ImMessage m(Json{{"clientMsgID", "early"}, {"contentType", 101}});
    auto sending = im_async::share(setup->sendToConversation(single, m));
    // Gives the send a chance to run. It must still be waiting afterwards, with nothing handed to
    // the core.
    processEvents();
    EXPECT_FALSE(sending->done);
    EXPECT_TRUE(sentIDs().empty());
    // Connecting is what lets the waiting send go on; the caller does not have to ask again.
    await(i.connect());
    ASSERT_TRUE(waitUntil([&] { return sending->done; }));
    EXPECT_TRUE(await(im_async::join(sending)));
    EXPECT_EQ(sentIDs(), std::vector<std::string>{"early"});
}

TEST_F(OutboxTest, ResumeForgetsSentOrGoneUploadsResendsFailedOnesAndLeavesSendingOnes) {
    start();
    // Seeds one picture message. The addressing fields are merged in last, so the same base serves
    // peer and group messages. A failed ASSERT in here leaves only the lambda, not the test.
    auto stored = [&](const char* id, int status, Json where) {
        Json m{{"clientMsgID", id}, {"contentType", 102}, {"status", status}, {"sendID", "alice"},
               {"pictureElem", {{"sourcePath", "/tmp/p.png"}}}};
        m.update(where);
        ASSERT_EQ(stub().seed({{"messages", Json::array({m})}}), "");
    };
    const Json toBob{{"recvID", "bob"}, {"sessionType", 1}};
    stored("sent", imsdk::kMsgSent, toBob);
    stored("failed", imsdk::kMsgFailed, toBob);
    stored("sending", imsdk::kMsgSending, toBob);
    stored("inGroup", imsdk::kMsgSent, Json{{"groupID", "g1"}, {"sessionType", 3}});
    // The entries are dated one second back, and the clock moves on another 500 ms before the
    // resume, so they are 1.5 s old by then.
    const qint64 earlier = clock.clock.nowMs() - 1000;
    // The list is kept per user as a JSON array. The entry "gone" has no message seeded above,
    // which makes it the case of an upload whose message no longer exists.
    prefs.setString("pendingUploads:alice",
                    QString::fromStdString(Json::array({
                        Json{{"id", "sent"}, {"u", "bob"}, {"at", earlier}},
                        Json{{"id", "gone"}, {"u", "bob"}, {"at", earlier}},
                        Json{{"id", "failed"}, {"u", "bob"}, {"at", earlier}},
                        Json{{"id", "sending"}, {"u", "bob"}, {"at", earlier}},
                        Json{{"id", "inGroup"}, {"u", "bob"}, {"g", "g1"}, {"at", earlier}},
                    }).dump()));
    prefs.setString("pendingUploads:bob", QString::fromStdString(
        Json::array({Json{{"id", "bobs"}, {"u", "alice"}, {"at", earlier}}}).dump()));
    clock.clock.advance(500);
    // Look-ups made before the resume are counted first and subtracted, so that the check covers
    // the resume alone.
    const size_t earlierLookUps = stub().calls("get_conversation_id_by_session_type").size();

    await(setup->resumeUploads());
    settle();
    // The group entry is looked up through the group even with a peer set.
    const auto lookUps = stub().calls("get_conversation_id_by_session_type");
    // One look-up for each of the five entries, in list order: the first belongs to "sent" and
    // goes by peer, the fifth to "inGroup" and goes by group.
    ASSERT_EQ(lookUps.size() - earlierLookUps, 5u);
    const Json& first = lookUps[earlierLookUps];
    const Json& last = lookUps[earlierLookUps + 4];
    EXPECT_EQ(last["args"]["sourceID"], "g1");
    EXPECT_EQ(last["args"]["sessionType"], 3);
    EXPECT_EQ(first["args"]["sourceID"], "bob");
    EXPECT_EQ(first["args"]["sessionType"], 1);

    // The sent messages and the missing one need no send, and sending the one still in progress
    // again could deliver it twice.
    EXPECT_EQ(sentIDs(), std::vector<std::string>{"failed"}) << "only the failed one went again";
    QStringList left;
    for (const auto& p : pendingOf("alice")) left << p.id;
    EXPECT_EQ(left, (QStringList{"sending"})) << "sending stays; the resent one ended on success";
    EXPECT_EQ(pendingOf("bob").size(), 1u) << "another user's list is not touched";
}

TEST_F(OutboxTest, ResumedUploadIsFiledAgainWithANewTime) {
    start();
    ASSERT_EQ(stub().seed({{"messages",
                            Json::array({Json{{"clientMsgID", "f"},
                                              {"contentType", 102},
                                              {"status", imsdk::kMsgFailed},
                                              {"sendID", "alice"},
                                              {"recvID", "bob"},
                                              {"sessionType", 1}}})}}),
              "");
    // One second before now, so an entry that kept its old time would differ from the value
    // checked below.
    const qint64 earlier = clock.clock.nowMs() - 1000;
    prefs.setString("pendingUploads:alice",
                    QString::fromStdString(
                        Json::array({Json{{"id", "f"}, {"u", "bob"}, {"at", earlier}}}).dump()));
    // Holding the answer keeps the resent upload running, so its entry can be read before the
    // refusal ends it.
    stub().script("send_message", {{"hold", true}, {"errCode", 1302}, {"errMsg", "no"}});
    // This returns although the send is still held: resuming starts the uploads but does not wait
    // for their outcome.
    await(setup->resumeUploads());
    ASSERT_TRUE(waitUntil([&] { return sentIDs().size() == 1; }));
    ASSERT_EQ(pendingOf("alice").size(), 1u);
    // The fake clock stands still here, so the new time can be compared exactly; the old entry
    // would be 1000 ms less.
    EXPECT_EQ(pendingOf("alice")[0].at, clock.clock.nowMs()) << "rewritten when resubmitted";
    // Only now does the 1302 reach the outbox, and the entry goes with it.
    stub().release("send_message");
    ASSERT_TRUE(waitUntil([&] { return pendingOf("alice").empty(); })) << "refused: given up";
}

}  // namespace
}  // namespace fenk::test
