// One client cannot crowd everyone else off the fenk-backend program: links
// that never log in give way past a few per address, one user keeps a
// bounded number of IM links and note live streams, and held links never
// take the room kept for sign-ins and ordinary requests. All on loopback,
// where every client shares one address.
#include "im_test_link.h"

#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace fenk::test {
namespace {

using Crowding = ProgramRoutesTest;

std::unique_ptr<QWebSocket> openLink(quint16 port) {
    auto s = std::make_unique<QWebSocket>();
    s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
    return s;
}

template <typename List>
int stillOpen(const List& links) {
    int n = 0;
    for (const auto& s : links) n += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

// A live stream request; the status line once answered.
std::unique_ptr<QTcpSocket> openStream(quint16 port, const QString& noteID, int cid,
                                       const QByteArray& token) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    s->write("GET /biz/notes/" + noteID.toUtf8() + "/live?cid=c" + QByteArray::number(cid) +
             " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    return s;
}

QByteArray statusLine(QTcpSocket& s) {
    const QByteArray got = s.peek(4096);
    const qsizetype end = got.indexOf("\r\n");
    return end < 0 ? QByteArray() : got.left(end);
}

TEST_F(Crowding, SixHundredLinksThatNeverLogInLeaveRoomForEveryoneElse) {
    std::vector<std::unique_ptr<QWebSocket>> crowd;
    for (int i = 0; i < 600; ++i) crowd.push_back(openLink(backend.port()));
    // Each one is opened (and the oldest then closed) before the next counts.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(crowd.begin(), crowd.end(), [](const auto& s) {
                return s->state() == QAbstractSocket::ConnectedState ||
                       s->state() == QAbstractSocket::UnconnectedState;
            });
        },
        kProgramDeadline));
    EXPECT_LE(stillOpen(crowd), 8) << "an address keeps a few links that have not logged in";

    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    ASSERT_FALSE(alice.isEmpty()) << "sign-in still answered";
    EXPECT_EQ(call("GET", "/biz/config", alice).status, 200);
    api::AuthResult who;
    who.userID = QStringLiteral("u1001");
    who.imToken = QString::fromUtf8(alice);
    ImTestLink link(backend.port(), who);
    ASSERT_FALSE(link.frames.empty());
    EXPECT_EQ(link.frames.front()["errCode"], 0) << link.frames.front().dump();
}

TEST_F(Crowding, OneUserHoldingManyLinksAndStreamsCrowdsOutOnlyThemself) {
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    ASSERT_FALSE(carol.isEmpty());
    const ProgramAnswer note = call("POST", "/biz/notes", carol, Json{{"title", "mine"}});
    ASSERT_EQ(note.status, 200) << note.body.dump();
    const QString noteID = QString::fromStdString(note.body.value("id", std::string()));

    // In waves of 16: all 128 at once, with this test's own kept-alive
    // requests, would pass the address's 128 connections before any became a
    // stream, and the last would be turned away as connections, not as streams.
    std::vector<std::unique_ptr<QTcpSocket>> streams;
    for (int wave = 0; wave < 8; ++wave) {
        for (int i = 0; i < 16; ++i) streams.push_back(openStream(backend.port(), noteID, wave * 16 + i, carol));
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(streams.begin(), streams.end(),
                                   [](const auto& s) { return !statusLine(*s).isEmpty(); });
            },
            kProgramDeadline))
            << "wave " << wave;
    }
    int streaming = 0, refused = 0;
    for (const auto& s : streams) {
        const QByteArray status = statusLine(*s);
        streaming += status == "HTTP/1.1 200 OK" ? 1 : 0;
        refused += status.startsWith("HTTP/1.1 429") ? 1 : 0;
    }
    EXPECT_EQ(streaming, 16);
    EXPECT_EQ(refused, 128 - 16);

    api::AuthResult carolLink;
    carolLink.userID = QStringLiteral("u1003");
    carolLink.imToken = QString::fromUtf8(carol);
    std::vector<std::unique_ptr<ImTestLink>> links;
    for (int i = 0; i < 128; ++i) {
        links.push_back(std::make_unique<ImTestLink>(backend.port(), carolLink));
        ASSERT_FALSE(links.back()->frames.empty()) << "link " << i << " logs in";
        ASSERT_EQ(links.back()->frames.front()["errCode"], 0);
    }
    int open = 0;
    EXPECT_TRUE(waitUntil([&] {
        open = 0;
        for (const auto& l : links) open += l->socket.state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open == 16;
    }, kProgramDeadline)) << open << " of carol's links open; the newest stay";
    EXPECT_EQ(links.back()->socket.state(), QAbstractSocket::ConnectedState);

    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    ASSERT_FALSE(bob.isEmpty()) << "another user still signs in";
    EXPECT_EQ(call("GET", "/biz/config", bob).status, 200);
    api::AuthResult bobLink;
    bobLink.userID = QStringLiteral("u1002");
    bobLink.imToken = QString::fromUtf8(bob);
    ImTestLink link(backend.port(), bobLink);
    ASSERT_FALSE(link.frames.empty());
    EXPECT_EQ(link.frames.front()["errCode"], 0);
}

}  // namespace
}  // namespace fenk::test
