#pragma once
// The local back end as tests use it: listening on 127.0.0.1 with a free port
// from construction on, routes added per test, every request recorded.
//
//   fenk::backend::TestServer server;
//   server.on("GET", "/biz/users/{id}", [](const HttpRequest& r) {
//       return HttpReply::json({{"userID", r.params["id"].toStdString()}});
//   });
//   server.onRaw("GET", "/media/*", fenk::backend::raw::ranged(bytes));
//   ... run the client against server.origin() ...
//   EXPECT_EQ(server.last().rawPath, "/biz/users/a%2Fb");
#include "backend/http_server.h"
#include "backend/raw_connection.h"

namespace fenk::backend {

class TestServer : public HttpServer {
    Q_OBJECT
public:
    // Throws std::runtime_error when no loopback port can be had.
    explicit TestServer(QObject* parent = nullptr);

    TestServer& on(const QByteArray& method, const QString& pattern, Handler handler);
    // A fixed reply.
    TestServer& reply(const QByteArray& method, const QString& pattern, HttpReply reply);
    TestServer& replyJson(const QByteArray& method, const QString& pattern, const Json& body,
                          int status = 200);
    TestServer& onRaw(const QByteArray& method, const QString& pattern, RawHandler handler);

    const QList<HttpRequest>& requests() const { return log().all(); }
    const HttpRequest& last() const { return log().last(); }
    qsizetype requestCount() const { return log().size(); }
    void clearRequests() { log().clear(); }
};

}  // namespace fenk::backend
