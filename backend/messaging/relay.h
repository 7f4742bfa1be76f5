#pragma once
#include <functional>
// The IM server's websocket ("/im-ws" on the program's own port): relays
// messages between signed-in users and keeps them in server order.
//
// Frames are JSON text. A request carries a number "id"; its answer is
//   {"type": "reply", "id", "errCode", "errMsg", "data"}   (errCode 0: done)
// A frame that cannot be read at all (not JSON, not an object, no "type",
// binary) gets {"type": "error", "errCode": 1001, "errMsg"}; the link stays up.
// Requests:
//   login  {"userID", "token"}  first (within 5 s, or the link closes), with the IM token from sign-in; the token
//          must be the user's (1501 missing/unknown token, 1502 another user's)
//   send   {"message"}  sendID must be the logged-in user (1502); recvID a known
//          user or groupID a group the sender is in (1503); answered with
//          {"seq", "serverMsgID", "sendTime"}. The same clientMsgID sent again
//          is answered from the stored message, never stored twice. A text
//          over 16,000 UTF-16 units or a message over 256 KiB is refused
//          (1001, relay_frame.h).
//   read   {"conversationID"}  marks all read; the others get a "read" push
//          {"conversationID", "userID", "hasReadSeq", "msgIDList", "readTime",
//          "sessionType"}: everything up to hasReadSeq is read, msgIDList
//          names only the newest kReadPushIDs of it
//   revoke {"conversationID", "clientMsgID"}  the sender within the window, or in
//          a group its owner or an admin holding "deleteMessages"
//   pull   {"seqs": {conversationID: seq}}  -> {"messages", "more"}: messages of
//          the user's conversations after the given seqs (0 when absent), in
//          order; a page holds at most kPullLimit messages and about kPullBytes
//   group  {"groupID", "add": [userID], "remove": [userID]}  the owner adds and
//          removes, a member may remove only themself
//   ping
// Groups (relay_groups.h). Each change answers, and pushes to every member
// and to those it removed, the group's whole state
//   {"group": {groupID, groupName, ownerUserID, status, ...}, "members":
//    [{userID, nickname, roleLevel, muteEndTime, joinTime, ...}], "rev",
//    "change", "operatorUserID"}  (push type "groupState"; "rev" grows by one
//   at every change, so a core keeps the newest). Rights: 1503 not a member,
//   1504 no such group or user, 1505 owner or admin needed. An admin acts only
//   with the matching right of its record (group_routes.h): kicking and muting
//   need "banUsers", editing "changeInfo", answering "inviteUsers", making
//   admins "addAdmins".
//   groupCreate {"group": {groupID?, groupName, notification, introduction,
//               faceURL, ex, needVerification}, "memberIDs", "adminIDs"}
//   groupInvite {"groupID", "userIDs"}  a member (owner or admin when
//               needVerification is 1)
//   groupKick {"groupID", "userIDs"}  owner or admin, only lower roles
//   groupQuit {"groupID"}  a member other than the owner
//   groupDismiss {"groupID"}  the owner; the state has status 2, no members
//   groupTransfer {"groupID", "userID"}  the owner, to a member
//   groupSetInfo {"groupID", "info"}  owner or admin
//   groupMute {"groupID", "mute": bool}  owner or admin (status 3: only they send)
//   groupMuteMember {"groupID", "userID", "seconds"}  owner or admin, lower roles
//   groupSetMember {"groupID", "userID", "info": {nickname, roleLevel}}  oneself,
//               or owner/admin for lower roles; roleLevel 20/60 by the owner,
//               or by an admin with "addAdmins" (promoting a member, or
//               unmaking an admin it promoted)
//   groupJoin {"groupID", "reqMsg"}  needVerification 2 joins at once
//               ({"joined": true} and the state); else an application
//               ({"joined": false, "application"}) pushed as
//               {"type": "groupApplication", "application"} to owner, admins
//               and the applicant
//   groupAnswer {"groupID", "userID", "accept": bool, "handleMsg"}  owner or
//               admin; the handled application is pushed as above
// Friends and users (relay_friends.h); 1506: the other user blacklisted you.
//   friendRequest {"toUserID", "reqMsg"}  -> {"request"}, pushed to the other
//               as {"type": "friendRequest", "request"}
//   friendAnswer {"fromUserID", "accept": bool, "handleMsg"}  an open request
//               to the caller; pushed to its sender as {"type": "friendAnswer",
//               "request"} (handleResult 1 accepted, -1 refused)
//   friendDelete {"userID"}  both sides; the other gets {"type":
//               "friendDeleted", "userID": the caller}
//   friendRemark {"userID", "remark"}  black {"userID", "add": bool}
//   users {"userIDs"} -> {"users": [{userID, nickname, faceURL, ex}]}
//   selfInfo {"nickname", "faceURL", "ex"}  pushed to friends and group
//               members as {"type": "userInfo", "user"}
// Session (relay_session.cpp):
//   sync  -> {"self", "friends", "blacks", "friendRequests", "groups" (states),
//            "groupApplications", "users" (everyone these mention)}
//   typing {"conversationID", "focus": bool}  pushed to the conversation's
//            other members as {"type": "typing", "conversationID", "userID", "focus"}
//   status {"userIDs"} -> {"statuses": [{userID, status (1 online), platformIDs}]}
//   subscribe {"userIDs", "on": bool}  then {"type": "status", "status"} when
//            one of them comes or goes
//   deleteMessages {"conversationID", "clientMsgIDs"}  gone for the caller
//            only: pulls leave them out
//   clearAll  every conversation of the caller emptied, for the caller only
// Pushes (no id): {"type": "msg", "message"}, {"type": "read", "conversationID",
// "userID", "msgIDList", "hasReadSeq", "readTime", "sessionType"},
// {"type": "revoke", "conversationID", "revoked"}, {"type": "group", "groupID",
// "memberIDs", "added", "removed"}, {"type": "business", "notice": a business
// notice's JSON text}, and those above.
#include "backend/accounts/account_service.h"
#include "backend/messaging/im_service.h"
#include "backend/messaging/relay_context.h"
#include "backend/messaging/relay_friends.h"
#include "backend/groups/relay_groups.h"
#include "backend/messaging/relay_history.h"

