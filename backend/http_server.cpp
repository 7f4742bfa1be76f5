#include "backend/http_server.h"

#include "backend/http_parser.h"
#include "backend/raw_connection.h"

#include <QTcpSocket>

namespace fenk::backend {

namespace {
const char* kBuffer = "fenkBuffer";
const char* kRaw = "fenkRaw";

Json errorBody(const QString& text) {
    return Json{{"error", text.toStdString()}};
}
}  // namespace

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&tcp_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() {
    close();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) {
    return tcp_.listen(address, port);
}

void HttpServer::close() {
    tcp_.close();
    for (QTcpSocket* s : tcp_.findChildren<QTcpSocket*>()) s->abort();
}

quint16 HttpServer::port() const {
    return tcp_.serverPort();
}

QUrl HttpServer::origin() const {
    QUrl u;
    u.setScheme("http");
    u.setHost(tcp_.serverAddress().toString());
    u.setPort(port());
    return u;
}

QList<QPointer<RawConnection>> HttpServer::rawConnections() const {
    QList<QPointer<RawConnection>> open;
    for (const auto& c : raw_)
        if (c && c->isOpen()) open << c;
    return open;
}

void HttpServer::accept() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        socket->setParent(&tcp_);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpServer::setUpgrade(const QByteArray& rawPath, UpgradeHandler handler) {
    upgradePath_ = rawPath;
    upgrade_ = std::move(handler);
}

bool HttpServer::takeUpgrade(QTcpSocket* socket) {
    if (!upgrade_ || !socket->property(kBuffer).toByteArray().isEmpty()) return false;
    // Peek only: the websocket server must find the handshake unread.
    const QByteArray head = socket->peek(qMin<qint64>(socket->bytesAvailable(), kMaxHeadBytes));
    const QByteArray want = "GET " + upgradePath_;
    const bool ours = head.startsWith(want) || want.startsWith(head);
    if (!ours) return false;
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) return head.size() < kMaxHeadBytes;  // wait for the rest of the head
    ParseResult parsed = parseRequest(head.left(end + 4));
    if (parsed.status != ParseResult::Complete || parsed.request.rawPath != upgradePath_ ||
        !parsed.request.header("Upgrade").toLower().contains("websocket"))
        return false;
    log_.append(parsed.request);
    disconnect(socket, nullptr, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setParent(nullptr);
    upgrade_(socket, parsed.request);
    return true;
}

void HttpServer::onReadable(QTcpSocket* socket) {
    if (socket->property(kRaw).toBool()) {
        socket->readAll();  // a raw handler owns the reply; later bytes are not parsed
        return;
    }
    if (takeUpgrade(socket)) return;
    QByteArray buffer = socket->property(kBuffer).toByteArray() + socket->readAll();
    while (!buffer.isEmpty()) {
        ParseResult parsed = parseRequest(buffer);
        if (parsed.status == ParseResult::NeedMore) break;
        if (parsed.status == ParseResult::Error) {
            refuse(socket, parsed.errorStatus);
            return;
        }
        buffer.remove(0, parsed.consumed);
        if (!dispatch(socket, std::move(parsed.request))) return;
    }
    socket->setProperty(kBuffer, buffer);
}

bool HttpServer::dispatch(QTcpSocket* socket, HttpRequest request) {
    const Route* route = routes_.match(request);
    log_.append(request);
    if (route && route->raw) {
        socket->setProperty(kRaw, true);
        auto* connection = new RawConnection(socket, request);
        raw_.removeIf([](const QPointer<RawConnection>& c) { return c.isNull(); });
        raw_ << connection;
        route->raw(*connection);
        return false;
    }
    HttpReply reply;
    if (!route) {
        const bool known = routes_.pathKnown(request);
        reply = HttpReply::json(errorBody(known ? "method not allowed" : "no route"),
                                known ? 405 : 404);
    } else {
        try {
            reply = route->handler(request);
        } catch (const std::exception& e) {
            reply = HttpReply::json(errorBody(QString::fromUtf8(e.what())), 500);
        }
    }
    send(socket, request, reply);
    return socket->state() == QAbstractSocket::ConnectedState;
}

void HttpServer::send(QTcpSocket* socket, const HttpRequest& request, const HttpReply& reply) {
    const bool close =
        request.version == "HTTP/1.0" ||
        request.header("Connection").trimmed().compare("close", Qt::CaseInsensitive) == 0;
    const bool bodyless = reply.status == 204 || reply.status == 304 || reply.status < 200;
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [k, v] : reply.headers) {
        hasLength |= k.compare("Content-Length", Qt::CaseInsensitive) == 0;
        out += k + ": " + v + "\r\n";
    }
    if (!hasLength && !bodyless)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (request.method != "HEAD" && !bodyless) out += reply.body;
    socket->write(out);
    if (close) socket->disconnectFromHost();
}

void HttpServer::refuse(QTcpSocket* socket, int status) {
    HttpRequest none;
    HttpReply reply = HttpReply::json(errorBody("malformed request"), status);
    reply.header("Connection", "close");
    send(socket, none, reply);
    socket->disconnectFromHost();
}

}  // namespace fenk::backend
