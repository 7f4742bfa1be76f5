// Long texts in many-byte scripts never cut a user off: the back end sends
// every message as one frame and pages pulls by bytes, so a new device syncs
// any backlog over the real Qt socket; a link the server keeps closing backs
// off instead of hammering it, and syncs again once the server lets it stay.
#include "backend_program/backend_process.h"
#include "core_peer.h"
#include "ws_client.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace fenk::test {
namespace {

using Json = nlohmann::ordered_json;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(LongFrames, NineHundredWaitingChineseMessagesSyncToANewDevice) {
    QTemporaryDir dir, aliceDir;
    ASSERT_TRUE(dir.isValid() && aliceDir.isValid());
    BackendProcess program(dir.path());
    const QString origin = program.origin();
    const std::string bobToken = signIn(origin, "bob", "bob-demo-2");
    ASSERT_FALSE(bobToken.empty());
    WsClient bob(origin);
    ASSERT_EQ(bob.login("u1002", bobToken)["errCode"], 0);
    // About 1 KB of UTF-8 each: the backlog is far over the 512 KiB at which
    // Qt would split one frame, and nearly every byte is inside a character.
    constexpr int kCount = 900;
    const std::string body = repeated("中文消息", 80);
    for (int i = 0; i < kCount; ++i) {
        const Json sent = bob.exchange(Json{
            {"type", "send"},
            {"id", 100 + i},
            {"message",
             {{"clientMsgID", "zh-" + std::to_string(i)}, {"sendID", "u1002"}, {"recvID", "u1001"},
              {"sessionType", 1}, {"contentType", 101},
              {"textElem", {{"content", std::to_string(i) + body}}}}}});
        ASSERT_EQ(sent["errCode"], 0) << i << " " << sent.dump();
    }

    CorePeer alice(0, aliceDir.path());
    ASSERT_TRUE(alice.init(origin));
    const PeerAnswer login = alice.login("u1001", signIn(origin, "alice", "alice-demo-1"));
    ASSERT_EQ(login.errCode, 0) << login.errMsg;
    const auto fromBob = [&] {
        size_t n = 0;
        for (const PJson& m : alice.received())
            n += m.value("clientMsgID", std::string()).rfind("zh-", 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return fromBob() == size_t(kCount); }, 120'000))
        << fromBob() << " of " << kCount << " synced";
    EXPECT_TRUE(alice.waitIdle());
}

// A stand-in IM server on loopback that accepts every login and, while
// closing, closes each link as Qt does on a frame it cannot read.
class ClosingServer {
public:
    ClosingServer() : server_(QStringLiteral("closing"), QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                QObject::connect(s, &QWebSocket::textMessageReceived, s,
                                 [this, s](const QString& t) { onFrame(s, t); });
                QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    bool closing = true;
    std::vector<std::chrono::steady_clock::time_point> logins;
    std::vector<std::string> typesAfterReopening;

private:
    void onFrame(QWebSocket* s, const QString& text) {
        const Json f = Json::parse(text.toStdString(), nullptr, false);
        const std::string type = f.value("type", std::string());
        Json data = Json::object();
        if (type == "login") logins.push_back(std::chrono::steady_clock::now());
        if (type == "pull") data = {{"messages", Json::array()}, {"more", false}};
        if (!closing) typesAfterReopening.push_back(type);
        s->sendTextMessage(QString::fromStdString(
            Json{{"type", "reply"}, {"id", f.value("id", 0)}, {"errCode", 0}, {"errMsg", ""},
                 {"data", data}}
                .dump()));
        if (type == "login" && closing) s->close(QWebSocketProtocol::CloseCodeWrongDatatype);
    }

    QWebSocketServer server_;
};

TEST(LongFrames, ALinkTheServerKeepsClosingBacksOffAndSyncsOnceItHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClosingServer server;
    CorePeer alice(1, dir.path());
    ASSERT_TRUE(alice.init(server.origin()));
    const PeerAnswer login = alice.login("u1001", "token");
    ASSERT_EQ(login.errCode, 0) << login.errMsg;
    // Five closes: waits of 100, 200, 400 and 800 ms come between the logins.
    ASSERT_TRUE(waitUntil([&] { return server.logins.size() >= 5; }, 60'000))
        << server.logins.size() << " logins";
    using std::chrono::milliseconds;
    const auto gap = [&](size_t i) {
        return std::chrono::duration_cast<milliseconds>(server.logins[i] - server.logins[i - 1]);
    };
    EXPECT_GE(gap(4), milliseconds(700)) << "the wait grows; it does not start over at each login";
    EXPECT_GE(gap(4), gap(2) + milliseconds(300));
    server.closing = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& t = server.typesAfterReopening;
            return std::find(t.begin(), t.end(), "pull") != t.end();
        },
        60'000))
        << "the core syncs once a link holds";
}

}  // namespace
}  // namespace fenk::test
