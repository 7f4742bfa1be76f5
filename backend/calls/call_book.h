#pragma once
// One-to-one calls as the server keeps them (in memory: a call does not
// outlive the program). Routes in call_routes.h ask it; it decides every
// refusal and every end, and tells the routes what to push and record.
#include "backend/http_types.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace fenk::backend {

struct ServerCall {
    QString callID, caller, callee, kind;  // kind: "voice" or "video"
    QString callerDevice, calleeDevice;    // calleeDevice empty while ringing
    bool answered = false;
    qint64 createdMs = 0, answeredMs = 0;
    qint64 callerPingMs = 0, calleePingMs = 0;

    bool party(const QString& user) const { return user == caller || user == callee; }
    QString peerOf(const QString& user) const { return user == caller ? callee : caller; }
    QString deviceOf(const QString& user) const { return user == caller ? callerDevice : calleeDevice; }
};

// A refusal: HTTP status, the "code" the client maps to its text, the error
// text, and for a call that ended its "reason".
struct CallRefusal {
    int status = 400;
    std::string code{};
    std::string error{};
    std::string reason{};
    Json extra = Json::object();  // more members of the body (a limit the client names)
    HttpReply reply() const;
};

class CallBook : public QObject {
public:
    // A ring unanswered this long ends as missed.
    static constexpr qint64 kRingMs = 45'000;
    // Dials one caller may place per minute.
    static constexpr int kDialsPerMinute = 10;
    // The largest signal payload (its JSON text).
    static constexpr qsizetype kMaxSignalBytes = 64 * 1024;
    // Signals one party of a call may send per 10 s: a negotiation with its
    // candidates needs a few dozen; a flood of notices to the peer is refused.
    static constexpr int kSignalsPer10s = 120;

    // What the book needs of the server; set once by the routes.
    struct Env {
        std::function<bool()> callsEnabled;
        std::function<int()> lostSeconds;  // 10..120
        std::function<bool(const QString&)> userExists;
        std::function<bool(const QString&, const QString&)> friends;
        std::function<bool(const QString&, const QString&)> blocked;  // either way
        std::function<bool(const QString&)> online;
        // A "fenk.call" event to every device of the user, or to one device.
        std::function<void(const QString& user, const Json& event)> notify;
        std::function<void(const QString& user, const QString& device, const Json& event)> notifyDevice;
        // The record written into the chat of caller and callee (as the caller's).
        std::function<void(const QString& caller, const QString& callee, const Json& record)> record;
    };

    explicit CallBook(Env env, QObject* parent = nullptr);

    // Milliseconds since the epoch; tests hand in their clock.
    std::function<qint64()> now;
    // The program sweeps every second while a call is up; a test with its own
    // clock sweeps by hand.
    bool timedSweep = true;
    // Told when a call begins (the sweeper starts; an idle server is not woken).
    std::function<void()> onCallBegun;

    using Result = std::variant<Json, CallRefusal>;
    Result dial(const QString& me, const QString& device, const QString& to, const QString& kind);
    Result accept(const QString& me, const QString& device, const QString& callID);
    // op: "cancel", "decline", "hangup", "ping".
    Result step(const QString& me, const QString& callID, const QString& op);
    Result signal(const QString& me, const QString& callID, const Json& body);
    // {"call": the user's call or null}.
    Json active(const QString& me) const;

    // Ends rings past their time and calls gone silent; run every second.
    void sweep();

    const ServerCall* find(const QString& callID) const {
        auto it = calls_.find(callID);
        return it == calls_.end() ? nullptr : &*it;
    }
    int count() const { return int(calls_.size()); }

private:
    qint64 nowMs() const;
    const ServerCall* callOf(const QString& user) const;
    std::optional<CallRefusal> gone(const QString& callID) const;
    // Ends the call: tells both users, writes the record, forgets it.
    void end(const QString& callID, const QString& reason, const QString& result);
    void recordRefused(const QString& caller, const QString& callee, const QString& kind, const char* result);

    Env env_;
    QHash<QString, ServerCall> calls_;
    QHash<QString, QString> ended_;  // recently ended call -> reason (answers 410)
    QList<QString> endedOrder_;
    QHash<QString, QList<qint64>> dials_;  // caller -> dial times within the last minute
    QHash<QString, QList<qint64>> signals_;  // "callID/user" -> signal times within the last 10 s
};

}  // namespace fenk::backend
