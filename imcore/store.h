#pragma once
// The core's local store: one SQLite file per signed-in user under the
// configured data folder. Records are JSON documents keyed by kind and id,
// grouped by a parent id (a message's conversation, a member's group) and
// ordered by a sort key (a message's seq, a conversation's latest time).
// Not thread-safe: the core serialises every use.
#include <optional>
#include <string>
#include <vector>

#include "imcore/core_types.h"

struct sqlite3;

namespace fenk::imcore {

namespace kind {
inline constexpr const char* kUser = "user";
inline constexpr const char* kFriend = "friend";
inline constexpr const char* kFriendRequest = "friendRequest";
inline constexpr const char* kBlack = "black";
inline constexpr const char* kGroup = "group";
inline constexpr const char* kMember = "member";
inline constexpr const char* kGroupRequest = "groupRequest";
inline constexpr const char* kConversation = "conversation";
inline constexpr const char* kMessage = "message";
}  // namespace kind

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (creating) the file of userID in dataDir; the id is turned into a
    // safe file name, never used as a path.
    bool open(const std::string& dataDir, const std::string& userID, std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    void put(const char* kind, const std::string& id, const Json& body,
             const std::string& parent = {}, int64_t sort = 0);
    std::optional<Json> get(const char* kind, const std::string& id) const;
    // Records of a kind (of one parent when given), by sort key; limit < 0 for all.
    std::vector<Json> list(const char* kind,
                           const std::optional<std::string>& parent = std::nullopt,
                           bool descending = false, int64_t limit = -1) const;
    // Messages of a conversation whose seq is below (or above) a bound.
    std::vector<Json> listSorted(const char* kind, const std::string& parent, int64_t bound,
                                 bool below, int64_t limit) const;
    // The seq of the newest message of a conversation that the server
    // delivered (status 2, with a server id); 0 for none. Walks the
    // conversation from its newest end and stops at the first such message.
    int64_t newestDeliveredSeq(const std::string& conversationID) const;
    // Messages whose status is still "sending" (by a partial index, so a sign-in
    // does not read every message).
    std::vector<Json> sendingMessages() const;
    // Marks read, in one statement, the messages of a conversation with seq <=
    // upToSeq: userID's own delivered ones when own, else everyone else's.
    // Answers the ids it changed, newest first, at most keep of them.
    std::vector<std::string> markRead(const std::string& conversationID, const std::string& userID,
                                      bool own, int64_t upToSeq, size_t keep);
    bool remove(const char* kind, const std::string& id);
    void removeAll(const char* kind, const std::optional<std::string>& parent = std::nullopt);

    // Small named integers (next seq of a conversation, and the like).
    int64_t counter(const std::string& name) const;
    int64_t bump(const std::string& name);

    // Deterministic file name for a user id: safe characters kept, others hex-escaped.
    static std::string fileNameFor(const std::string& userID);

private:
    void exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::string path_;
};

}  // namespace fenk::imcore
