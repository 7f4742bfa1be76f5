// The relay's per-session requests: the sync after login, typing, presence
// and deletes that concern only the caller.
#include "backend/messaging/relay.h"

#include "util/json_safe.h"

#include <QWebSocket>

#include <algorithm>

namespace fenk::backend {

namespace {

using relay_json::reply;

std::string ss(const QString& t) {
    return t.toStdString();
}

}  // namespace

// Gathers the caller's friends, blocks, requests and groups, then adds the profile of each user
// these mention, so the client need not ask for them one by one. The set keeps a user who is both
// a friend and a group member from appearing twice.
Json Relay::sync(const QString& me) {
    const Json friends = friends_.friendsOf(me), blacks = friends_.blacksOf(me),
               requests = friends_.requestsOf(me), groups = groups_.joinedOf(me);
    QSet<QString> mentioned = {me};
    for (const Json& f : friends) mentioned.insert(relay_json::text(f, "friendUserID"));
    for (const Json& b : blacks) mentioned.insert(relay_json::text(b, "blockUserID"));
    for (const Json& r : requests) {
        mentioned.insert(relay_json::text(r, "fromUserID"));
        mentioned.insert(relay_json::text(r, "toUserID"));
    }
    for (const Json& g : groups)
        for (const Json& m : g["members"]) mentioned.insert(relay_json::text(m, "userID"));
    // Adds the peers of one-to-one chats, who may be neither friends nor in a shared group. Group
    // members were covered by the loop above.
    for (auto it = im_.conversations.constBegin(); it != im_.conversations.constEnd(); ++it)
        if (it.key().startsWith(QLatin1String("si_")) && it->members.contains(me))
            for (const QString& u : it->members) mentioned.insert(u);
    QStringList sorted(mentioned.begin(), mentioned.end());
    sorted.sort();
    Json users = Json::array();
    // A user whose profile is not an object, such as null, is left out.
    for (const QString& u : sorted)
        if (Json p = ctx_.profile(u); p.is_object()) users.push_back(std::move(p));
    return reply(0, "", {{"self", ctx_.profile(me)},
                         {"friends", friends},
                         {"blacks", blacks},
                         {"friendRequests", requests},
                         {"groups", groups},
                         {"groupApplications", groups_.applicationsOf(me)},
                         {"users", users}});
}

// Passes the typing state on to the other members without storing it, so someone offline does not
// learn of it later.
Json Relay::typing(const QString& me, const Json& frame) {
    const QString id = relay_json::text(frame, "conversationID");
    const auto it = im_.conversations.constFind(id);
    if (it == im_.conversations.constEnd() || !it->members.contains(me))
        return reply(kNotMember, "not a member of " + ss(id));
    const Json push = {{"type", "typing"},
                       {"conversationID", ss(id)},
                       {"userID", ss(me)},
                       {"focus", jsafe::flag(frame, "focus")}};
    // Members who block the caller are skipped, in groups too.
    for (const QString& u : it->members)
        if (u != me && !friends_.blocks(u, me)) pushTo(u, push);
    return reply(0, "");
}

// users_ maps sockets to user ids, and find over its iterators compares the ids. One open link is
// enough to be online.
Json Relay::statusOf(const QString& userID) const {
    const bool online = std::find(users_.cbegin(), users_.cend(), userID) != users_.cend();
    return {{"userID", ss(userID)},
            {"status", online ? 1 : 0},
            {"platformIDs", online ? Json::array({3}) : Json::array()}};
}

// Unknown users are dropped from the answer, which can be shorter than the request; the client
// must match by userID, not by position.
Json Relay::status(const Json& frame) {
    const QStringList ids = relayIDs(frame, "userIDs");
    if (ids.size() > 1000) return reply(kMalformed, "at most 1000 users at once");
    Json out = Json::array();
    for (const QString& u : ids)
        if (accounts_.byUserID(u)) out.push_back(statusOf(u));
    return reply(0, "", {{"statuses", out}});
}

Json Relay::subscribe(QWebSocket* socket, const Json& frame) {
    const QStringList ids = relayIDs(frame, "userIDs");
    QSet<QString>& mine = subscriptions_[socket];
    // A frame without "on" subscribes.
    const bool on = jsafe::flag(frame, "on", true);
    for (const QString& u : ids) {
        // Only existing accounts can be added, while removal does not ask, so a user whose account
        // is gone can still be dropped.
        if (on && accounts_.byUserID(u)) mine.insert(u);
        if (!on) mine.remove(u);
    }
    if (mine.size() > 3000) return reply(kMalformed, "at most 3000 subscriptions");
    // Answers with the present states, as announce() reports from then on.
    return status(frame);
}

// The status is worked out at the time of the call, so users_ must already show the link as opened
// or closed. The text is built once for all receivers.
void Relay::announce(const QString& userID) {
    const Json push = {{"type", "status"}, {"status", statusOf(userID)}};
    const QString text = QString::fromStdString(push.dump());
    for (auto it = subscriptions_.constBegin(); it != subscriptions_.constEnd(); ++it)
        if (it->contains(userID) && users_.contains(it.key())) it.key()->sendTextMessage(text);
}

// Hides messages from the caller's own pulls. The history keeps them, and other members still get
// them.
Json Relay::deleteMessages(const QString& me, const Json& frame) {
    const QString id = relay_json::text(frame, "conversationID");
    const auto it = im_.conversations.constFind(id);
    if (it == im_.conversations.constEnd() || !it->members.contains(me))
        return reply(kNotMember, "not a member of " + ss(id));
    const QStringList ids = relayIDs(frame, "clientMsgIDs");
    // The whole list is checked first, so one wrong id means nothing is hidden.
    for (const QString& m : ids) {
        const auto known = history_.find(ss(m));
        if (!known || known->first != id) return reply(kNotFound, "no such message " + ss(m));
    }
    hideFor(me, ids);
    return reply(0, "");
}

void Relay::hideFor(const QString& userID, const QStringList& clientMsgIDs) {
    Json& hidden = ctx_.object("hidden")[ss(userID)];
    // A user's first deletion finds null here and turns it into an array.
    if (!hidden.is_array()) hidden = Json::array();
    // An id already in the list is not added again, so repeating a delete changes nothing.
    for (const QString& m : clientMsgIDs)
        if (std::find(hidden.begin(), hidden.end(), Json(ss(m))) == hidden.end())
            hidden.push_back(ss(m));
}

// Moves the caller's cleared and read marks to the end of each of their conversations. With a
// maxSeq of 40, a device that sends no seq gets messages from 41 on. Other members get no read
// push from this.
Json Relay::clearAll(const QString& me) {
    for (auto it = im_.conversations.begin(); it != im_.conversations.end(); ++it)
        if (it->members.contains(me)) {
            it->clearedSeq[me] = it->hasReadSeq[me] = it->maxSeq;
            im_.touch(it.key());
        }
    return reply(0, "");
}

}  // namespace fenk::backend
