#pragma once
// Ways into a group that the server decides on, kept in the data under
// "groupJoin": invite links ("links": token -> {groupID, by, expiresAt,
// maxUses, uses}) and invitations that wait for the invited user's consent
// ("invites": [{id, groupID, inviter, invitee, createdAt}]). Groups
// themselves stay with the relay; this book only reads them to check rights.
// Time comes from the injected clock, so expiry is tested without waiting.
#include "util/json.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace fenk::backend {

class GroupJoinBook {
public:
    static constexpr int kTokenLength = 16;
    static constexpr qint64 kMaxHours = 24 * 365;  // 0 = never expires
    static constexpr qint64 kMaxUses = 100'000;    // 0 = no limit
    static constexpr int kMaxInvitees = 500;       // user ids in one invitation
    static constexpr int kMaxLinksPerGroup = 200;

    struct Outcome {
        int status = 200;
        Json body = Json::object();
    };

    GroupJoinBook(Json& data, std::function<qint64()> now) : data_(data), now_(std::move(now)) {}

    // A live group (not dismissed) by id; null otherwise.
    const Json* group(const QString& groupID) const;
    // 100 owner, 60 admin, 20 member, 0 not in the group.
    static int roleOf(const Json& group, const QString& userID);
    // Members invite unless the group lets only its owner and admins do so.
    static bool mayInvite(const Json& group, const QString& userID);
    // Invite links are the owner's and the admins' holding inviteUsers.
    static bool mayShareLink(const Json& group, const QString& userID);
    // Joining by link or from the directory files a request first.
    static bool needsApproval(const Json& group, bool byLink);

    // POST /groups/{id}/invites: a new link of an owner or admin with inviteUsers.
    Outcome createLink(const QString& me, const QString& groupID, const Json& body, const QString& origin);
    // GET /invites/{token}: what the link leads to (404 when unknown, expired or used up).
    Outcome lookUp(const QString& token);
    // Counts one use of a link that was just followed.
    void useLink(const QString& token);

    // Records an invitation waiting for invitee; false when one is already open.
    bool addInvite(const QString& groupID, const QString& inviter, const QString& invitee);
    // GET /me/group-invites.
    Outcome invitesOf(const QString& me) const;
    // Takes my open invitation out of the book (answered); its record, or null.
    Json takeInvite(const QString& me, const QString& id);

    // "/join/" links carry tokens of these characters.
    static bool isToken(const QString& token);

private:
    Json& section(const char* key, bool array);
    const Json* link(const QString& token) const;

    Json& data_;
    std::function<qint64()> now_;
};

}  // namespace fenk::backend
