// The local back end records requests exactly as sent and serves the routes a
// test adds, over keep-alive connections and raw sockets.
#include "backend/test_server.h"
#include "backend/http_parser.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

using namespace fenk::backend;

namespace {

// A finished reply copied into plain values, so a test can check it after the QNetworkReply is
// gone. status stays 0 when no HTTP status came back, since toInt() on an empty attribute gives 0.
struct Got {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Lower-cases the name because fetch() stores its keys that way. An absent header reads as an
    // empty array, which the ranged test uses to show that a full 200 reply has no Content-Range.
    QByteArray header(const QByteArray& n) const { return headers.value(n.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

QNetworkAccessManager& nam() {
    static auto* m = new QNetworkAccessManager;  // lives for the process
    return *m;
}

// The arguments are taken by value because a coroutine keeps its own copies across co_await, where
// references to a caller's temporaries would dangle. HTTP errors such as 404 do not throw: they
// come back in status, with error set as well.
QCoro::Task<Got> fetch(QNetworkRequest req, QByteArray method = "GET", QByteArray body = {}) {
    QNetworkReply* reply = nam().sendCustomRequest(req, method, body);
    co_await reply;
    Got g;
    g.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    g.body = reply->readAll();
    g.error = reply->error();
    for (const auto& [k, v] : reply->rawHeaderPairs()) g.headers.insert(k.toLower(), v);
    // Deferred, because the coroutine may be resumed from inside one of the reply's own signals,
    // where deleting it at once would pull the object out from under its emitter.
    reply->deleteLater();
    co_return g;
}

// Joins already encoded bytes, so escapes such as %2F go out as written and are not encoded twice.
// The target must begin with a slash, as it is appended straight to the origin.
QNetworkRequest at(const TestServer& s, const QByteArray& target) {
    return QNetworkRequest(QUrl::fromEncoded(s.origin().toEncoded() + target, QUrl::StrictMode));
}

// Sends bytes over a plain socket and returns everything the server wrote
// until it closed the connection.
QByteArray exchange(const TestServer& s, const QByteArray& bytes) {
    QTcpSocket sock;
    sock.connectToHost(QHostAddress::LocalHost, s.port());
    EXPECT_TRUE(
        fenk::test::waitUntil([&] { return sock.state() == QAbstractSocket::ConnectedState; }));
    sock.write(bytes);
    QByteArray got;
    // The wait ends when the server closes, so the bytes sent must lead to that, through
    // Connection: close or a refusal. Each pass reads before it looks at the state, and the read
    // after the wait collects what is left.
    fenk::test::waitUntil([&] {
        got += sock.readAll();
        return sock.state() == QAbstractSocket::UnconnectedState;
    });
    return got + sock.readAll();
}

}  // namespace

TEST(TestServer, RecordsRawTargetHeadersAndBody) {
    TestServer s;
    s.on("POST", "/biz/users/{id}/notes", [](const HttpRequest& r) {
        return HttpReply::json({{"id", r.params.value("id").toStdString()}}, 201);
    });
    // %2F must not split the segment: {id} matches a%2Fb%20c whole and is decoded afterwards to
    // "a/b c", while rawPath keeps the escapes. Likewise n=%26 is split off as a parameter first
    // and then decoded to "&".
    QNetworkRequest req = at(s, "/biz/users/a%2Fb%20c/notes?q=x+y&n=%26");
    req.setRawHeader("X-Test", "1");
    Got g = fenk::test::await(fetch(req, "POST", R"({"k":1})"));
    EXPECT_EQ(g.status, 201);
    EXPECT_EQ(fenk::Json::parse(g.body.toStdString())["id"], "a/b c");
    const HttpRequest& r = s.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.rawPath, "/biz/users/a%2Fb%20c/notes");
    EXPECT_EQ(r.rawQuery, "q=x+y&n=%26");
    EXPECT_EQ(r.queryValue("q"), "x y");
    EXPECT_EQ(r.queryValue("n"), "&");
    EXPECT_EQ(r.header("x-test"), "1");
    EXPECT_EQ(r.json()["k"], 1);
}

TEST(TestServer, PatternsAndFallbacks) {
    TestServer s;
    s.replyJson("GET", "/i18n/{code}.json", {{"ok", true}});
    s.replyJson("GET", "/files/*", {{"rest", true}});
    s.replyJson("GET", "/x", {{"first", true}});
    s.replyJson("GET", "/x", {{"second", true}});  // the later route wins
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void. The exception's text is expected in the body of the 500.
    s.on("GET", "/boom", [](const HttpRequest&) -> HttpReply { throw std::runtime_error("bad"); });
    struct Case {
        QByteArray target;
        QByteArray method;
        int status;
        const char* bodyHas;
    };
    // An empty {code} is no match, so /i18n/.json gets 404, while * spans several segments. A
    // known path with the wrong method gives 405 rather than 404.
    const std::vector<Case> cases = {
        {"/i18n/en.json", "GET", 200, "ok"},
        {"/i18n/.json", "GET", 404, "no route"},
        {"/files/a/b/c.bin", "GET", 200, "rest"},
        {"/x", "GET", 200, "second"},
        {"/x", "POST", 405, "method not allowed"},
        {"/nowhere", "GET", 404, "no route"},
        {"/boom", "GET", 500, "bad"},
    };
    for (const Case& c : cases) {
        Got g = fenk::test::await(fetch(at(s, c.target), c.method));
        EXPECT_EQ(g.status, c.status) << c.method.constData() << ' ' << c.target.constData();
        EXPECT_TRUE(g.body.contains(c.bodyHas))
            << c.target.constData() << ": " << g.body.constData();
    }
    EXPECT_EQ(s.requestCount(), qsizetype(cases.size()));  // unmatched requests are recorded too
    EXPECT_EQ(s.log().matching("/i18n/en.json").size(), 1);
}

TEST(TestServer, KeepAliveServesSeveralRequestsOnOneConnection) {
    TestServer s;
    s.reply("GET", "/a", HttpReply::text("A"));
    s.reply("GET", "/b", HttpReply::empty(204));
    // All three requests go out in one write, so the server has to find where each ends in the
    // same stream. Only the last asks for the close that lets exchange() return.
    const QByteArray got = exchange(s,
                                    "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
                                    "GET /b HTTP/1.1\r\nHost: x\r\n\r\n"
                                    "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(got.count("HTTP/1.1 200 OK"), 2) << got.constData();
    EXPECT_EQ(got.count("HTTP/1.1 204 No Content"), 1) << got.constData();
    EXPECT_EQ(s.requestCount(), 3);
}

TEST(TestServer, MalformedRequestsAreRefusedCleanly) {
    TestServer s;
    struct Case {
        QByteArray bytes;
        QByteArray statusLine;
    };
    // Two differing Content-Length values are refused rather than one being picked, a chunked
    // request body is answered 501, and the 71680-byte header value gives 431.
    const std::vector<Case> cases = {
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"GET nopath HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400"},
        {"POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "HTTP/1.1 400"},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
    };
    for (const Case& c : cases) {
        const QByteArray got = exchange(s, c.bytes);
        EXPECT_TRUE(got.startsWith(c.statusLine))
            << c.bytes.left(40).constData() << " -> " << got.left(60).constData();
    }
    // A refused request never reaches the log, unlike a well-formed one that matches no route.
    EXPECT_EQ(s.requestCount(), 0);
    // The server still answers afterwards.
    s.reply("GET", "/", HttpReply::text("fine"));
    EXPECT_EQ(fenk::test::await(fetch(at(s, "/"))).body, "fine");
}

TEST(TestServer, RangedRawReplies) {
    TestServer s;
    s.onRaw("GET", "/media/*", raw::ranged("0123456789"));
    struct Case {
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    // Both ends of a range are inclusive, so 2-5 is four bytes. An end past the data is cut to the
    // last index, making 8-20 into 8-9, but a start at 10 lies beyond index 9 and gives 416 with
    // only the total size.
    const std::vector<Case> cases = {
        {"", 200, "0123456789", ""},
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=8-20", 206, "89", "bytes 8-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
    };
    for (const Case& c : cases) {
        QNetworkRequest req = at(s, "/media/v.mp4");
        // The empty case sends no Range header at all, which is what asks for the whole body.
        if (!c.range.isEmpty()) req.setRawHeader("Range", c.range);
        Got g = fenk::test::await(fetch(req));
        EXPECT_EQ(g.status, c.status) << c.range.constData();
        EXPECT_EQ(g.body, c.body) << c.range.constData();
        EXPECT_EQ(g.header("Content-Range"), c.contentRange) << c.range.constData();
    }
}

TEST(TestServer, RawConnectionStreamsUnderTheTestsControl) {
    TestServer s;
    s.onRaw("GET", "/live", [](RawConnection& c) {
        c.writeHead(200, {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}});
        c.writeChunk("data: one\n\n");
    });
    QNetworkReply* reply = nam().get(at(s, "/live"));
    QByteArray got;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { got += reply->readAll(); });
    ASSERT_TRUE(fenk::test::waitUntil([&] { return got == "data: one\n\n"; }));
    ASSERT_EQ(s.rawConnections().size(), 1);
    // QPointer turns null if the connection object is destroyed, where a plain pointer would
    // dangle.
    QPointer<RawConnection> c = s.rawConnections().first();
    c->writeChunk("data: two\n\n");
    ASSERT_TRUE(fenk::test::waitUntil([&] { return got.endsWith("data: two\n\n"); }));
    // A zero-length chunk marks the end of a chunked body. It has to precede close(), or the
    // client would see the body cut short and report an error instead of NoError.
    c->writeChunk({});
    c->close();
    ASSERT_TRUE(fenk::test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();
}

TEST(TestServer, MalformedRawReplyFailsTheClientWithoutHarm) {
    TestServer s;
    s.onRaw("GET", "/bad", raw::bytes("NOT HTTP AT ALL\r\n\r\n"));
    Got g = fenk::test::await(fetch(at(s, "/bad")));
    // Any error will do: what matters is that the client fails instead of hanging, and that the
    // request was still recorded.
    EXPECT_NE(g.error, QNetworkReply::NoError);
    EXPECT_EQ(s.last().rawPath, "/bad");
}
