// The IM client layer end to end: typed manager calls over the in-process
// channel to the stand-in core, and the core's events back as listener calls.
#include "im_fixture.h"
#include "imsdk/im_manager.h"

#include <QTemporaryDir>

namespace fenk::test {
namespace {

using imsdk::ImConversation;
using imsdk::ImError;
using imsdk::ImMessage;

class ImClient : public ImChannelTest {
protected:
    // The base set-up comes first, since the manager talks through appSide_ and needs the attached
    // bridge to answer it. Each test then starts with the SDK running and alice logged in.
    void SetUp() override {
        ImChannelTest::SetUp();
        im_ = std::make_unique<imsdk::IMManager>(&appSide_);
        imsdk::ImSdkConfig config;
        config.dataDir = dir_.path().toStdString() + "/";
        config.apiAddr = "https://127.0.0.1/im-api";
        ASSERT_TRUE(await(im_->initSDK(config, {.onConnectSuccess = [this] { ++connected_; }})));
        ASSERT_EQ(await(im_->login("alice", "token-a")).userID(), "alice");
    }
    // The client goes before the base tear-down, which still processes queued events. Listeners
    // set in a test body hold references to its locals, and those are gone by now.
    void TearDown() override {
        im_.reset();
        ImChannelTest::TearDown();
    }

    QTemporaryDir dir_;
    std::unique_ptr<imsdk::IMManager> im_;
    int connected_ = 0;
};

// The steps build on each other: the two sends and the one received message make up the
// conversation, the unread count and the history that the later checks read.
TEST_F(ImClient, CreateSendReceiveAndReadTheConversationList) {
    auto& messages = im_->messageManager();
    auto& conversations = im_->conversationManager();
    std::vector<ImMessage> received;
    std::vector<std::string> changedIDs;
    // -1 stands for no total reported yet, which keeps it apart from a reported total of 0.
    int64_t unread = -1;
    std::vector<std::pair<std::string, int64_t>> progress;
    await(messages.setAdvancedMsgListener(
        {.onRecvNewMessage = [&](const ImMessage& m) { received.push_back(m); }}));
    await(conversations.setConversationListener({
        .onNewConversation =
            [&](const auto& list) {
                // Both conversation callbacks fill the same list, so the check further down holds
                // whether bob's conversation was announced as new or as changed.
                for (const auto& c : list) changedIDs.push_back(c.conversationID());
            },
        .onConversationChanged =
            [&](const auto& list) {
                for (const auto& c : list) changedIDs.push_back(c.conversationID());
            },
        .onTotalUnreadMessageCountChanged = [&](int64_t total) { unread = total; },
    }));
    messages.setMsgSendProgressListener({.onProgress = [&](const std::string& id, int64_t p) {
        progress.push_back({id, p});
    }});

    // Creating a message only returns a draft. The id it gets here has to survive sending, as that
    // is how the client matches the result to it.
    const ImMessage draft = await(messages.createTextMessage("hello bob"));
    EXPECT_FALSE(draft.clientMsgID().empty());
    EXPECT_EQ(draft.contentType(), 101);
    EXPECT_EQ(draft.textElem().value("content", ""), "hello bob");
    const ImMessage sent = await(messages.sendMessage(draft, "bob", ""));
    EXPECT_EQ(sent.clientMsgID(), draft.clientMsgID());
    EXPECT_EQ(sent.status(), imsdk::kMsgSent);
    EXPECT_EQ(sent.recvID(), "bob");

    // A picture reports progress steps before its result, tagged with its id.
    const ImMessage picture = await(messages.createImageMessageFromFullPath("/tmp/p.png"));
    await(messages.sendMessage(picture, "bob", ""));
    ASSERT_FALSE(progress.empty());
    // The list is not cleared after the text message was sent, so the loop also shows that the
    // text message reported no steps of its own.
    for (const auto& [id, p] : progress) EXPECT_EQ(id, picture.clientMsgID()) << p;

    // futureField is a member the client has no accessor for. It is there to show that the raw
    // JSON is carried through and not rebuilt from known members.
    const Json incoming = {{"sendID", "bob"},
                           {"recvID", "alice"},
                           {"sessionType", 1},
                           {"contentType", 101},
                           {"textElem", {{"content", "hi alice"}}},
                           {"futureField", {{"kept", true}}}};
    const Json stored = StubCore::I().receive(incoming);
    ASSERT_FALSE(stored.contains("error")) << stored.dump();
    // The message and the unread total reach the client through separate listeners, so having one
    // does not mean the other is in. Both are awaited before either is checked.
    ASSERT_TRUE(waitUntil([&] { return !received.empty() && unread >= 1; }));
    EXPECT_EQ(received[0].sendID(), "bob");
    EXPECT_EQ(received[0].textElem().value("content", ""), "hi alice");
    EXPECT_EQ(received[0].json()["futureField"], incoming["futureField"])
        << "members the client does not know are kept";
    EXPECT_EQ(unread, 1);

    const auto list = await(conversations.getAllConversationList());
    ASSERT_FALSE(list.empty());
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const ImConversation& c) { return c.userID() == "bob"; });
    ASSERT_NE(it, list.end());
    // The id from the list must also have been seen by the conversation listener, which ties the
    // pushed events to the queried state.
    EXPECT_NE(std::find(changedIDs.begin(), changedIDs.end(), it->conversationID()),
              changedIDs.end());
    EXPECT_EQ(it->unreadCount(), 1);
    EXPECT_EQ(it->latestMsg().textElem().value("content", ""), "hi alice");
    EXPECT_EQ(await(conversations.getTotalUnreadMsgCount()), std::optional<int64_t>(1));

