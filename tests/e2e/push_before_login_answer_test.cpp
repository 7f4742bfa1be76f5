// A server may push on a new link before it answers the login: a message sent
// while the user was away, committed only after the login was taken. The core
// must not count that message as where its catch-up starts, or the ones
// committed before it (pushed while no link was there) are never pulled.
// Nor may a catch-up whose pull failed on a link that stayed up leave them
// waiting for the next reconnect.
#include "core_peer.h"

#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace fenk::test {
namespace {

constexpr const char* kConversation = "si_u1001_u1002";

PJson messageFromAlice(int seq) {
    const std::string n = std::to_string(seq);
    return {{"clientMsgID", "m" + n}, {"serverMsgID", "s" + n}, {"sendID", "u1001"},
            {"recvID", "u1002"},      {"groupID", ""},          {"sessionType", 1},
            {"contentType", 101},     {"textElem", {{"content", "m" + n}}},
            {"seq", seq},             {"sendTime", 1000 + seq}, {"createTime", 1000 + seq},
            {"status", 2},            {"isRead", false}};
}

// Holds alice's messages to bob by seq; pulls answer what is past the asked
// seq. With pushFirst set, the next login is answered only after that seq's
// message was pushed on the new link; the next failPulls pulls are refused.
class EarlyPushServer {
public:
    EarlyPushServer() : server_(QStringLiteral("early-push"), QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                link_ = s;
                ++links;
                QObject::connect(s, &QWebSocket::textMessageReceived, s,
                                 [this, s](const QString& t) { onFrame(s, t); });
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void commit(int seq) { history_.push_back(messageFromAlice(seq)); }
    void dropLink() {
        if (link_) link_->abort();
    }

    int pushFirst = 0;
    int failPulls = 0;
    int links = 0;

private:
    void onFrame(QWebSocket* s, const QString& text) {
        const PJson f = PJson::parse(text.toStdString(), nullptr, false);
        const std::string type = f.value("type", std::string());
        PJson data = PJson::object();
        if (type == "login" && pushFirst > 0) {
            send(s, {{"type", "msg"}, {"message", messageFromAlice(std::exchange(pushFirst, 0))}});
        } else if (type == "pull" && failPulls > 0) {
            --failPulls;
            send(s, {{"type", "reply"}, {"id", f.value("id", 0)}, {"errCode", 1500}, {"errMsg", "busy"}, {"data", data}});
            return;
        } else if (type == "pull") {
            const int64_t after = f["seqs"].value(kConversation, int64_t(0));
            data = {{"messages", PJson::array()}, {"more", false}};
            for (const PJson& m : history_)
                if (m["seq"].get<int64_t>() > after) data["messages"].push_back(m);
        }
        send(s, {{"type", "reply"}, {"id", f.value("id", 0)}, {"errCode", 0}, {"errMsg", ""}, {"data", data}});
    }
    static void send(QWebSocket* s, const PJson& frame) { s->sendTextMessage(QString::fromStdString(frame.dump())); }

    QWebSocketServer server_;
    QPointer<QWebSocket> link_;
    std::vector<PJson> history_;
};

std::vector<std::string> contentsOf(const std::vector<PJson>& messages) {
    std::vector<std::string> out;
    for (const PJson& m : messages) out.push_back(m["textElem"]["content"].get<std::string>());
    return out;
}

// Bob signed in and took message 1; then his link was lost, and 2 and 3
// were committed while he was away. Each test sets how the server answers
// his next link before the test lets events run.
class PushBeforeLoginAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.commit(1);
        ASSERT_TRUE(bob.init(server.origin()));
        ASSERT_EQ(bob.login("u1002", "token").errCode, 0);
        ASSERT_TRUE(waitUntil([&] { return bob.receivedCount() == 1; }));
        ASSERT_TRUE(bob.waitIdle());
        server.dropLink();
        server.commit(2);
        server.commit(3);
    }
    void expectEveryMessageOnce() {
        ASSERT_TRUE(waitUntil([&] { return bob.receivedCount() >= 3; })) << "only " << bob.receivedCount();
        ASSERT_TRUE(bob.waitIdle());
        EXPECT_EQ(contentsOf(bob.received()), (std::vector<std::string>{"m1", "m2", "m3"}));
    }

    QTemporaryDir dir;
    EarlyPushServer server;
    CorePeer bob{1, dir.path()};
};

TEST_F(PushBeforeLoginAnswer, TheCatchUpStillPullsWhatCameBeforeIt) {
    // 2 was pushed to no one; 3 is committed once bob's new login was taken,
    // so its push comes before the answer.
    server.pushFirst = 3;
    ASSERT_TRUE(waitUntil([&] { return server.links == 2 && server.pushFirst == 0; }));
    expectEveryMessageOnce();
}

TEST_F(PushBeforeLoginAnswer, AFailedCatchUpIsTriedAgainOnTheSameLink) {
    server.failPulls = 2;  // the server is busy for the new link's first pulls
    ASSERT_TRUE(waitUntil([&] { return server.links == 2 && server.failPulls == 0; }));
    expectEveryMessageOnce();
    EXPECT_EQ(server.links, 2) << "pulled again on the link that stayed up, not after a reconnect";
}

}  // namespace
}  // namespace fenk::test
