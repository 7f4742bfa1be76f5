#pragma once
#include <functional>
// The IM server's direct calls under "/im-api/msg/": read state and max seq of
// conversations, and clearing a conversation. Each needs the IM token in the
// "token" header, and the body's "userID" must be the token's user; a user
// only sees and clears conversations they belong to, and only a group's owner
// or an admin clears a group for everyone. Conversations are
// "si_<a>_<b>" (the two user ids in order) and "sg_<groupID>".
#include "backend/accounts/account_service.h"
#include "backend/messaging/member_list.h"

#include <QHash>
#include <QSet>
#include <optional>
#include <utility>
#include <variant>

namespace fenk::backend {

class ImService {
public:
    enum Code { kBadRequest = 1001, kNoToken = 1501, kWrongUser = 1502, kNoRight = 1503 };

    struct Conversation {
        MemberList members;
        qint64 maxSeq = 0;
        QHash<QString, qint64> hasReadSeq;  // by user
        QHash<QString, qint64> clearedSeq;  // by user: messages up to here are gone for them
        MemberList managers;                // a group's owner and admins (a list: few, and a set per group cost a kilobyte)
    };

    explicit ImService(AccountService& accounts) : accounts_(accounts) {}

    // Whether a one-to-one history may be cleared for the peer too (the configuration's switch).
    std::function<bool()> clearForBothAllowed = [] { return true; };

    // Builds conversations from the demo data's groups and conversations.
    void load(const Json& data);
    void install(RouteTable& routes);

    static QString singleID(const QString& a, const QString& b);
    static QString groupID(const QString& group) { return QStringLiteral("sg_") + group; }

    QHash<QString, Conversation> conversations;

    // Marks a conversation's read and cleared seqs (and a one-to-one's
    // members) changed: stored at the next commit.
    void touch(const QString& id) { changed_.insert(id); }
    // The marked ones, unmarked.
    QSet<QString> takeChanged() { return std::exchange(changed_, {}); }
    // What is stored of a conversation, and back (members only of one-to-one chats:
    // a group's come from its record).
    Json stateOf(const QString& id) const;
    void restore(const QString& id, const Json& state);

private:
    // The token's user when it matches the body's "userID"; else the refusal.
    std::variant<QString, HttpReply> caller(const HttpRequest& r, const Json& body) const;
    HttpReply readState(const HttpRequest& r);
    HttpReply clear(const HttpRequest& r);

    AccountService& accounts_;
    QSet<QString> changed_;
};

}  // namespace fenk::backend
