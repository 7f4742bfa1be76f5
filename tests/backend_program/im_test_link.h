#pragma once
// A logged-in IM link to the running fenk-backend program that keeps every
// frame it receives: requests by id, and what was pushed to it.
#include "program_calls.h"

#include <QWebSocket>

#include "engine/stall_watchdog.h"

namespace fenk::test {

struct ImTestLink {
    QWebSocket socket;
    std::vector<Json> frames;
    ImTestLink(quint16 port, const api::AuthResult& who) {
        // One frame per message, as the app's link sends: Qt cuts a longer one
        // through characters, which the server refuses (1007) frame by frame.
        socket.setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // The test's stand-in client reading a frame (a page of pulled
            // messages can be large), not the app's UI at work.
            const StallWatchdog::Elsewhere client;
            frames.push_back(Json::parse(text.toStdString(), nullptr, false));
        });
        QObject::connect(&socket, &QWebSocket::connected, [this, who] {
            socket.sendTextMessage(QString::fromStdString(Json{{"type", "login"}, {"id", 1},
                                                               {"userID", who.userID.toStdString()},
                                                               {"token", who.imToken.toStdString()}}
                                                              .dump()));
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
        waitUntil([this] { return !frames.empty(); }, kProgramDeadline);
    }
    // The reply to request id, waited for.
    Json request(Json frame, int id) {
        frame["id"] = id;
        // The reply comes after the request: only later frames are read, each
        // once, so a long session's requests cost no more than its first.
        size_t unread = frames.size();
        socket.sendTextMessage(QString::fromStdString(frame.dump()));
        Json answer;
        waitUntil([&] {
            for (; unread < frames.size() && answer.is_null(); ++unread)
                if (frames[unread].is_object() && frames[unread].value("id", 0) == id) answer = frames[unread];
            return !answer.is_null();
        }, kProgramDeadline);
        return answer;
    }
    // Whether any frame so far holds the text.
    bool heard(const std::string& needle) const {
        for (const Json& f : frames)
            if (f.dump().find(needle) != std::string::npos) return true;
        return false;
    }
    // The first pushed frame of a type, if any.
    const Json* pushed(const std::string& type) const {
        for (const Json& f : frames)
            if (f.is_object() && f.value("type", std::string()) == type) return &f;
        return nullptr;
    }
};

}  // namespace fenk::test
