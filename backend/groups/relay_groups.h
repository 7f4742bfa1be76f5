#pragma once
// The IM server's groups: creation, members, roles, mutes, join applications.
// Rights are checked here as a real server does (owner, admin, member); every
// change is pushed to every member's links (and to those it removed) as the
// group's whole state, so cores converge whatever they missed.
#include "backend/messaging/relay_context.h"

#include <QHash>

#include <optional>

namespace fenk::backend {

class RelayGroups {
public:
    enum Role : int { kOwner = 100, kAdmin = 60, kMember = 20 };

    explicit RelayGroups(RelayContext& ctx) : ctx_(ctx) {}

    // Answers a group frame; nullopt for a type that is not one of these.
    std::optional<Json> handle(const QString& me, const std::string& type, const Json& frame);
    // Why me may not send to the group now (dismissed, muted); nullopt when allowed.
    std::optional<Json> sendRefusal(const QString& me, const QString& groupID);
    // {"group", "members", "rev"} of each group me is in.
    Json joinedOf(const QString& me);
    // Open and handled join applications me made or may answer.
    Json applicationsOf(const QString& me);
    // Everyone sharing a group with me.
    QSet<QString> coMembers(const QString& me);
    // Adds users the server let in (an accepted invitation, an invite link):
    // the change is pushed as any other; errCode 0 when done.
    Json admit(const QString& groupID, const QStringList& users, const QString& by);
    // Takes a user whose account is gone (a deleted bot) out of every group.
    void dropUser(const QString& userID);
    // Whether the user wants to be asked before being put into a group.
    bool asksConsent(const QString& userID) const;
    // Marks a group as a broadcast channel on the server's own authority
    // (only its owner and admins invite from then on) and pushes the change.
    Json markChannel(const QString& groupID, const QString& by);

    // The group record as kept in data; null when unknown.
    Json* find(const QString& groupID);
    // 100 owner, 60 admin, 20 member, 0 not a member.
    static int roleOf(const Json& g, const QString& userID);
    // Whether the user holds one admin right ("changeInfo", "banUsers", ...):
    // the owner all, members none, an admin what its record grants (all but
    // "addAdmins" while it has no record).
    static bool holds(const Json& g, const QString& userID, const char* right);
    // The admin record {"rights", "title", "promotedBy"} of a user; null when none.
    static const Json* adminRecord(const Json& g, const QString& userID);

private:
    // The group as cores keep it.
    Json state(const Json& g);
    // The state as viewer may see it: a channel's subscribers get no member
    // list but their own record.
    Json stateFor(const Json& g, const QString& viewer);
    static Json ownRecord(const Json& members, const QString& userID);
    // Bumps the group's revision and pushes its state to members and former
    // (of a channel: the managers, and the subscribers a change concerns).
    Json publish(Json& g, const QSet<QString>& former, const char* change, const QString& by);
    // Records who it adds, for the publish that follows.
    void addMembers(Json& g, const QStringList& users);
    void removeMembers(Json& g, const QStringList& users);
    void pushApplication(const Json& g, const Json& application);
    // An invitation waiting for to's consent (data "groupInvites"), pushed to them.
    void recordInvitation(const Json& g, const QString& by, const QString& to);

    Json create(const QString& me, const Json& frame);
    Json invite(const QString& me, Json& g, const Json& frame);
    Json kick(const QString& me, Json& g, const Json& frame);
    Json quit(const QString& me, Json& g);
    Json dismiss(const QString& me, Json& g);
    Json transfer(const QString& me, Json& g, const Json& frame);
    Json setInfo(const QString& me, Json& g, const Json& frame);
    Json mute(const QString& me, Json& g, const Json& frame);
    Json muteMember(const QString& me, Json& g, const Json& frame);
    Json setMember(const QString& me, Json& g, const Json& frame);
    Json join(const QString& me, Json& g, const Json& frame);
    Json answer(const QString& me, Json& g, const Json& frame);

    RelayContext& ctx_;
    QSet<QString> joiners_;  // added since the last publish
    // Where each group sits in data "groups" (find is on every group frame and send).
    QHash<QString, qsizetype> where_;
    const Json* indexedArray_ = nullptr;
    size_t indexedSize_ = 0;
};

}  // namespace fenk::backend
