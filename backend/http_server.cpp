#include "backend/http_server.h"

#include "backend/http_parser.h"
#include "backend/raw_connection.h"
#include "engine/stall_watchdog.h"
#include "util/json_bounded.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace fenk::backend {

// What the server keeps for one connection between reads.
struct HttpConnection : QObject {
    explicit HttpConnection(QTcpSocket* socket) : QObject(socket) {
        idle.setSingleShot(true);
        deadline.setSingleShot(true);
    }
    QString client;
    QByteArray buffer;
    qsizetype headScanned = 0;      // bytes of buffer already searched for the head's end
    std::optional<ParseResult> head;  // head read, body awaited
    bool raw = false;                 // a raw handler owns the connection
    QTimer idle{this};
    QTimer deadline{this};  // runs from a request's first byte until it is whole
    qint64 since = 0;       // when the request began, or the connection last went idle (ms)
    std::shared_ptr<QTemporaryFile> spool;  // the body of a spooled route, as far as it came
    qint64 spooled = 0;                     // bytes of it written
    bool replying = false;                  // a reply waits for its changes to be stored
};

namespace {

Json errorBody(const QString& text) {
    return Json{{"error", text.toStdString()}};
}

qint64 serverClock() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&tcp_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() {
    close();
    // Sockets go with tcp_, after the members their signals would touch.
    for (QTcpSocket* s : tcp_.findChildren<QTcpSocket*>()) disconnect(s, nullptr, this, nullptr);
    connections_.clear();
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
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const QString client = socket->peerAddress().toString();
        // At a limit, a stalled connection makes room before a new one is turned
        // away: slow or silent links cannot keep everyone else out.
        const bool clientFull = perClient_.value(client) >= maxPerClient_;
        const bool serverFull = counted_.size() >= size_t(maxTotal_);
        if ((clientFull || serverFull) && !evictStalled(clientFull ? client : QString())) {
            refuse(socket, 503, QStringLiteral("too many connections from this client"));
            continue;
        }
        countIn(socket, client);
        auto* connection = new HttpConnection(socket);
        connection->client = client;
        connection->since = serverClock();
        connect(&connection->idle, &QTimer::timeout, socket, [socket] {
            QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
        });
        connect(&connection->deadline, &QTimer::timeout, socket, [this, socket] {
            refuse(socket, 408, QStringLiteral("the request did not arrive in time"));
            QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
        });
        connection->idle.start(idleTimeoutMs_);
        connections_[socket] = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            release(socket);
            countOut(socket);
        });
        connect(socket, &QObject::destroyed, this, [this, socket] {
            release(socket);
            countOut(socket);
        });
    }
}

void HttpServer::countIn(QTcpSocket* socket, const QString& client) {
    counted_[socket] = client;
    ++perClient_[client];
}

void HttpServer::countOut(QTcpSocket* socket) {
    const auto it = counted_.find(socket);
    if (it == counted_.end()) return;
    if (held_.erase(socket) == 0 && --perClient_[it->second] <= 0) perClient_.remove(it->second);
    counted_.erase(it);
}

bool HttpServer::hold(QTcpSocket* socket) {
    const auto it = counted_.find(socket);
    if (it == counted_.end() || held_.contains(socket)) return true;
    if (held_.size() >= size_t(std::max(0, maxTotal_ - reserved_))) return false;
    if (--perClient_[it->second] <= 0) perClient_.remove(it->second);
    held_.insert(socket);
    return true;
}

bool HttpServer::evictStalled(const QString& client) {
    // The oldest unfinished request first, else the connection idle longest
    // (only once idle for a while: fresh keep-alive links are someone's);
    // raw connections and upgraded links are never taken.
    const qint64 now = serverClock();
    HttpConnection* victim = nullptr;
    QTcpSocket* victimSocket = nullptr;
    for (const auto& [socket, c] : connections_) {
        if (c->raw || (!client.isEmpty() && c->client != client)) continue;
        const bool busy = c->deadline.isActive();
        if (!busy && now - c->since < kIdleGraceMs) continue;
        if (!victim) {
            victim = c, victimSocket = socket;
            continue;
        }
        const bool victimBusy = victim->deadline.isActive();
        if (busy != victimBusy ? busy : c->since < victim->since) victim = c, victimSocket = socket;
    }
    if (!victimSocket) return false;
    release(victimSocket);
    countOut(victimSocket);
    victimSocket->abort();
    return true;
}

void HttpServer::release(QTcpSocket* socket) {
    connections_.erase(socket);
}

QString HttpServer::spoolFolder() const {
    if (spoolFolder_.isEmpty()) return QDir::tempPath();
    QDir().mkpath(spoolFolder_);
    return spoolFolder_;
}

