#include "backend/messaging/relay.h"
#include "backend/messaging/relay_frame.h"
#include "backend/messaging/relay_json.h"

#include "backend/http_server.h"
#include "engine/clock.h"
#include "engine/stall_watchdog.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace fenk::backend {

namespace {

constexpr qint64 kMaxFrameBytes = 1 << 20;

using relay_json::reply;

void sendJson(QWebSocket* socket, const Json& frame) {
    socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

Relay::Relay(AccountService& accounts, ImService& im, Store& store, QObject* parent)
    : QObject(parent),
      accounts_(accounts),
      im_(im),
      store_(store),
      server_(QStringLiteral("fenk-backend"), QWebSocketServer::NonSecureMode) {
    connect(&server_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* s = server_.nextPendingConnection()) adopt(s);
    });
}

Relay::~Relay() {
    for (QWebSocket* s : users_.keys()) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
}

void Relay::load(Json& data) {
    data_ = &data;
    ctx_.data = &data;
    ctx_.prepare();
    ctx_.push = [this](const QString& userID, const Json& frame) { pushTo(userID, frame); };
    // Read and cleared seqs, and who is in each one-to-one chat.
    store_.eachRecord(
        ".conv", [&](const std::string& id, const Json& state) { im_.restore(QString::fromStdString(id), state); });
    history_.learnMaxSeqs();
    for (auto it = im_.conversations.begin(); it != im_.conversations.end(); ++it)
        it->maxSeq = history_.maxSeq(it.key());
}

void Relay::seedHistory(const Json& data) {
    history_.seed(data.value("conversations", Json::array()));
    adoptStoredConversations();
}

void Relay::importHistory(const Json& history) {
    for (auto it = history.begin(); it != history.end(); ++it)
        history_.import(QString::fromStdString(it.key()), it.value());
    adoptStoredConversations();
}

void Relay::adoptStoredConversations() {
    for (const QString& id : history_.conversationIDs()) {
        ImService::Conversation& c = im_.conversations[id];
        c.maxSeq = history_.maxSeq(id);
        if (c.members.isEmpty() && id.startsWith(QLatin1String("si_")))
            if (const auto first = history_.at(id, 1))
                c.members = {relay_json::text(*first, "sendID"), relay_json::text(*first, "recvID")};
        im_.touch(id);
    }
}

void Relay::install(HttpServer& http) {
    http.setUpgrade("/im-ws", [this](QTcpSocket* socket, const HttpRequest&) { accept(socket); });
}

