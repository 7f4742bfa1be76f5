/*
 * Handles invitations to a channel in two stages. invite() checks the whole list of users first;
 * then an owner's picks go straight to letIn, while an admin's are stored as requests in the
 * channel's settings. requests() shows these to the owner, and resolve() takes one off the list
 * and, when it is approved, passes the invitee to the same letIn. letIn itself either admits the
 * user through the relay or, for users who want to be asked, leaves an invitation in the join
 * book.
 */
#include "backend/channels/channel_invites.h"

#include "backend/channels/channel_book.h"
#include "backend/groups/group_join_book.h"
#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/program/route_reply.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QUuid>

namespace fenk::backend::channel_invites {

namespace {

namespace js = jsafe;

std::string inviteStd(const QString& t) {
    return t.toStdString();
}

QString inviteText(const Json& record, std::string_view key) {
    return QString::fromStdString(js::text(record, key));
}

Json idList(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(inviteStd(id));
    return out;
}

// Made anew for each use and dropped afterwards, so nothing may be kept in the book object itself
// between calls.
GroupJoinBook joinBook(LocalServer& server) {
    return GroupJoinBook(server.data, [] { return QDateTime::currentMSecsSinceEpoch(); });
}

// Puts invitee in at once, or leaves an invitation when they ask first;
// "joined" or "pending", or empty when the relay refused.
QString letIn(LocalServer& server, const QString& groupID, const QString& by, const QString& invitee) {
    if (server.relay.asksGroupConsent(invitee)) {
        auto book = joinBook(server);
        book.addInvite(groupID, by, invitee);
        return QStringLiteral("pending");
    }
    // Reached when the invitee does not ask to be consulted; an errCode of 0 means the relay has
    // taken them in.
    const Json answer = server.relay.groupAdmit(groupID, {invitee}, by);
    return js::integer(answer, "errCode") == 0 ? QStringLiteral("joined") : QString();
}

// Matches on the invitee alone, so a second admin's invitation of the same person adds no new
// request and the first inviter stays on record.
bool requestOpen(const Json& settings, const QString& invitee) {
    for (const Json& q : js::list(settings, "requests"))
        if (inviteText(q, "invitee") == invitee) return true;
    return false;
}

// Gives an empty name when neither a saved profile nor an account has one; it does not fall back
// to the user id.
QString nameOf(LocalServer& server, const QString& userID) {
    const auto* a = server.accounts.byUserID(userID);
    const Json& saved = js::object(js::object(server.data, "profiles"), userID.toStdString());
    return QString::fromStdString(js::text(saved, "nickname", a ? a->nickname.toStdString() : std::string()));
}

}  // namespace

HttpReply invite(LocalServer& server, ChannelBook& book, const Json& channel, const HttpRequest& r, const QString& me) {
    const int role = ChannelBook::roleOf(channel, me);
    if (role < 60) return routeRefusal("only admins invite to a channel", 403);
    const Json body = r.json();
    const Json& ids = js::list(body, "userIDs");
    // A missing "userIDs" ends here as well, as it reads like an empty list.
    if (ids.empty()) return routeRefusal("\"userIDs\" lists nobody");
    if (ids.size() > size_t(ChannelBook::kMaxInvitees)) return routeRefusal("too many users at once");
    const QString groupID = inviteText(channel, "groupID");
    QStringList picked;
    // This loop only checks and collects. One bad entry refuses the whole request before anybody
    // is admitted or a request is stored.
    for (const Json& v : ids) {
        if (!v.is_string()) return routeRefusal("\"userIDs\" holds texts only");
        const QString u = QString::fromStdString(v.get<std::string>());
        if (!server.accounts.byUserID(u)) return routeRefusal("no such user", 404);
        // People already in the channel and repeated ids are passed over and appear in none of the
        // three result lists. The test stands before the friendship check, so a subscriber who is
        // not a friend does not spoil the request.
        if (ChannelBook::roleOf(channel, u) || picked.contains(u)) continue;
        if (!privacy_prefs::areFriends(server.data, me, u)) return routeRefusal("only friends are invited", 403);
        picked << u;
    }
    // One bot that stays out of groups refuses the whole list, again before anything is changed.
    if (!group_rights::firstGroupShyBot(server.data, picked).isEmpty())
        return routeRefusal("this bot cannot be added to groups", 403);
    QStringList joined, pending, waiting;
    // Level 100 is the owner, who needs nobody's approval; admins from 60 up take the other
    // branch.
    if (role >= 100) {
        for (const QString& u : picked) {
            const QString outcome = letIn(server, groupID, me, u);
            (outcome == "joined" ? joined : pending) << u;
        }
    } else {
        // An admin's invitations wait for the owner's approval.
        Json& s = book.edit(groupID);
        // Settings without a usable list get an empty one, since push_back below needs an array.
        if (!s["requests"].is_array()) s["requests"] = Json::array();
        for (const QString& u : picked) {
            if (!requestOpen(s, u))
                s["requests"].push_back({{"id", inviteStd(QUuid::createUuid().toString(QUuid::Id128))},
                                         {"inviter", inviteStd(me)},
                                         {"invitee", inviteStd(u)},
                                         {"createdAt", QDateTime::currentMSecsSinceEpoch()}});
            // Reported as waiting even when an earlier request for the same person was already
            // open, because that one still waits for the owner.
            waiting << u;
        }
    }
    return HttpReply::json({{"joined", idList(joined)}, {"pending", idList(pending)}, {"waiting", idList(waiting)}});
}

HttpReply requests(LocalServer& server, const ChannelBook& book, const Json& channel, const QString& me) {
    if (ChannelBook::roleOf(channel, me) < 100) return routeRefusal("only the owner answers invitations", 403);
    Json out = Json::array();
    // New requests are added at the end and erasing keeps the order, so the oldest comes first.
    // The names are looked up at this moment, not taken from the request.
    for (const Json& q : js::list(book.settings(inviteText(channel, "groupID")), "requests")) {
        const QString inviter = inviteText(q, "inviter"), invitee = inviteText(q, "invitee");
        out.push_back({{"id", js::text(q, "id")},
                       {"inviter", inviteStd(inviter)},
                       {"inviterName", inviteStd(nameOf(server, inviter))},
                       {"invitee", inviteStd(invitee)},
                       {"inviteeName", inviteStd(nameOf(server, invitee))},
                       {"createdAt", js::integer(q, "createdAt")}});
    }
    return HttpReply::json({{"requests", out}});
}

HttpReply resolve(LocalServer& server, ChannelBook& book, const QString& requestID, const QString& me, bool approve) {
    // The request id does not say which channel it belongs to, so all channels are searched until
    // it turns up.
    for (const auto& [id, s] : js::object(server.data, "channels").items()) {
        const Json& list = js::list(s, "requests");
        for (size_t i = 0; i < list.size(); ++i) {
            if (inviteText(list[i], "id") != requestID) continue;
            const QString groupID = QString::fromStdString(id);
            const Json* g = book.channel(groupID);
            // Someone outside the channel gets the same 404 as for an unknown id and so does not
            // learn that the invitation exists. Members below the owner get the 403 that follows.
            if (!g || !ChannelBook::roleOf(*g, me)) return routeRefusal("no such invitation", 404);
            if (ChannelBook::roleOf(*g, me) < 100) return routeRefusal("only the owner answers invitations", 403);
            // A copy, because the erase below destroys the entry that list[i] refers to.
            const Json request = list[i];
            // The request is removed before the answer is carried out, whether it was approved or
            // declined, so a second answer to the same id finds nothing and gets 404.
            book.edit(groupID)["requests"].erase(i);
            const QString invitee = inviteText(request, "invitee");
            if (!approve) return HttpReply::json(Json::object());
            // The invitee may have subscribed on their own while the request waited; that counts
            // as joined and needs no second admission.
            if (ChannelBook::roleOf(*g, invitee)) return HttpReply::json({{"result", "joined"}});
            const QString outcome = letIn(server, groupID, me, invitee);
            if (outcome.isEmpty()) return routeRefusal("the invitee cannot join", 403);
            return HttpReply::json({{"result", inviteStd(outcome)}});
        }
    }
    return routeRefusal("no such invitation", 404);
}

}  // namespace fenk::backend::channel_invites
