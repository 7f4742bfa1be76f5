// The back end's HTTP server against slow and greedy clients: a silent
// connection is dropped after the idle time-out, one client keeps a bounded
// number of connections (stalled ones make room), a request trickling in is
// cut at its deadline, and a body that trickles in is read as it comes.
// The time-out is a real timer of the server (the back end has no injectable
// clock); the test sets it short and waits on the disconnect.
#include "backend/http_server.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QTcpSocket>
#include <QTimer>

using namespace fenk::backend;
using fenk::test::waitUntil;

namespace {

constexpr int kLimitsDeadline = 20'000;

class ConnectionLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().add("POST", QStringLiteral("/echo"), [](const HttpRequest& r) {
            return HttpReply::text(QByteArray::number(r.body.size()));
        });
        ASSERT_TRUE(server.listen());
    }

    std::unique_ptr<QTcpSocket> connect() {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server.port());
        EXPECT_TRUE(s->waitForConnected(kLimitsDeadline));
        return s;
    }

    static bool closedBy(QTcpSocket& s, QByteArray* got = nullptr) {
        return waitUntil(
            [&] {
                const QByteArray bytes = s.readAll();
                if (got) *got += bytes;
                return s.state() == QAbstractSocket::UnconnectedState;
            },
            kLimitsDeadline);
    }

    HttpServer server;
};

}  // namespace

TEST_F(ConnectionLimitsTest, SilentConnectionsAreDroppedAfterTheIdleTimeOut) {
    server.setIdleTimeout(200);
    auto silent = connect();
    auto halfHead = connect();
    halfHead->write("POST /echo HTTP/1.1\r\nContent-Le");
    EXPECT_TRUE(closedBy(*silent));
    EXPECT_TRUE(closedBy(*halfHead));
}

TEST_F(ConnectionLimitsTest, OneClientKeepsABoundedNumberOfConnections) {
    server.setMaxConnectionsPerClient(2);
    auto first = connect(), second = connect();
    auto third = connect();
    QByteArray got;
    EXPECT_TRUE(closedBy(*third, &got));
    EXPECT_TRUE(got.startsWith("HTTP/1.1 503")) << got.constData();
    EXPECT_TRUE(got.contains("too many connections"));
    // Closing one makes room again, once the server has seen it go.
    first->disconnectFromHost();
    ASSERT_TRUE(closedBy(*first));
    EXPECT_TRUE(waitUntil(
        [&] {
            auto again = connect();
            again->write("POST /echo HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nab");
            got.clear();
            closedBy(*again, &got);
            return got.startsWith("HTTP/1.1 200");
        },
        kLimitsDeadline))
        << got.constData();
}

TEST_F(ConnectionLimitsTest, ABodyArrivingInPiecesIsReadWhole) {
    auto s = connect();
    const QByteArray body(512 * 1024, 'b');
    s->write("POST /echo HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n");
    for (qsizetype at = 0; at < body.size(); at += 4096) {
        s->write(body.mid(at, 4096));
        s->waitForBytesWritten(kLimitsDeadline);
        QCoreApplication::processEvents();
    }
    QByteArray got;
    EXPECT_TRUE(closedBy(*s, &got));
    EXPECT_TRUE(got.startsWith("HTTP/1.1 200")) << got.left(200).constData();
    EXPECT_TRUE(got.endsWith("\r\n\r\n524288")) << got.right(40).constData();
}

// A head that trickles in a byte at a time keeps the idle timer from firing,
// but not the request's own deadline.
TEST_F(ConnectionLimitsTest, ARequestTricklingInIsCutAtItsDeadline) {
    server.setRequestDeadline(300);
    auto s = connect();
    const QByteArray request = "POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nab";
    qsizetype sent = 0;
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (sent < request.size() && s->state() == QAbstractSocket::ConnectedState) s->write(request.mid(sent++, 1));
    });
    drip.start(50);
    QByteArray got;
    EXPECT_TRUE(closedBy(*s, &got));
    EXPECT_TRUE(got.startsWith("HTTP/1.1 408")) << got.constData();
    EXPECT_LT(sent, request.size()) << "cut before the request was whole";
}

// At the cap, connections stuck in the middle of a request make room: one
// goes, and a new client's request is served.
TEST_F(ConnectionLimitsTest, StalledRequestsMakeRoomAtTheCap) {
    server.setMaxConnectionsPerClient(2);
    auto first = connect(), second = connect();
    first->write("POST /echo HTTP/1.1\r\n");
    second->write("POST /ec");
    QByteArray got;
    EXPECT_TRUE(waitUntil(
        [&] {
            auto fresh = connect();
            fresh->write("POST /echo HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nab");
            got.clear();
            closedBy(*fresh, &got);
            return got.startsWith("HTTP/1.1 200");
        },
        kLimitsDeadline))
        << got.constData();
    EXPECT_TRUE(waitUntil(
        [&] {
            first->readAll(), second->readAll();
            return first->state() == QAbstractSocket::UnconnectedState ||
                   second->state() == QAbstractSocket::UnconnectedState;
        },
        kLimitsDeadline))
        << "a stalled request went";
}
