// The link's own thread: opening the socket, logging in, answers and pushes,
// losses and reconnects, and file uploads.
#include "imcore/ws_transport.h"
#include "src/util/json_safe.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace fenk::imcore {

void WsTransport::open() {
    std::string userID, token;
    uint64_t loginID;
    {
        std::lock_guard lock(mutex_);
        if (!wanted_ || socket_) return;
        userID = userID_;
        token = token_;
        loginID = loginID_ = nextID_++;
    }
    auto* s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, context_);
    socket_ = s;
    // One frame per message: Qt would cut a longer one at fixed byte counts,
    // through characters, which a Qt peer refuses (1007) frame by frame.
    s->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
    // What the server sends is bounded: pull pages are small, no answer is huge.
    s->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    s->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    QObject::connect(s, &QWebSocket::connected, context_, [s, userID, token, loginID] {
        // Small frames: sent at once, not held back for the server's delayed ACK.
        if (auto* tcp = s->findChild<QAbstractSocket*>())
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const Json frame = {
            {"type", "login"}, {"id", loginID}, {"userID", userID}, {"token", token}};
        s->sendTextMessage(QString::fromStdString(frame.dump()));
    });
    QObject::connect(s, &QWebSocket::textMessageReceived, context_, [this, s](const QString& t) {
        if (s == socket_) onText(t);
    });
    QObject::connect(s, &QWebSocket::disconnected, context_, [this, s] {
        if (s == socket_) onLost();
    });
    QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context_,
                     [this, s](QAbstractSocket::SocketError) {
        if (s == socket_ && s->state() == QAbstractSocket::UnconnectedState) onLost();
    });
    s->open(QUrl(QString::fromStdString(wsAddr_)));
}

void WsTransport::onText(const QString& text) {
    const Json frame = Json::parse(text.toStdString(), nullptr, false);
    if (!frame.is_object()) return;
    try {
        dispatchFrame(frame);
    } catch (const std::exception&) {
        // A frame with a value of the wrong type: nothing to act on.
    }
}

void WsTransport::dispatchFrame(const Json& frame) {
    const std::string type = jsafe::text(frame, "type");
    IncomingSink sink;
    Json tell;
    std::deque<Json> early;
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
        if (type == "reply") {
            const uint64_t id = uint64_t(jsafe::integer(frame, "id"));
            if (id != loginID_) {
                if (auto it = pending_.find(id); it != pending_.end()) {
                    it->second.done = true;
                    it->second.answer = frame;
                }
            } else if (int(jsafe::integer(frame, "errCode", -1)) == 0) {
                tell = {{"type", "link"}, {"up", true}, {"first", !everLinked_}};
                linked_ = everLinked_ = true;
                early.swap(early_);
                // The wait before the next reconnect starts short again only
                // once this link has held: a server that closes every link
                // right after login is not hammered ten times a second.
                QTimer::singleShot(kSteadyLinkMs, socket_, [this, s = socket_] {
                    std::lock_guard relock(mutex_);
                    if (s == socket_ && linked_) backoffMs_ = kFirstBackoffMs;
                });
            } else {
                loginCode_ = int(jsafe::integer(frame, "errCode", kErrNetwork));
                loginError_ = jsafe::text(frame, "errMsg", std::string("login refused"));
                // A refused token stays refused: stop trying and say so.
                if (everLinked_)
                    tell = {{"type", "link"}, {"up", false}, {"refused", loginCode_},
                            {"errMsg", loginError_}};
                wanted_ = false;
                early_.clear();
            }
        } else if (type != "error" && !linked_) {
            // The server may push on a new link before it answers the login
            // (a message committed after it took the login). Filed before the
            // catch-up, such a message would be the seq the pull starts from,
            // and what came before it while no link was up would never arrive.
            if (early_.size() < kMaxEarlyPushes) early_.push_back(frame);
        } else if (type != "error") {
            tell = frame;  // a push
        }
    }
    changed_.notify_all();
    if (!tell.is_object()) return;
    if (jsafe::text(tell, "type") == "link" && jsafe::flag(tell, "up")) flushPosted();
    if (!sink) return;
    sink(tell);
    // After the link's news, so the core's catch-up runs first; the messages
    // among them are then already here and skipped.
    for (const Json& f : early) sink(f);
}

