#pragma once
// The local back end's HTTP/1.1 server: our own parser over QTcpServer so the
// request target is recorded exactly as sent (Qt's HTTP server normalises it).
// Keep-alive, Content-Length bodies; every request goes to the RequestLog
// first, then to the route table: no route -> 404, a route for another method
// -> 405, a throwing handler -> 500, a body over the route's limit -> 413, a
// body nested too deep -> 400, all as JSON {"error": ...}. A connection that
// sends nothing for the idle time-out is dropped, a request whose head and
// body are not in within the request deadline is answered 408 and closed,
// and one client (address) and all clients together keep a bounded number of
// connections open; at a limit the most stalled plain connection makes room
// for the new one. Held links (upgraded websockets, raw streams) count toward
// the whole but not toward their address, whose users they belong to (their
// owners cap them per user and per unsigned peer); they never take the room
// kept for plain requests, so a sign-in always gets through.
#include "backend/request_log.h"
#include "backend/route_table.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace fenk::backend {

struct HttpConnection;

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on address:port (port 0 picks a free one); false on failure.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl origin() const;

    RouteTable& routes() { return routes_; }
    RequestLog& log() { return log_; }
    const RequestLog& log() const { return log_; }
    // Raw connections handed out so far that are still open.
    QList<QPointer<RawConnection>> rawConnections() const;

    // A GET of rawPath asking for "Upgrade: websocket" is handed over with its
    // handshake still unread (a websocket server reads it itself). The socket
    // no longer belongs to this server; the request is logged like any other.
    using UpgradeHandler = std::function<void(QTcpSocket* socket, const HttpRequest& request)>;
    void setUpgrade(const QByteArray& rawPath, UpgradeHandler handler);

    // Runs after a route's handler, before its reply is written (the program
    // commits what the request changed here).
    std::function<void(const HttpRequest& request)> beforeReply;
    // Given each route's reply to send, after beforeReply: sends it at once
    // or once what the request changed is on disk. Meanwhile the
    // connection's next request waits, so replies keep their order.
    std::function<void(std::function<void()> send)> replyWhenStored;

    static constexpr int kDefaultIdleTimeoutMs = 60'000;
    // A request's head and body must be in within this, however they trickle.
    static constexpr int kDefaultRequestDeadlineMs = 30'000;
    static constexpr int kDefaultMaxConnectionsPerClient = 128;
    // All connections together, upgraded websockets included.
    static constexpr int kDefaultMaxConnections = 1024;
    // Of all connections, this many are kept for plain requests: held links
    // (websockets, raw streams) beyond the rest are refused with 503.
    static constexpr int kDefaultReservedForRequests = 128;
    // An idle connection younger than this is not closed to make room.
    static constexpr qint64 kIdleGraceMs = 2'000;
    void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }
    void setRequestDeadline(int ms) { requestDeadlineMs_ = ms; }
    void setMaxConnectionsPerClient(int n) { maxPerClient_ = n; }
    void setMaxConnections(int n) { maxTotal_ = n; }
    void setReservedForRequests(int n) { reserved_ = n; }
    // Where bodies of spooled routes are written as they arrive (the system's
    // temporary folder when empty); a handler may move the file away.
    void setSpoolFolder(const QString& folder) { spoolFolder_ = folder; }
    // Connections counted against the limits now (websockets included).
    int openConnections() const { return int(counted_.size()); }

private:
    void accept();
    void onReadable(QTcpSocket* socket);
    bool dispatch(QTcpSocket* socket, HttpRequest request);
    // Sends a route's reply through replyWhenStored; false when it was not sent yet.
    bool sendWhenStored(QTcpSocket* socket, const HttpRequest& request, HttpReply reply);
    void send(QTcpSocket* socket, const HttpRequest& request, const HttpReply& reply);
    void refuse(QTcpSocket* socket, int status, const QString& why = QStringLiteral("malformed request"));
    // Stops tracking a socket that leaves this server (closed, upgraded).
    void release(QTcpSocket* socket);
    // Counting against the limits, from accept until the socket is gone.
    void countIn(QTcpSocket* socket, const QString& client);
    void countOut(QTcpSocket* socket);
    // Closes the most stalled plain connection (of client, or of anyone when
    // empty) to make room; false when none may go.
    bool evictStalled(const QString& client);
    // Hands an upgrade request over; true when the socket was taken (or must wait for more).
    bool takeUpgrade(QTcpSocket* socket);
    // Moves a counted socket from its address's plain connections to the held
    // links; false when held links may take no more room.
    bool hold(QTcpSocket* socket);

    QString spoolFolder() const;

    QTcpServer tcp_;
    QString spoolFolder_;
    RouteTable routes_;
    RequestLog log_;
    QList<QPointer<RawConnection>> raw_;
    QByteArray upgradePath_;
    UpgradeHandler upgrade_;
    std::unordered_map<QTcpSocket*, HttpConnection*> connections_;  // each a child of its socket
    std::unordered_map<QTcpSocket*, QString> counted_;  // every counted socket and its client
    QHash<QString, int> perClient_;  // plain connections per address
    std::unordered_set<QTcpSocket*> held_;  // counted sockets that are held links
    int idleTimeoutMs_ = kDefaultIdleTimeoutMs;
    int requestDeadlineMs_ = kDefaultRequestDeadlineMs;
    int maxPerClient_ = kDefaultMaxConnectionsPerClient;
    int maxTotal_ = kDefaultMaxConnections;
    int reserved_ = kDefaultReservedForRequests;
};

}  // namespace fenk::backend
