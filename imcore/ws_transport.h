#pragma once
// The link to the local back end's websocket (see backend/messaging/relay.h for
// the frames). The socket lives on a thread of its own with its own Qt event
// loop, so the core never needs the application's; callers wait on a
// condition instead. After any loss or close it reconnects by itself (backing
// off from 100 ms to 5 s, short again only after a link held), logs in again
// and tells the core, which syncs and pulls what it missed.
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "imcore/transport.h"

class QWebSocket;

namespace fenk::imcore {

// A server answer {"errCode", "errMsg", "data"} as an outcome.
Outcome outcomeOf(const Json& answer);

class WsTransport final : public Transport {
public:
    // wsAddr: "ws://host:port/im-ws"; apiAddr: "http://host:port/im-api".
    WsTransport(std::string wsAddr, std::string apiAddr);
    ~WsTransport() override;

    Outcome login(const std::string& userID, const std::string& token) override;
    void logout() override;
    Outcome deliver(const Json& message) override;
    Outcome request(const Json& frame) override;
    void post(const Json& frame) override;
    Outcome upload(const std::string& path, const std::string& name,
                   const std::function<void(int)>& progress) override;
    bool remote() const override { return true; }
    void linkNewsAgain(int delayMs, bool first) override;
    void setIncomingSink(IncomingSink sink) override;

    // How long a request waits for the link and its answer.
    static constexpr int kWaitMs = 15'000;
    // Reconnects after a loss wait from the first to the longest, doubling at
    // each loss; the wait starts short again once a link has held this long.
    static constexpr int kFirstBackoffMs = 100;
    static constexpr int kMaxBackoffMs = 5'000;
    static constexpr int kSteadyLinkMs = 10'000;
    // The largest frame or message taken from the server.
    static constexpr qint64 kMaxIncomingBytes = 16 * 1024 * 1024;
    // Pushes held while a new link's login is unanswered; past it they are
    // dropped (the catch-up pulls the messages among them anyway).
    static constexpr size_t kMaxEarlyPushes = 1000;

private:
    struct Pending {
        bool done = false;
        Json answer;
    };
    // Sends frame (given an id) and waits for its answer; with resend, a
    // loss of the link sends it again once the link is back.
    Outcome exchange(Json frame, bool resend);
    // On the link's thread.
    void open();
    void onText(const QString& text);
    void dispatchFrame(const Json& frame);
    void onLost();
    void sendNow(const std::string& text, uint64_t epoch);
    void flushPosted();

    const std::string wsAddr_, apiAddr_;
    QThread thread_;
    QObject* context_ = nullptr;  // lives on thread_
    QWebSocket* socket_ = nullptr;  // thread_ only

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    IncomingSink sink_;
    std::string userID_, token_;
    bool wanted_ = false;       // logged in: keep the link up
    bool linked_ = false;       // the link is up and logged in
    bool everLinked_ = false;
    std::string loginError_;    // the first login's refusal
    int loginCode_ = 0;
    uint64_t epoch_ = 0;        // bumped at every loss
    uint64_t nextID_ = 1;
    uint64_t loginID_ = 0;
    int backoffMs_ = kFirstBackoffMs;
    bool reconnectQueued_ = false;
    std::map<uint64_t, Pending> pending_;
    std::deque<Json> posted_;
    // Pushes that came on this link before its login was answered: told only
    // after the link is, so the catch-up starts from what the store held.
    std::deque<Json> early_;
};

}  // namespace fenk::imcore
