#pragma once
// One user's stand-in core, linked to a local back end, for end-to-end tests.
// The core is one per library, so each peer loads a private copy of the
// library (slot 0 and 1): two users in one process, each with its own store,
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
};

PeerLog& peerLog(int slot);

class CorePeer {
public:
    // slot: 0 or 1 (a library copy each); dataDir: this user's store folder.
    CorePeer(int slot, const QString& dataDir);
    ~CorePeer();

    // Initialises the core linked to the back end at origin ("http://127.0.0.1:<port>").
    bool init(const QString& origin);
    PeerAnswer login(const std::string& userID, const std::string& token);
    PeerAnswer logout();

    // Sends a text to a user ("" groupID) or a group; returns the operation to wait for.
    std::string sendText(const std::string& userID, const std::string& groupID,
                         const std::string& text);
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
    F fn(const char* name);
    std::string nextOp();

    int slot_;
    QString dataDir_;
    QLibrary* lib_;
    int ops_ = 0;
};

// Signs in through the account interface; the IM token, or "" on failure.
std::string signIn(const QString& origin, const QString& identifier, const QString& password);

}  // namespace fenk::test
