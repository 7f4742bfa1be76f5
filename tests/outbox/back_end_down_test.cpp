// The outbox over the app's IM session, with the stand-in core linked to the
// local back end in this process: a message sent while the back end is down
// waits in the queue and reaches the peer exactly once after it is back.
#include "outbox_fixture.h"

#include "api/auth_api.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "ui/chats/chat_rules.h"

#include <QWebSocket>

namespace fenk::test {
namespace {

class BackEndDownTest : public OutboxTest {
protected:
    void SetUp() override {
        OutboxTest::SetUp();
        qputenv("FENK_IMCORE_LINK", "1");
        const Json seed = {
            {"users",
             {{{"userID", "u1"}, {"username", "alice"}, {"nickname", "Alice"}, {"password", "alice-pw"}},
              {{"userID", "u2"}, {"username", "bob"}, {"nickname", "Bob"}, {"password", "bob-pw"}}}},
            {"friends", Json::array({Json::array({"u1", "u2"})})}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        ASSERT_TRUE(server.listen());
        port = server.http.port();
        api::Origin::set(server.http.origin());
    }
    void TearDown() override {
        OutboxTest::TearDown();
        qunsetenv("FENK_IMCORE_LINK");
    }

    static api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-outbox"));
        return await(auth.loginWith({QString::fromLatin1(user), QString::fromLatin1(password), {}, {}}));
    }
    static Session sessionOf(const api::AuthResult& a, const char* name) {
        return Session{.userID = a.userID, .imToken = a.imToken, .chatToken = a.chatToken,
                       .account = QString::fromLatin1(name)};
    }
    // The messages of the chat with this text that a fresh link of bob pulls.
    int bobPulls(const api::AuthResult& bob, const std::string& content) {
        QWebSocket link;
        std::vector<Json> frames;
        QObject::connect(&link, &QWebSocket::textMessageReceived, &link, [&](const QString& text) {
            frames.push_back(Json::parse(text.toStdString(), nullptr, false));
        });
        QObject::connect(&link, &QWebSocket::connected, &link, [&] {
            link.sendTextMessage(QString::fromStdString(
                Json{{"type", "login"}, {"id", 1}, {"userID", bob.userID.toStdString()}, {"token", bob.imToken.toStdString()}}
                    .dump()));
            link.sendTextMessage(QString::fromStdString(Json{{"type", "pull"}, {"id", 2}, {"seqs", Json::object()}}.dump()));
        });
        link.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
        const Json* answer = nullptr;
        waitUntil([&] {
            for (const Json& f : frames)
                if (f.is_object() && f.value("id", 0) == 2) answer = &f;
            return answer != nullptr;
        });
        if (!answer) return -1;
        int n = 0;
        for (const Json& m : answer->value("data", Json::object()).value("messages", Json::array()))
            n += m.value("textElem", Json::object()).value("content", std::string()) == content;
        return n;
    }
    // Lets fake time pass in steps (the session's own waits) until pred holds.
    // guardMs only stops a hung run: the core's link retries on real time,
    // backing off up to 5 s, which a loaded machine stretches.
    bool passUntil(const std::function<bool()>& pred, int guardMs = kDefaultDeadlineMs) {
        return waitUntil(
            [&] {
                advance(1'000);
                return pred();
            },
            guardMs);
    }

    // The delivery mark the chat list paints for the chat with this user,
    // from the conversation as the core reports it; none while it is not listed.
    std::optional<Delivery> listMark(const QString& peer) const {
        for (const auto& c : im->conversations.get())
            if (QString::fromStdString(c.userID()) == peer)
                return chats_tab::rowOf(c, {.me = QStringLiteral("u1")}).tick;
        return std::nullopt;
    }
    void stopBackEnd() {
        server.relay.dropAll();
        server.http.close();
        ASSERT_TRUE(passUntil([&] { return im->conn.get() != ConnState::connected; }));
    }

    backend::LocalServer server;
    quint16 port = 0;
};

// The submit made while the link is down comes back at once, queued: the core
// does not hold the send until the link returns.
TEST_F(BackEndDownTest, AMessageSentWhileTheBackEndIsDownGoesOnceWhenItIsBack) {
    const api::AuthResult alice = signIn("alice", "alice-pw"), bob = signIn("bob", "bob-pw");
    Outbox& box = start({sessionOf(alice, "alice")});
    ASSERT_TRUE(passUntil([&] { return im->conn.get() == ConnState::connected; }));

    // The back end stops: the link goes, and the session hears of it.
    stopBackEnd();
    const ImMessage m = text("sent while the back end is down");
    EXPECT_EQ(await(box.submit(m, QString("u2"))), std::nullopt) << "queued, not failed";
    EXPECT_EQ(box.queued(), 1);
    EXPECT_TRUE(events.failed.empty());
    // The chat list agrees with the bubble: on its way, not failed.
    ASSERT_TRUE(passUntil([&] { return listMark("u2").has_value(); }));
    EXPECT_EQ(listMark("u2"), Delivery::sending);

    // Back on the same port with the same data.
    ASSERT_TRUE(server.listen(port));
    ASSERT_TRUE(passUntil([&] { return !events.sent.empty(); }, 60'000)) << "the queue ran when the link came back";
    EXPECT_EQ(events.sent.front().clientMsgID(), m.clientMsgID());
    EXPECT_EQ(events.sent.front().status(), imsdk::kMsgSent);
    EXPECT_GT(events.sent.front().seq(), 0) << "numbered by the server";
    EXPECT_EQ(box.queued(), 0);

    // A minute later: nothing was sent again.
    for (int i = 0; i < 60; ++i) advance(1'000);
    EXPECT_EQ(events.sent.size(), 1u);
    EXPECT_TRUE(events.failed.empty());
    EXPECT_EQ(bobPulls(bob, "sent while the back end is down"), 1) << "bob has it exactly once";
    EXPECT_EQ(listMark("u2"), Delivery::sent);
}

// The app ends while a message still waits for the link: nothing will send it,
// so the next sign-in marks it failed (retry and delete in the chat) instead of
// leaving it on its way for ever.
TEST_F(BackEndDownTest, AMessageLeftSendingWhenTheAppEndsIsFailedAtTheNextSignIn) {
    const api::AuthResult alice = signIn("alice", "alice-pw");
    Outbox& box = start({sessionOf(alice, "alice")});
    ASSERT_TRUE(passUntil([&] { return im->conn.get() == ConnState::connected; }));
    stopBackEnd();
    const ImMessage m = text("left behind");
    EXPECT_EQ(await(box.submit(m, QString("u2"))), std::nullopt);
    ASSERT_TRUE(passUntil([&] { return listMark("u2") == Delivery::sending; }));

    // The app ends (its outbox with it) and starts again once the back end is up.
    setup.reset();
    settle();
    im.reset();
    await(client->logout());
    settle();
    ASSERT_TRUE(server.listen(port));
    start({sessionOf(alice, "alice")});
    ASSERT_TRUE(passUntil([&] { return im->conn.get() == ConnState::connected; }));
    ASSERT_TRUE(passUntil([&] { return listMark("u2").has_value(); }));
    EXPECT_EQ(listMark("u2"), Delivery::failed);
    const auto cid = await(client->conversationManager().getConversationIDBySessionType("u2", imsdk::kSessionSingle));
    const auto page = await(client->messageManager().getAdvancedHistoryMessageList(cid, "", 20));
    ASSERT_EQ(page.messageList.size(), 1u);
    EXPECT_EQ(page.messageList.front().clientMsgID(), m.clientMsgID());
    EXPECT_EQ(page.messageList.front().status(), imsdk::kMsgFailed);
}

}  // namespace
}  // namespace fenk::test