void WsTransport::onLost() {
    QWebSocket* s = std::exchange(socket_, nullptr);
    const QString why = s->errorString();
    s->disconnect(context_);
    s->deleteLater();
    bool tellDown = false, retry = false;
    int delay = 0;
    IncomingSink sink;
    {
        std::lock_guard lock(mutex_);
        tellDown = linked_;
        linked_ = false;
        early_.clear();  // the next link's catch-up pulls them
        ++epoch_;
        sink = sink_;
        if (wanted_ && !everLinked_ && loginError_.empty()) {
            loginError_ = "cannot reach the IM server: " + why.toStdString();
            wanted_ = false;
        }
        retry = wanted_ && !reconnectQueued_;
        if (retry) {
            reconnectQueued_ = true;
            delay = backoffMs_;
            backoffMs_ = std::min(backoffMs_ * 2, kMaxBackoffMs);
        }
    }
    changed_.notify_all();
    if (tellDown && sink) sink(Json{{"type", "link"}, {"up", false}});
    if (retry)
        QTimer::singleShot(delay, context_, [this] {
            {
                std::lock_guard lock(mutex_);
                reconnectQueued_ = false;
            }
            open();
        });
}

void WsTransport::linkNewsAgain(int delayMs, bool first) {
    uint64_t epoch = 0;
    {
        std::lock_guard lock(mutex_);
        if (!linked_) return;  // the next link's news runs the catch-up anyway
        epoch = epoch_;
    }
    QMetaObject::invokeMethod(context_, [this, delayMs, first, epoch] {
        QTimer::singleShot(delayMs, context_, [this, first, epoch] {
            IncomingSink sink;
            {
                std::lock_guard lock(mutex_);
                if (!linked_ || epoch != epoch_) return;
                sink = sink_;
            }
            if (sink) sink(Json{{"type", "link"}, {"up", true}, {"first", first}, {"again", true}});
        });
    });
}

void WsTransport::flushPosted() {
    std::deque<Json> frames;
    {
        std::lock_guard lock(mutex_);
        frames.swap(posted_);
        for (Json& f : frames) f["id"] = nextID_++;
    }
    for (const Json& f : frames)
        if (socket_) socket_->sendTextMessage(QString::fromStdString(f.dump()));
}

Outcome WsTransport::upload(const std::string& path, const std::string& name,
                            const std::function<void(int)>& progress) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::error(kErrArgs, "cannot read " + path + ": " +
                                            file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    struct Upload {
        bool done = false;
        Outcome outcome;
    };
    auto up = std::make_shared<Upload>();
    std::string token;
    {
        std::lock_guard lock(mutex_);
        if (!wanted_) return Outcome::error(kErrNotLoggedIn, "not logged in");
        token = token_;
    }
    QUrl url(QString::fromStdString(apiAddr_ + "/third/upload"));
    url.setQuery(QStringLiteral("name=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name))));
    QMetaObject::invokeMethod(context_, [this, up, url, bytes, token, progress] {
        auto* nam = context_->findChild<QNetworkAccessManager*>();
        if (!nam) nam = new QNetworkAccessManager(context_);
        QNetworkRequest req(url);
        req.setRawHeader("token", QByteArray::fromStdString(token));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply* reply = nam->post(req, bytes);
        QObject::connect(reply, &QNetworkReply::uploadProgress, context_,
                         [progress](qint64 sent, qint64 total) {
                             if (total > 0 && progress) progress(int(sent * 100 / total));
                         });
        QObject::connect(reply, &QNetworkReply::finished, context_, [this, up, reply] {
            reply->deleteLater();
            const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
            Outcome o = reply->error() == QNetworkReply::NoError && answer.is_object()
                            ? outcomeOf(answer)
                            : Outcome::error(kErrNetwork, "upload failed: " +
                                                              reply->errorString().toStdString());
            {
                std::lock_guard lock(mutex_);
                up->outcome = std::move(o);
                up->done = true;
            }
            changed_.notify_all();
        });
    });
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(5), [&] { return up->done; }))
        return Outcome::error(kErrNetwork, "the upload did not finish in time");
    return up->outcome;
}

}  // namespace fenk::imcore
