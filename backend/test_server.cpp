/*
 * Adds routes for tests to an HTTP server that listens as soon as it is built; the calls return
 * the server so they can be chained, and replyJson goes through reply to on.
 */
#include "backend/test_server.h"

#include <stdexcept>

namespace fenk::backend {

TestServer::TestServer(QObject* parent) : HttpServer(parent) {
    // Port 0 lets the system choose a free port.
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("local back end: cannot listen on 127.0.0.1");
}

TestServer& TestServer::on(const QByteArray& method, const QString& pattern, Handler handler) {
    routes().add(method, pattern, std::move(handler));
    return *this;
}

TestServer& TestServer::reply(const QByteArray& method, const QString& pattern, HttpReply r) {
    // The reply is held by value, so each request gets its own copy.
    return on(method, pattern, [r](const HttpRequest&) { return r; });
}

TestServer& TestServer::replyJson(const QByteArray& method, const QString& pattern,
                                  const Json& body, int status) {
    return reply(method, pattern, HttpReply::json(body, status));
}

TestServer& TestServer::onRaw(const QByteArray& method, const QString& pattern,
                              RawHandler handler) {
    routes().addRaw(method, pattern, std::move(handler));
    return *this;
}

}  // namespace fenk::backend