void Relay::accept(QTcpSocket* socket) {
    if (refusing_) {
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    // Small frames both ways: without this, a push waits for the peer's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    server_.handleConnection(socket);
}

void Relay::adopt(QWebSocket* socket) {
    socket->setParent(this);
    // Before login too: a frame or message over the cap closes the link.
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    // Every message goes out as one frame. Qt splits a longer one into frames
    // at fixed byte counts, cutting through characters, and a peer that checks
    // each frame's UTF-8 on its own (Qt 6.4) closes the link with 1007 and
    // never syncs. Pull pages and the message size bound keep frames small.
    socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
    // An address holds a few links that have not logged in; its oldest gives way.
    const QHostAddress peer = socket->peerAddress();
    QList<QWebSocket*> waiting;
    for (auto it = users_.constBegin(); it != users_.constEnd(); ++it)
        if (it.value().isEmpty() && it.key()->peerAddress() == peer) waiting << it.key();
    closeOldest(waiting, kMaxUnsignedPerPeer - 1);
    users_.insert(socket, QString());
    since_.insert(socket, ++arrivals_);
    // A link that does not log in soon is closed: unsigned links hold server room.
    Clock::I().singleShot(loginDeadlineMs, socket, [this, socket] {
        if (users_.contains(socket) && users_.value(socket).isEmpty()) socket->abort();
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [socket](const QByteArray&) {
        sendJson(socket, {{"type", "error"}, {"errCode", kMalformed},
                          {"errMsg", "binary frames are not understood; send JSON text"}});
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const QString user = users_.take(socket);
        tokens_.remove(socket);
        since_.remove(socket);
        subscriptions_.remove(socket);
        socket->deleteLater();
        if (!user.isEmpty()) announce(user);
    });
}

void Relay::closeOldest(const QList<QWebSocket*>& links, int keepAtMost) {
    if (links.size() <= keepAtMost) return;
    QList<QWebSocket*> byAge = links;
    std::sort(byAge.begin(), byAge.end(),
              [this](QWebSocket* a, QWebSocket* b) { return since_.value(a) < since_.value(b); });
    byAge.resize(byAge.size() - keepAtMost);
    for (QWebSocket* s : byAge) s->abort();  // its disconnected handler forgets it
}

void Relay::dropTokens(const QStringList& imTokenDigests) {
    QList<QWebSocket*> ending;  // aborting removes the link from tokens_
    for (auto it = tokens_.constBegin(); it != tokens_.constEnd(); ++it)
        if (imTokenDigests.contains(it.value())) ending.append(it.key());
    for (QWebSocket* s : ending) s->abort();
}

void Relay::dropAll() {
    for (QWebSocket* s : users_.keys()) s->abort();
}

int Relay::loggedIn() const {
    int n = 0;
    for (const QString& u : users_) n += u.isEmpty() ? 0 : 1;
    return n;
}

void Relay::onText(QWebSocket* socket, const QString& text) {
    const StallWatchdog::Elsewhere serving;  // the server's turn, not a UI's (see there)
    std::string error;
    const auto read = relay_frame::read(text.toStdString(), &error);
    if (!read) {
        sendJson(socket, {{"type", "error"}, {"errCode", kMalformed}, {"errMsg", error}});
        return;
    }
    const Json& frame = *read;
    Json answer;
    try {
        answer = handle(socket, frame["type"].get<std::string>(), frame);
    } catch (const std::exception& e) {
        // A value of the wrong type deep inside a frame: refuse it, keep the link.
        answer = reply(kMalformed, std::string("malformed frame: ") + e.what());
    }
    if (!users_.contains(socket)) return;  // dropped while handling
    // Frames off the message path may change any saved record.
    static const QSet<std::string> kMessagePath = {"send", "pull", "ping", "read", "typing", "status",
                                                   "subscribe", "login", "sync"};
    if (!kMessagePath.contains(frame["type"].get<std::string>())) store_.touchAll();
    // Answered once what it changed is committed.
    QPointer<QWebSocket> guarded(socket);
    store_.afterCommit([this, guarded, text = QString::fromStdString(
                                           relay_frame::reply(std::move(answer), frame).dump())] {
        if (guarded && users_.contains(guarded)) guarded->sendTextMessage(text);
    });
}

Json Relay::handle(QWebSocket* socket, const std::string& type, const Json& frame) {
    if (type == "login") return login(socket, frame);
    if (type == "ping") return reply(0, "", {{"pong", now()}});
    const QString me = users_.value(socket);
    if (me.isEmpty()) return reply(kNoToken, "log in first");
    if (type == "send") return send(me, frame);
    if (type == "read") return read(me, frame);
    if (type == "revoke") return revoke(me, frame);
    if (type == "pull") return pull(me, frame);
    if (type == "group") return group(me, frame);
    if (auto answer = groups_.handle(me, type, frame)) return *answer;
    if (auto answer = friends_.handle(me, type, frame)) {
        if (type == "selfInfo" && (*answer)["errCode"] == 0)
            for (const QString& u : groups_.coMembers(me))
                if (!friends_.friends(me, u))
                    pushTo(u, {{"type", "userInfo"}, {"user", (*answer)["data"]["user"]}});
        return *answer;
    }
    if (type == "sync") return sync(me);
    if (type == "typing") return typing(me, frame);
    if (type == "status") return status(frame);
    if (type == "subscribe") return subscribe(socket, frame);
    if (type == "deleteMessages") return deleteMessages(me, frame);
    if (type == "clearAll") return clearAll(me);
    return reply(kMalformed, "unknown frame type \"" + type + "\"");
}

Json Relay::login(QWebSocket* socket, const Json& frame) {
    const QString token = relay_json::text(frame, "token"), userID = relay_json::text(frame, "userID");
    if (token.isEmpty()) return reply(kNoToken, "missing token");
    const auto owner = accounts_.userOfImToken(token);
    if (!owner) return reply(kNoToken, "invalid or expired token");
    if (*owner != userID) return reply(kWrongUser, "the token is not this user's");
    const bool wasOnline = statusOf(userID)["status"] == 1;
    // A user keeps a bounded number of links; a new login wins over the oldest.
    QList<QWebSocket*> theirs;
    for (auto it = users_.constBegin(); it != users_.constEnd(); ++it)
        if (it.value() == userID && it.key() != socket) theirs << it.key();
    closeOldest(theirs, kMaxLinksPerUser - 1);
    users_[socket] = userID;
    tokens_[socket] = AccountService::tokenDigest(token);
    since_[socket] = ++arrivals_;
    if (!wasOnline) announce(userID);
    return reply(0, "", {{"userID", userID.toStdString()}});
}

void Relay::pushTo(const QString& userID, const Json& frame) {
    // Sent once what it tells of is committed: no one hears of a message a crash could lose.
    store_.afterCommit([this, userID, text = QString::fromStdString(frame.dump())] {
        for (auto it = users_.constBegin(); it != users_.constEnd(); ++it)
            if (it.value() == userID) it.key()->sendTextMessage(text);
    });
}

Json* Relay::groupRecord(const QString& groupID) {
    for (Json& g : (*data_)["groups"])
        if (relay_json::text(g, "groupID") == groupID) return &g;
    return nullptr;
}

}  // namespace fenk::backend
