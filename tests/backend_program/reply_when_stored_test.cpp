// A reply held until what its request changed is on disk: the connection's
// next request (pipelined behind it) is not answered before it, and is
// answered once it went; a reply given at once keeps the connection going.
#include "backend/http_server.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QTcpSocket>

#include <functional>
#include <vector>

using namespace fenk::backend;
using fenk::test::waitUntil;

TEST(ReplyWhenStored, APipelinedRequestWaitsForTheHeldReplyBeforeIt) {
    HttpServer server;
    int handled = 0;
    server.routes().add("POST", QStringLiteral("/n"), [&](const HttpRequest& r) {
        ++handled;
        return HttpReply::text(r.body);
    });
    std::vector<std::function<void()>> held;
    bool holding = true;
    server.replyWhenStored = [&](std::function<void()> send) {
        if (holding)
            held.push_back(std::move(send));
        else
            send();
    };
    ASSERT_TRUE(server.listen());
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("POST /n HTTP/1.1\r\nContent-Length: 5\r\n\r\nfirstPOST /n HTTP/1.1\r\nContent-Length: 6\r\n\r\nsecond");
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    QByteArray got;
    // The second request is not even handled while the first reply waits.
    waitUntil([&] { got += s.readAll(); return !got.isEmpty() || handled > 1; }, 300);
    EXPECT_TRUE(got.isEmpty()) << got.constData();
    EXPECT_EQ(handled, 1);

    holding = false;
    auto first = std::move(held.front());
    held.clear();
    first();
    ASSERT_TRUE(waitUntil([&] { got += s.readAll(); return got.contains("second"); })) << got.constData();
    EXPECT_LT(got.indexOf("first"), got.indexOf("second")) << got.constData();
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(got.count("HTTP/1.1 200"), 2);

    // Replies sent at once: the connection goes on as before.
    got.clear();
    s.write("POST /n HTTP/1.1\r\nContent-Length: 5\r\n\r\nthird");
    EXPECT_TRUE(waitUntil([&] { got += s.readAll(); return got.contains("third"); })) << got.constData();
}
