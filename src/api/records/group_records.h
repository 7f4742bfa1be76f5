#pragma once
// Replies of the group and invitation endpoints.
#include "util/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace fenk::api {

// Preview of an invitation link.
struct InviteInfo {
    QString groupID;  // required: a reply without a text "groupID" throws BadReply
    QString groupName;
    qint64 memberCount = 0;
    bool needApply = false;
    static InviteInfo fromJson(const Json& j);
};

// Outcome of inviting members.
struct InviteResult {
    QStringList joined, pending;  // pending ones must consent first
    static InviteResult fromJson(const Json& j);
    QString message() const;
};

// An invitation into a group that waits for my consent.
struct GroupInvite {
    QString id, groupID, groupName, inviter, inviterName;
    std::optional<QDateTime> createdAt;  // local time
    static GroupInvite fromJson(const Json& j);
    QString text() const;
};

// The back end refuses to add members who accept groups only with consent
// with this phrase; the creator then invites them instead.
bool needsInviteConsent(const std::exception& error);

}  // namespace fenk::api
