// "/im-ws" shares the HTTP port: the server hands a websocket handshake over
// unread, even when its head arrives in pieces, and treats everything else
// on that path as an ordinary request.
#include <QTcpSocket>

#include "relay_world.h"

namespace fenk::test {
namespace {

using RelayHandshake = RelayWorld;

// Writes the parts one event-loop turn apart and returns the status line.
QByteArray statusAfter(quint16 port, const QList<QByteArray>& parts) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; })) return {};
    for (const QByteArray& p : parts) {
        s.write(p);
        s.flush();
        processEvents();
    }
    QByteArray got;
    waitUntil([&] {
        got += s.readAll();
        return got.contains("\r\n");
    });
    return got.left(got.indexOf("\r\n"));
}

TEST_F(RelayHandshake, UpgradeOnTheSharedPortEvenInPiecesAndPlainRequestsStayPlain) {
    const QByteArray head =
        "GET /im-ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";
    const quint16 port = server.http.port();
    EXPECT_EQ(statusAfter(port, {head}), "HTTP/1.1 101 Switching Protocols");
    EXPECT_EQ(statusAfter(port, {head.left(3), head.mid(3, 20), head.mid(23)}),
              "HTTP/1.1 101 Switching Protocols");
    EXPECT_EQ(statusAfter(port, {"GET /im-ws HTTP/1.1\r\nHost: x\r\n\r\n"}), "HTTP/1.1 404 Not Found")
        << "no upgrade asked: an ordinary request with no route";
    EXPECT_EQ(statusAfter(port, {"GET /biz/config HTTP/1.1\r\nHost: x\r\n\r\n"}),
              "HTTP/1.1 200 OK");
    server.relay.setRefusing(true);
    EXPECT_EQ(statusAfter(port, {head}), "HTTP/1.1 503 Service Unavailable");
}

}  // namespace
}  // namespace fenk::test
