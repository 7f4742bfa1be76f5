// The fenk-backend program under hostile input: deeply nested JSON, huge
// websocket frames and bodies are refused with clear errors while the server
// keeps answering others; small protocol points of HTTP and the websocket.
// "Keeps answering" is checked with a generous bound that cannot flake under
// sanitizers; the 100 ms figure is measured in the relay benchmark's world.
#include "backend_process.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QWebSocket>

#include <sys/socket.h>

using namespace fenk;
using fenk::test::BackendProcess;
using fenk::test::waitUntil;

namespace {

constexpr int kHostileDeadline = 30'000;

// Reads until the peer closes or a whole Content-Length reply is in.
QByteArray readReply(QTcpSocket& sock) {
    QByteArray got;
    waitUntil(
        [&] {
            got += sock.readAll();
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end >= 0) {
                static const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
                const auto m = length.match(QString::fromLatin1(got.left(end)));
                if (got.size() >= end + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0))
                    return true;
            }
            return sock.state() == QAbstractSocket::UnconnectedState;
        },
        kHostileDeadline);
    return got + sock.readAll();
}

QByteArray send(quint16 port, const QByteArray& bytes, bool halfClose = false) {
    QTcpSocket sock;
    sock.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(sock.waitForConnected(kHostileDeadline));
    sock.write(bytes);
    sock.waitForBytesWritten(kHostileDeadline);
    if (halfClose) ::shutdown(int(sock.socketDescriptor()), SHUT_WR);
    return readReply(sock);
}

QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// The public configuration still comes back, and how long it took.
qint64 configTime(quint16 port) {
    QElapsedTimer t;
    t.start();
    const QByteArray got = send(port, "GET /biz/config HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(got.startsWith("HTTP/1.1 200")) << got.left(200).constData();
    return t.elapsed();
}

class HostileInputTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    BackendProcess backend{dir.path()};

    QString wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(backend.port()); }
};

}  // namespace

TEST_F(HostileInputTest, DeeplyNestedFramesAndBodiesAreRefusedBeforeLogin) {
    QWebSocket ws;
    QStringList received;
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { received << text; });
    ws.open(QUrl(wsUrl()));
    ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; },
                          kHostileDeadline));
    for (const int depth : {129, 48'750}) {
        SCOPED_TRACE(depth);
        received.clear();
        ws.sendTextMessage(QStringLiteral("{\"type\":\"ping\",\"id\":%1}")
                               .arg(QString::fromLatin1(nested(depth))));
        ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, kHostileDeadline));
        EXPECT_TRUE(received[0].contains(QStringLiteral("\"errCode\":1001")));
        EXPECT_TRUE(received[0].contains(QStringLiteral("nested deeper than 128")))
            << received[0].toStdString();
    }
    // Nesting within the limit is still answered, the id copied back.
    received.clear();
    ws.sendTextMessage(QStringLiteral("{\"type\":\"ping\",\"id\":%1}").arg(QString::fromLatin1(nested(100))));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, kHostileDeadline));
    EXPECT_TRUE(received[0].contains(QStringLiteral("\"errCode\":0"))) << received[0].toStdString();

    const QByteArray body = "{\"conversationIDs\":[\"si_a_b\"],\"deleteSyncOpt\":" + nested(10'000) + "}";
    const QByteArray got =
        send(backend.port(), "POST /im-api/msg/clear_conversation_msg HTTP/1.1\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(got.startsWith("HTTP/1.1 400")) << got.left(200).constData();
    EXPECT_TRUE(got.contains("nested deeper than 128"));
    EXPECT_TRUE(backend.running());
    EXPECT_LT(configTime(backend.port()), 5'000);
}

TEST_F(HostileInputTest, OversizedFramesAndBodiesAreRefused) {
    // A masked text frame header announcing 2047 MiB, then a little of it.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, backend.port());
    ASSERT_TRUE(raw.waitForConnected(kHostileDeadline));
    raw.write("GET /im-ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    const QByteArray head = readReply(raw);
    ASSERT_TRUE(head.startsWith("HTTP/1.1 101")) << head.constData();
    QByteArray frame("\x81\xff", 2);
    const quint64 length = 2047ull << 20;
    for (int shift = 56; shift >= 0; shift -= 8) frame += char((length >> shift) & 0xff);
    frame += QByteArray("\x01\x02\x03\x04", 4) + QByteArray(64 * 1024, 'x');
    raw.write(frame);
    EXPECT_TRUE(waitUntil([&] {
        raw.readAll();
        return raw.state() == QAbstractSocket::UnconnectedState;
    }, kHostileDeadline)) << "the link stays up after an oversized frame header";
    EXPECT_LT(configTime(backend.port()), 5'000);

    // Over 1 MiB to a JSON route: 413 from the head alone.
    const QByteArray big = send(backend.port(),
                                "POST /chat-api/account/login HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n");
    EXPECT_TRUE(big.startsWith("HTTP/1.1 413")) << big.left(200).constData();
    // An upload may be larger, but one without a token is refused from its head,
    // before any of its 2 MiB is read.
    const QByteArray upload = send(backend.port(),
                                   "POST /im-api/third/upload?name=a HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n");
    EXPECT_TRUE(upload.startsWith("HTTP/1.1 200")) << upload.left(200).constData();
    EXPECT_TRUE(upload.contains("\"errCode\":1501"));
}

TEST_F(HostileInputTest, ProtocolDetails) {
    struct Case {
        const char* name;
        QByteArray request;
        bool halfClose;
        const char* statusLine;
    };
    const std::vector<Case> cases = {
        {"bare LF lines", "GET /biz/config HTTP/1.1\nHost: x\n\n", false, "HTTP/1.1 200"},
        {"keep-alive then half-close", "GET /biz/config HTTP/1.1\r\nHost: x\r\n\r\n", true,
         "HTTP/1.1 200"},
        {"HEAD on a public route", "HEAD /biz/config HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         false, "HTTP/1.1 200"},
        {"websocket key not 16 bytes",
         "GET /im-ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: c2hvcnQ=\r\nSec-WebSocket-Version: 13\r\n\r\n",
         false, "HTTP/1.1 400"},
        {"websocket version 8",
         "GET /im-ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n",
         false, "HTTP/1.1 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray got = send(backend.port(), c.request, c.halfClose);
        EXPECT_TRUE(got.startsWith(c.statusLine)) << got.left(200).constData();
        if (QByteArray(c.name).startsWith("HEAD")) {
            EXPECT_TRUE(got.endsWith("\r\n\r\n")) << "a HEAD reply has no body";
        }
    }
}