#include <QObject>

#include <functional>
#include <optional>
#include <QWebSocketServer>

class QWebSocket;
class QTcpSocket;

namespace fenk::backend {

class HttpServer;

class Relay : public QObject {
public:
    enum Code { kMalformed = 1001, kNoToken = 1501, kWrongUser = 1502, kNotMember = 1503,
                kNotFound = 1504, kNoRight = 1505, kBlacklisted = 1506, kMuted = 1507 };

    // A link must log in within this, or it is closed.
    int loginDeadlineMs = 5'000;
    // Links not yet logged in from one address at most: a new one past it
    // closes the oldest, so a peer opening links in bulk crowds out only its own.
    static constexpr int kMaxUnsignedPerPeer = 8;
    // Logged-in links of one user at most (devices and their reconnects): a
    // login past it closes that user's oldest link.
    static constexpr int kMaxLinksPerUser = 16;
    // Messages in one pull answer at most ("more" says there are others).
    static constexpr qsizetype kPullLimit = 1000;
    // Bytes of messages in one pull answer at most (past the first message):
    // an answer stays a fraction of any frame limit, whatever the script.
    static constexpr qsizetype kPullBytes = 192 * 1024;
    // Ids named in one "read" push at most: a chat read over any backlog
    // costs the same small frame (its hasReadSeq covers the rest).
    static constexpr qsizetype kReadPushIDs = 200;

    Relay(AccountService& accounts, ImService& im, Store& store, QObject* parent = nullptr);
    ~Relay() override;

    // After im.load(data): binds to data, restores the stored conversations
    // and, on a first start, stores the seed's messages.
    void load(Json& data);
    // The relayed messages.
    RelayHistory& history() { return history_; }
    // A first start: the seed's conversations become stored messages.
    void seedHistory(const Json& data);
    // A first start from an old state file: its "history" ({id: [message]}) is stored.
    void importHistory(const Json& history);
    // Serves "/im-ws" on the server's port.
    void install(HttpServer& http);

