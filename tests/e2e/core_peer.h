#pragma once
// One user's stand-in core, linked to a local back end, for end-to-end tests.
// The core is one per library, so each peer loads a private copy of the
// library (slot 0, 1 and 2): two users in one process, each with its own store,
// threads and link. Calls answer on the core's threads; waiting pumps this
// thread's events so an in-process back end keeps serving meanwhile.
#include "support/await.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "im_gen/im_core_functions.h"

namespace fenk::test {

using PJson = nlohmann::ordered_json;

struct PeerAnswer {
    bool done = false;
    int errCode = 0;
    std::string errMsg, data;
    PJson json() const {
        return data.empty() ? PJson() : PJson::parse(data, nullptr, false);
    }
};

struct PeerEvent {
    std::string listener;
    int code;
    std::string data;
    std::chrono::steady_clock::time_point at;  // when the core raised it
};

// What the core of one slot answered and raised, filled from its threads.
struct PeerLog {
    std::mutex m;
    std::map<std::string, PeerAnswer> answers;
    std::vector<PeerEvent> events;
    std::map<std::string, std::vector<int>> progress;  // by send operation
};

PeerLog& peerLog(int slot);

class CorePeer {
public:
    // slot: 0, 1 or 2 (a library copy each); dataDir: this user's store folder.
    CorePeer(int slot, const QString& dataDir);
    ~CorePeer();

    // Initialises the core linked to the back end at origin ("http://127.0.0.1:<port>").
    bool init(const QString& origin);
    PeerAnswer login(const std::string& userID, const std::string& token);
    PeerAnswer logout();

    // Sends a text to a user ("" groupID) or a group; returns the operation to wait for.
    std::string sendText(const std::string& userID, const std::string& groupID,
                         const std::string& text);
    // Sends a created message record; the progress steps it reported so far.
    std::string send(const std::string& message, const std::string& userID,
                     const std::string& groupID);
    std::vector<int> progress(const std::string& op);
    // Any asynchronous core function by name: (callback, operation, args...).
    template <typename... A>
    PeerAnswer call(const char* name, A... args) {
        const std::string op = nextOp();
        fn<void (*)(FenkImBaseCallback, const char*, A...)>(name)(baseCallback(), op.c_str(),
                                                                 args...);
        return wait(op);
    }
    // Any function answering a text at once (create_*), the text freed here.
    template <typename... A>
    std::string callSync(const char* name, A... args) {
        char* out = fn<char* (*)(const char*, A...)>(name)(nextOp().c_str(), args...);
        const std::string text = out ? out : "";
        std::free(out);
        return text;
    }
    PeerAnswer wait(const std::string& op, int deadlineMs = 30'000);
    PeerAnswer conversations();
    PeerAnswer totalUnread();
    PeerAnswer markRead(const std::string& conversationID);
    PeerAnswer revoke(const std::string& conversationID, const std::string& clientMsgID);
    PeerAnswer upload(const PJson& request);
    PeerAnswer addFriend(const std::string& userID, const std::string& message);

    // Events raised so far on one listener ("advancedMsg", "conversation",
    // "conn", "friend", "group", "upload").
    std::vector<PeerEvent> events(const std::string& listener = {});
    // Messages received through "new message" events, in order.
    std::vector<PJson> received();
    size_t receivedCount();
    bool waitIdle();

private:
    template <typename F>
    F fn(const char* name) {
        auto f = reinterpret_cast<F>(lib_->resolve(name));
        if (!f) throw std::runtime_error(std::string("stand-in core lacks ") + name);
        return f;
    }
    std::string nextOp();
    FenkImBaseCallback baseCallback() const;

    int slot_;
    QString dataDir_;
    QLibrary* lib_;
    int ops_ = 0;
};

// Signs in through the account interface; the IM token, or "" on failure.
std::string signIn(const QString& origin, const QString& identifier, const QString& password);

}  // namespace fenk::test
