#pragma once
// The IM server's friends: requests and their answers, deleting, remarks, the
// blacklist, and users' public records. A request or answer reaches the other
// user's links; a user who blacklisted someone gets no requests or messages
// from them.
#include "backend/messaging/relay_context.h"

#include <optional>

namespace fenk::backend {

class RelayFriends {
public:
    explicit RelayFriends(RelayContext& ctx) : ctx_(ctx) {}

    // Answers a friend or user frame; nullopt for a type that is not one of these.
    std::optional<Json> handle(const QString& me, const std::string& type, const Json& frame);
    // True when owner has blacklisted other.
    bool blocks(const QString& owner, const QString& other);
    bool friends(const QString& a, const QString& b);
    // me's friends {"friendUserID", "nickname", "faceURL", "remark"}, blacklist
    // entries {"blockUserID", "nickname", "faceURL"} and requests me made or got.
    Json friendsOf(const QString& me);
    Json blacksOf(const QString& me);
    Json requestsOf(const QString& me);
    QStringList friendIDs(const QString& me);

private:
    Json request(const QString& me, const Json& frame);
    Json answer(const QString& me, const Json& frame);
    Json remove(const QString& me, const Json& frame);
    Json remark(const QString& me, const Json& frame);
    Json black(const QString& me, const Json& frame);
    Json users(const Json& frame);
    Json setSelf(const QString& me, const Json& frame);

    RelayContext& ctx_;
};

}  // namespace fenk::backend