    // Drops every link at once (a network loss, for tests).
    void dropAll();
    // While true, new links are answered 503 (the server is away, for tests).
    void setRefusing(bool refusing) { refusing_ = refusing; }
    // Links that completed login.
    int loggedIn() const;
    // Ends at once the links logged in with these tokens (their digests: devices signed out).
    void dropTokens(const QStringList& imTokenDigests);
    // Whether a link is logged in with this token (its digest, as sessions keep it) now.
    bool linked(const QString& imTokenDigest) const { return tokens_.values().contains(imTokenDigest); }
    // The stored message at a seq of a conversation, if any.
    std::optional<Json> messageAt(const QString& conversationID, qint64 seq) { return history_.at(conversationID, seq); }
    // The stored message with this clientMsgID and its conversation, if any.
    std::optional<std::pair<QString, Json>> findMessage(const std::string& clientMsgID) {
        return history_.find(clientMsgID);
    }
    // Told of every message a user sent once it is stored and pushed.
    std::function<void(const Json& stored)> onSent;
    // The seq up to which a member may not read a conversation (0: all of
    // it); pulls, searches and translations leave those messages out.
    std::function<qint64(const QString& conversationID, const QString& user)> hiddenThroughHook;
    qint64 hiddenThrough(const QString& conversationID, const QString& user) const {
        return hiddenThroughHook ? hiddenThroughHook(conversationID, user) : 0;
    }
    // Writes a tip of the server (a custom message whose data is tipData's
    // JSON text) into the one-to-one chat of from and to, shown as from's,
    // and pushes it to both; false when either user is unknown.
    bool writeTip(const QString& from, const QString& to, const Json& tipData);
    // Sends a message as userID (one the server held for them): checked and
    // relayed as their link's send is, and pushed to their own links as well.
    Json sendAs(const QString& userID, const Json& message);
    // Keeps these messages out of the user's later pulls (deleted for them).
    void hideFor(const QString& userID, const QStringList& clientMsgIDs);
    // How long after sending a sender may still revoke (ms); group owners and
    // admins revoke any message of their group.
    std::function<qint64()> revokeWindowMs = [] { return qint64(24) * 3'600'000; };
    // A group frame answered as if me had sent it over a link (rights are
    // checked and the change pushed as usual); the reply body, errCode 0 when done.
    RelayGroups& groups() { return groups_; }
    // Told after users left a group (removed, quit) or it was dismissed.
    std::function<void(const QString& groupID, const QSet<QString>& users)>& membersGoneHook() {
        return ctx_.membersGone;
    }
    Json groupFrame(const QString& me, const std::string& type, const Json& frame) {
        auto answer = groups_.handle(me, type, frame);
        return answer ? *answer : Json{{"errCode", int(kMalformed)}, {"errMsg", "not a group frame"}};
    }
    // Puts users into a group on the server's own authority (accepted
    // invitations, invite links); pushed as every change; errCode 0 when done.
    Json groupAdmit(const QString& groupID, const QStringList& users, const QString& by) {
        return groups_.admit(groupID, users, by);
    }
    bool asksGroupConsent(const QString& userID) const { return groups_.asksConsent(userID); }
    // Pushes a business notice (its JSON text) to every link of the user.
    void pushNotice(const QString& userID, const Json& notice) {
        pushTo(userID, Json{{"type", "business"}, {"notice", notice.dump()}});
    }
    // Whether the user has a logged-in link now (calls ring only online users).
    bool online(const QString& userID) const;
    // Pushes a business notice only to the links of one device of the user
    // (relay_tips.cpp).
    void pushNoticeToDevice(const QString& userID, const QString& deviceID, const Json& notice);

private:
    // Conversations found in the stored messages join the IM server's (first start).
    void adoptStoredConversations();
    void accept(QTcpSocket* socket);
    void adopt(QWebSocket* socket);
    void onText(QWebSocket* socket, const QString& text);
    Json handle(QWebSocket* socket, const std::string& type, const Json& frame);
    Json login(QWebSocket* socket, const Json& frame);
    Json send(const QString& me, const Json& frame);
    Json read(const QString& me, const Json& frame);
    Json revoke(const QString& me, const Json& frame);
    Json pull(const QString& me, const Json& frame);
    // relay_session.cpp
    Json sync(const QString& me);
    Json typing(const QString& me, const Json& frame);
    Json status(const Json& frame);
    Json subscribe(QWebSocket* socket, const Json& frame);
    Json deleteMessages(const QString& me, const Json& frame);
    Json clearAll(const QString& me);
    Json statusOf(const QString& userID) const;
    // Tells the subscribers of userID that it came or went.
    void announce(const QString& userID);
    Json group(const QString& me, const Json& frame);
    void pushTo(const QString& userID, const Json& frame);
    Json* groupRecord(const QString& groupID);

    AccountService& accounts_;
    ImService& im_;
    Store& store_;
    Json* data_ = nullptr;
    RelayContext ctx_{accounts_, im_};
    RelayGroups groups_{ctx_};
    RelayFriends friends_{ctx_};
    QHash<QWebSocket*, QSet<QString>> subscriptions_;  // whose comings and goings each link hears
    RelayHistory history_{store_};
    QWebSocketServer server_;
    QHash<QWebSocket*, QString> users_;  // every open link; empty until login
    QHash<QWebSocket*, QString> tokens_;  // the digest of the token each link logged in with
    QHash<QWebSocket*, quint64> since_;   // when each link opened or logged in, in arrival order
    quint64 arrivals_ = 0;
    // Closes the oldest of these links other than keep; done after any walk of users_.
    void closeOldest(const QList<QWebSocket*>& links, int keepAtMost);
    bool refusing_ = false;
};

}  // namespace fenk::backend
