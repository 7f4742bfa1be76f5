#pragma once
// A bare websocket client on the test's thread: sends frames as they are
// given (well-formed or not) and reads the answers, to see what the relay
// refuses and how.
#include "support/await.h"

#include <QWebSocket>
#include <nlohmann/json.hpp>

#include <deque>

namespace fenk::test {

class WsClient {
public:
    using Json = nlohmann::ordered_json;

    explicit WsClient(const QString& origin) {
        QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& t) {
            Json f = Json::parse(t.toStdString(), nullptr, false);
            const bool answer = f.is_object() && (f.value("type", "") == "reply" ||
                                                  f.value("type", "") == "error");
            (answer ? answers_ : pushes_).push_back(std::move(f));
        });
        QString url = origin;
        url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        ws_.open(QUrl(url + QStringLiteral("/im-ws")));
        waitUntil([&] { return ws_.state() == QAbstractSocket::ConnectedState; });
    }

    bool connected() const { return ws_.state() == QAbstractSocket::ConnectedState; }
    // Sends raw text and returns the answer (null when none came); pushes
    // arriving meanwhile wait for next().
    Json exchange(const QString& text) {
        ws_.sendTextMessage(text);
        return take(answers_, 10'000);
    }
    Json exchange(const Json& frame) { return exchange(QString::fromStdString(frame.dump())); }
    Json exchangeBinary(const QByteArray& bytes) {
        ws_.sendBinaryMessage(bytes);
        return take(answers_, 10'000);
    }
    Json login(const std::string& userID, const std::string& token) {
        return exchange(Json{{"type", "login"}, {"id", ++ids_}, {"userID", userID},
                             {"token", token}});
    }
    // The next push; null after the deadline.
    Json next(int deadlineMs = 10'000) { return take(pushes_, deadlineMs); }

private:
    static Json take(std::deque<Json>& queue, int deadlineMs) {
        if (!waitUntil([&] { return !queue.empty(); }, deadlineMs)) return Json();
        Json f = queue.front();
        queue.pop_front();
        return f;
    }

    QWebSocket ws_;
    std::deque<Json> answers_, pushes_;
    int ids_ = 0;
};

}  // namespace fenk::test