void HttpServer::setUpgrade(const QByteArray& rawPath, UpgradeHandler handler) {
    upgradePath_ = rawPath;
    upgrade_ = std::move(handler);
}

bool HttpServer::takeUpgrade(QTcpSocket* socket) {
    if (!upgrade_) return false;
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
    const QByteArray key = parsed.request.header("Sec-WebSocket-Key").trimmed();
    const auto decodedKey = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (parsed.request.header("Sec-WebSocket-Version").trimmed() != "13" || !decodedKey ||
        decodedKey.decoded.size() != 16) {
        // The websocket server would just close; a client deserves to know why.
        socket->read(end + 4);
        HttpReply reply = HttpReply::json(
            errorBody(QStringLiteral("a websocket handshake needs version 13 and a 16-byte key")), 400);
        reply.header("Sec-WebSocket-Version", "13").header("Connection", "close");
        send(socket, parsed.request, reply);
        socket->disconnectFromHost();
        return true;
    }
    if (!hold(socket)) {
        socket->read(end + 4);
        HttpReply reply = HttpReply::json(errorBody(QStringLiteral("the server holds all the links it can")), 503);
        reply.header("Connection", "close");
        send(socket, parsed.request, reply);
        socket->disconnectFromHost();
        return true;
    }
    HttpConnection* connection = connections_.at(socket);
    release(socket);
    delete connection;
    disconnect(socket, nullptr, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setParent(nullptr);
    // An upgraded link still counts against the limits until its socket goes.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { countOut(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { countOut(socket); });
    upgrade_(socket, parsed.request);
    return true;
}

void HttpServer::onReadable(QTcpSocket* socket) {
    const StallWatchdog::Elsewhere serving;  // the server's turn, not a UI's (see there)
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    HttpConnection* c = found->second;
    if (c->raw) {
        socket->readAll();  // a raw handler owns the reply; later bytes are not parsed
        return;
    }
    c->idle.start(idleTimeoutMs_);
    if (c->replying) {
        // Read on once the reply before is out.
        c->buffer.append(socket->readAll());
        return;
    }
    if (c->buffer.isEmpty() && !c->head && !c->deadline.isActive()) {
        // A request's head and body together get one deadline, however they trickle in.
        c->deadline.start(requestDeadlineMs_);
        c->since = serverClock();
    }
    if (c->buffer.isEmpty() && !c->head && takeUpgrade(socket)) return;
    // Appending keeps a long body linear; the head is parsed only once its end
    // may be in, and the body is not looked at until all of it has arrived.
    c->buffer.append(socket->readAll());
    while (!c->buffer.isEmpty()) {
        if (!c->head) {
            const bool mayEnd = c->buffer.indexOf('\n', qMax<qsizetype>(0, c->headScanned - 2)) >= 0;
            if (!mayEnd && c->buffer.size() <= kMaxHeadBytes) {
                c->headScanned = c->buffer.size();
                break;
            }
            ParseResult head = parseHead(c->buffer);
            if (head.status == ParseResult::NeedMore) {
                c->headScanned = c->buffer.size();
                break;
            }
            if (head.status == ParseResult::Error) {
                refuse(socket, head.errorStatus);
                return;
            }
            const Route* route = routes_.match(head.request);
            const qint64 limit = route ? route->maxBody : kMaxJsonBodyBytes;
            if (head.bodyLength > limit) {
                log_.append(head.request);
                refuse(socket, 413,
                       QStringLiteral("request body larger than %1 bytes").arg(limit));
                return;
            }
            head.request.client = c->client;
            if (route && route->headCheck)
                if (auto refused = route->headCheck(head.request, head.bodyLength)) {
                    log_.append(head.request);
                    refused->header("Connection", "close");
                    send(socket, head.request, *refused);
                    socket->disconnectFromHost();
                    return;
                }
            if (route && route->spool && head.bodyLength > 0) {
                // A large body goes to disk as it arrives, never whole into memory.
                c->spool = std::make_shared<QTemporaryFile>(spoolFolder() + QStringLiteral("/upload-XXXXXX"));
                // Asking its name links the file into the folder at once (Linux
                // opens it unnamed): a body under way is a file there, seen and
                // counted like the rest of the store's.
                if (!c->spool->open() || c->spool->fileName().isEmpty()) {
                    c->spool.reset();
                    refuse(socket, 503, QStringLiteral("the server cannot take the body now"));
                    return;
                }
                c->spooled = 0;
                c->buffer.remove(0, head.consumed);
                head.consumed = 0;
            }
            c->head = std::move(head);
            c->headScanned = 0;
        }
        if (c->spool) {
            const qint64 want = c->head->bodyLength - c->spooled;
            const qsizetype take = qsizetype(std::min<qint64>(want, c->buffer.size()));
            // Flushed at once: what has come is on disk, not in the file's buffer.
            if (take > 0 && (c->spool->write(c->buffer.constData(), take) != take || !c->spool->flush())) {
                c->spool.reset();
                refuse(socket, 503, QStringLiteral("the server cannot store the body"));
                return;
            }
            c->buffer.remove(0, std::max<qsizetype>(take, 0));
            c->spooled += std::max<qsizetype>(take, 0);
            if (c->spooled < c->head->bodyLength) break;
        }
        const qsizetype end = c->spool ? 0 : c->head->consumed + c->head->bodyLength;
        if (c->buffer.size() < end) break;
        HttpRequest request = std::move(c->head->request);
        if (c->spool)
            request.bodyFile = std::move(c->spool);
        else
            request.body = c->buffer.mid(c->head->consumed, c->head->bodyLength);
        request.client = c->client;
        c->buffer.remove(0, end);
        c->head.reset();
        c->deadline.stop();
        c->since = serverClock();
        if (!dispatch(socket, std::move(request))) return;
        if (!c->buffer.isEmpty()) c->deadline.start(requestDeadlineMs_);  // the next request began
    }
}

bool HttpServer::dispatch(QTcpSocket* socket, HttpRequest request) {
    const Route* route = routes_.match(request);
    log_.append(request);
    if (route && route->raw) {
        if (!hold(socket)) {
            HttpReply refused = HttpReply::json(errorBody(QStringLiteral("the server holds all the streams it can")), 503);
            refused.header("Connection", "close");
            send(socket, request, refused);
            socket->disconnectFromHost();
            return false;
        }
        if (auto it = connections_.find(socket); it != connections_.end()) {
            it->second->raw = true;
            it->second->idle.stop();  // the handler decides when the connection ends
        }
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
    } else if (route->maxBody <= kMaxJsonBodyBytes &&
               !jsonDepthWithin(std::string_view(request.body.constData(),
                                                 size_t(request.body.size())))) {
        // Refused before any handler copies or dumps it (both recurse).
        reply = HttpReply::json(
            errorBody(QStringLiteral("request body nested deeper than %1 levels").arg(kMaxJsonDepth)),
            400);
    } else {
        try {
            reply = route->handler(request);
        } catch (const std::exception& e) {
            reply = HttpReply::json(errorBody(QString::fromUtf8(e.what())), 500);
        }
        if (beforeReply) beforeReply(request);
        if (replyWhenStored) return sendWhenStored(socket, request, std::move(reply));
    }
    send(socket, request, reply);
    return socket->state() == QAbstractSocket::ConnectedState;
}

bool HttpServer::sendWhenStored(QTcpSocket* socket, const HttpRequest& request, HttpReply reply) {
    struct Turn {
        bool inside = true;  // still within this call
        bool sent = false;
    };
    auto turn = std::make_shared<Turn>();
    QPointer<QTcpSocket> guarded(socket);
    HttpRequest head = request;
    head.body.clear();
    head.bodyFile.reset();
    replyWhenStored([this, guarded, head = std::move(head), reply = std::move(reply), turn] {
        turn->sent = true;
        if (!guarded) return;
        send(guarded, head, reply);
        if (turn->inside) return;  // the reading loop goes on by itself
        const auto it = connections_.find(guarded.data());
        if (it == connections_.end()) return;
        it->second->replying = false;
        // What came meanwhile is read now.
        if (guarded->state() == QAbstractSocket::ConnectedState && !it->second->buffer.isEmpty())
            QMetaObject::invokeMethod(this, [this, guarded] {
                if (guarded) onReadable(guarded);
            }, Qt::QueuedConnection);
    });
    turn->inside = false;
    if (turn->sent) return socket->state() == QAbstractSocket::ConnectedState;
    if (const auto it = connections_.find(socket); it != connections_.end()) it->second->replying = true;
    return false;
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
    // Out at once: a client that half-closes after its request makes Qt drop
    // the socket, and with it whatever is still queued, when the end arrives.
    socket->flush();
    if (close) socket->disconnectFromHost();
}

void HttpServer::refuse(QTcpSocket* socket, int status, const QString& why) {
    HttpRequest none;
    HttpReply reply = HttpReply::json(errorBody(why), status);
    reply.header("Connection", "close");
    send(socket, none, reply);
    socket->disconnectFromHost();
}

}  // namespace fenk::backend