    const ImConversation one =
        await(conversations.getOneConversation("bob", imsdk::kSessionSingle));
    EXPECT_EQ(one.json(), it->json()) << "the same record by either road";
    // Marking the single unread message as read must take the core's total from 1 to 0.
    await(conversations.markConversationMessageAsRead(one.conversationID()));
    EXPECT_EQ(await(conversations.getTotalUnreadMsgCount()), std::optional<int64_t>(0));

    const auto page = await(messages.getAdvancedHistoryMessageList(one.conversationID(), "", 20));
    // The history holds at least the text, the picture and bob's reply, so three. The newest comes
    // last, which is why back() is the reply.
    ASSERT_GE(page.messageList.size(), 3u);
    EXPECT_EQ(page.messageList.back().textElem().value("content", ""), "hi alice");
}

TEST_F(ImClient, FailuresArriveAsImErrors) {
    StubCore::I().script("get_all_conversation_list", {{"errCode", 10002}, {"errMsg", "busy"}});
    try {
        await(im_->conversationManager().getAllConversationList());
        // FAIL leaves the test, so this line is reached only if await returned a list instead of
        // throwing.
        FAIL() << "no error";
    } catch (const ImError& e) {
        // The same failure is readable in two forms: the code as text, as the channel carries it,
        // and coreCode as the number the core gave.
        EXPECT_EQ(e.code(), "10002");
        EXPECT_EQ(e.coreCode(), 10002);
        EXPECT_EQ(e.message(), "busy");
    }
    // The core reports success here but hands back no data. The client must turn that into its own
    // "decode" error and not return a message without content.
    StubCore::I().script("create_text_message", {{"null", true}});
    try {
        await(im_->messageManager().createTextMessage("x"));
        FAIL() << "an empty create result is not a message";
    } catch (const ImError& e) {
        EXPECT_EQ(e.code(), "decode");
    }
}

TEST_F(ImClient, ConnectionEventsReachTheConnectListener) {
    // Login's own success event travels apart from its answer: it comes first.
    ASSERT_TRUE(waitUntil([&] { return connected_ == 1; })) << "login's connect event";
    // The count was awaited at 1 first, so the step to 2 can only come from this event and not
    // from a late one of login's.
    StubCore::I().emitEvent("conn", 1, "");
    ASSERT_TRUE(waitUntil([&] { return connected_ == 2; }));
    EXPECT_EQ(await(im_->getLoginStatus()), 3) << "logged in";
}

}  // namespace
}  // namespace fenk::test
