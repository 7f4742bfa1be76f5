/*
 * Puts the group joining rules behind HTTP routes for signed-in users. A handler asks the book
 * whether the step is allowed, has the relay carry out the change of membership, and then updates
 * links or invitations in the book. That order matters: a refusal by the relay returns before a
 * link use is counted or a new invitation is recorded. The handlers share one book, which works on
 * the server's own data, so group changes are visible to the next request.
 */
#include "backend/groups/group_join_routes.h"

#include "util/json_safe.h"

#include "backend/groups/group_join_book.h"
#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <QDateTime>

#include <memory>

namespace fenk::backend::group_join_routes {

namespace {

HttpReply joinReplyOf(const GroupJoinBook::Outcome& o) {
    return HttpReply::json(o.body, o.status);
}

std::string joinRouteStd(const QString& t) {
    return t.toStdString();
}

// The text in "ex" is parsed with exceptions off; if it is not a JSON object, the group counts as
// an ordinary one.
bool groupIsChannel(const Json& g) {
    const Json ex = Json::parse(g.value("ex", std::string()), nullptr, false);
    return ex.is_object() && ex.value("channel", false) == true;
}

// A relay answer (errCode, errMsg) as the HTTP reply of a refused join.
std::optional<HttpReply> relayRefusal(const Json& answer) {
    // A reply without "errCode" counts as success. The empty optional lets callers return early
    // with a single if.
    const int code = answer.value("errCode", 0);
    if (code == 0) return std::nullopt;
    // Code 1504 becomes 404, 1503 and 1505 become 403, and other non-zero codes become 400.
    const int status = code == 1504 ? 404 : code == 1505 || code == 1503 ? 403 : 400;
    return routeRefusal(answer.value("errMsg", std::string("refused")).c_str(), status);
}

// Walks the groups in stored order and filters before it counts, so the offset refers to matching
// groups and not to positions in the data.
HttpReply publicGroups(LocalServer& server, const GroupJoinBook& book, const HttpRequest& r) {
    const QString q = r.queryValue(QStringLiteral("q")).trimmed().left(100).toLower();
    // Text that is not a number gives 0, and a negative offset is raised to 0, so both start at
    // the first match.
    const int offset = std::max(0, r.queryValue(QStringLiteral("offset")).toInt());
    Json out = Json::array();
    int skipped = 0;
    const Json groups = server.data.value("groups", Json::array());
    for (const Json& g : groups) {
        if (!g.is_object() || g.value("public", false) != true || groupIsChannel(g)) continue;
        const QString id = QString::fromStdString(g.value("groupID", std::string()));
        // The book's lookup is used here to leave out dismissed groups, which may still carry the
        // public mark.
        if (!book.group(id)) continue;
        const QString name = QString::fromStdString(g.value("name", std::string()));
        if (!q.isEmpty() && !name.toLower().contains(q) && id != q) continue;
        // With offset 2 the first two matches are passed over (0 < 2, 1 < 2) and the third is the
        // first one listed.
        if (skipped++ < offset) continue;
        const auto members = g.find("members");
        out.push_back({{"groupID", joinRouteStd(id)},
                       {"groupName", joinRouteStd(name)},
                       {"faceURL", g.value("faceURL", std::string())},
                       {"memberCount", members != g.end() && members->is_array() ? members->size() : 0},
                       {"needApply", GroupJoinBook::needsApproval(g, false)}});
        // The page ends at kDirectoryPage entries. A caller gets the following page by adding the
        // number of groups received to its offset.
        if (int(out.size()) >= kDirectoryPage) break;
    }
    return HttpReply::json({{"groups", out}});
}

// Sorts the named users into those added at once and those who must agree first. The whole list is
// checked before anything changes, so one unknown id refuses the request with nobody added.
HttpReply inviteMembers(LocalServer& server, GroupJoinBook& book, const HttpRequest& r, const QString& me) {
    const QString groupID = r.params.value(QStringLiteral("id"));
    const Json body = r.json();
    const Json* g = book.group(groupID);
    if (!g || !GroupJoinBook::roleOf(*g, me)) return routeRefusal("no such group", 404);
    // A channel's invitations follow its own rules (the owner approves its admins').
    if (groupIsChannel(*g)) return routeRefusal("channels invite through /channels/{id}/invite", 403);
    if (!GroupJoinBook::mayInvite(*g, me)) return routeRefusal("only the owner or an admin invites to this group", 403);
    const auto ids = body.is_object() ? body.find("userIDs") : body.end();
    if (ids == body.end() || !ids->is_array() || ids->empty()) return routeRefusal("\"userIDs\" lists nobody");
    if (ids->size() > size_t(GroupJoinBook::kMaxInvitees)) return routeRefusal("too many users at once");
    QStringList direct, pending, joined;
    for (const Json& v : *ids) {
        if (!v.is_string()) return routeRefusal("\"userIDs\" holds texts only");
        const QString u = QString::fromStdString(v.get<std::string>());
        if (!server.accounts.byUserID(u)) return routeRefusal("no such user", 404);
        // Members and repeated ids are passed over without an error and show up in neither list.
        // For [a, a, b] with b already a member, only a is handled.
        if (GroupJoinBook::roleOf(*g, u) || direct.contains(u) || pending.contains(u)) continue;
        (server.relay.asksGroupConsent(u) ? pending : direct) << u;
    }
    // Covers both lists, so a bot that refuses groups stops the request before the relay is called
    // or an invitation is stored.
    if (!group_rights::firstGroupShyBot(server.data, direct + pending).isEmpty())
        return routeRefusal("this bot cannot be added to groups", 403);
    // Direct additions go first because the relay can refuse them; in that case the pending
    // invitations are not written either.
    if (!direct.isEmpty()) {
        const Json answer = server.relay.groupAdmit(groupID, direct, me);
        if (auto refused = relayRefusal(answer)) return *refused;
        joined = direct;
    }
    // The result is not needed: a user whose invitation is already open is still reported as
    // pending.
    for (const QString& u : pending) book.addInvite(groupID, me, u);
    Json joinedJson = Json::array(), pendingJson = Json::array();
    for (const QString& u : joined) joinedJson.push_back(joinRouteStd(u));
    for (const QString& u : pending) pendingJson.push_back(joinRouteStd(u));
    return HttpReply::json({{"joined", joinedJson}, {"pending", pendingJson}});
}

// Rests on lookUp for the state of the link and the right of its maker, then either files a
// request or admits the caller at once.
HttpReply joinByLink(LocalServer& server, GroupJoinBook& book, const QString& token, const QString& me) {
    const GroupJoinBook::Outcome found = book.lookUp(token);
    if (found.status != 200) return joinReplyOf(found);
    const QString groupID = QString::fromStdString(jsafe::text(found.body, "groupID"));
    const Json* g = book.group(groupID);
    if (!g) return routeRefusal("this invite link is invalid or has expired", 404);
    // Someone already in the group gets a plain success and uses up nothing, so opening the link
    // twice does not spend a limited link.
    if (GroupJoinBook::roleOf(*g, me)) return HttpReply::json({{"groupID", joinRouteStd(groupID)}, {"needApply", false}});
    if (jsafe::flag(found.body, "needApply")) {
        // The owner and admins answer the request as any other application.
        const Json answer = server.relay.groupFrame(me, "groupJoin", {{"groupID", joinRouteStd(groupID)},
                                                                      {"joinSource", 4}});
        if (auto refused = relayRefusal(answer)) return *refused;
        // Filing the request is what counts as a use, whether or not it is later approved. With
        // maxUses 1, one application closes the link.
        book.useLink(token);
        return HttpReply::json({{"groupID", joinRouteStd(groupID)}, {"needApply", true}});
    }
    // The joining user is also passed as the acting user, since no inviter takes part in this
    // step.
    const Json answer = server.relay.groupAdmit(groupID, {me}, me);
    if (auto refused = relayRefusal(answer)) return *refused;
    book.useLink(token);
    return HttpReply::json({{"groupID", joinRouteStd(groupID)}, {"needApply", false}});
}

// The book stores ids only, so the nickname is added here from the accounts and follows later
// changes of name. An inviter without an account gets an empty name.
HttpReply myInvites(LocalServer& server, const GroupJoinBook& book, const QString& me) {
    GroupJoinBook::Outcome o = book.invitesOf(me);
    for (Json& i : o.body["invites"]) {
        const auto* who = server.accounts.byUserID(QString::fromStdString(i.value("inviter", std::string())));
        i["inviterName"] = who ? joinRouteStd(who->nickname) : std::string();
    }
    return joinReplyOf(o);
}

// Serves both accept and decline. The invitation is taken out of the book in either case, so
// declining needs no further step.
HttpReply answerInvite(LocalServer& server, GroupJoinBook& book, const QString& id, const QString& me, bool accept) {
    const Json invite = book.takeInvite(me, id);
    if (!invite.is_object()) return routeRefusal("no such invitation", 404);
    if (!accept) return HttpReply::json(Json::object());
    const QString groupID = QString::fromStdString(invite.value("groupID", std::string()));
    const Json* g = book.group(groupID);
    if (!g) return routeRefusal("the group no longer exists", 404);
    // The invitation stands only while its inviter may still invite.
    if (!GroupJoinBook::roleOf(*g, me) &&
        !GroupJoinBook::mayInvite(*g, QString::fromStdString(invite.value("inviter", std::string()))))
        return routeRefusal("the inviter can no longer invite to this group", 403);
    // A user who got in some other way since the invitation skips both the inviter check and the
    // relay call, and gets the normal success answer.
    if (!GroupJoinBook::roleOf(*g, me)) {
        const Json answer = server.relay.groupAdmit(groupID, {me}, me);
        if (auto refused = relayRefusal(answer)) return *refused;
    }
    return HttpReply::json({{"groupID", joinRouteStd(groupID)}});
}

}  // namespace

// Call once the server's data can be referred to for good: the book keeps a reference to it and
// the handlers keep a plain pointer to the server, so the server must outlive them.
void install(LocalServer& server, std::function<qint64()> now) {
    if (!now) now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Shared ownership keeps the book alive as long as a handler holds it, after this function has
    // returned.
    auto book = std::make_shared<GroupJoinBook>(server.data, std::move(now));
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/groups/public"), [s, book](const HttpRequest& r, const QString&) {
        return publicGroups(*s, *book, r);
    });
    server.addAuthed("POST", QStringLiteral("/biz/groups/{id}/invites"),
                     [s, book](const HttpRequest& r, const QString& me) {
                         const Json body = r.json();
                         // A blank body is accepted and means a link with no limits; a body that
                         // has content but is not a JSON object is refused instead of being read
                         // as "no limits".
                         if (!body.is_object() && !r.body.trimmed().isEmpty())
                             return routeRefusal("the body must be a JSON object");
                         return joinReplyOf(book->createLink(me, r.params.value(QStringLiteral("id")),
                                                             body.is_object() ? body : Json::object(),
                                                             s->http.origin().toString()));
                     });
    server.addAuthed("POST", QStringLiteral("/biz/groups/{id}/members/invite"),
                     [s, book](const HttpRequest& r, const QString& me) { return inviteMembers(*s, *book, r, me); });
    // Only previews the link; the use is counted by the join route.
    server.addAuthed("GET", QStringLiteral("/biz/invites/{token}"), [book](const HttpRequest& r, const QString&) {
        return joinReplyOf(book->lookUp(r.params.value(QStringLiteral("token"))));
    });
    server.addAuthed("POST", QStringLiteral("/biz/invites/{token}/join"),
                     [s, book](const HttpRequest& r, const QString& me) {
                         return joinByLink(*s, *book, r.params.value(QStringLiteral("token")), me);
                     });
    server.addAuthed("GET", QStringLiteral("/biz/me/group-invites"),
                     [s, book](const HttpRequest&, const QString& me) { return myInvites(*s, *book, me); });
    server.addAuthed("POST", QStringLiteral("/biz/group-invites/{id}/accept"),
                     [s, book](const HttpRequest& r, const QString& me) {
                         return answerInvite(*s, *book, r.params.value(QStringLiteral("id")), me, true);
                     });
    server.addAuthed("POST", QStringLiteral("/biz/group-invites/{id}/decline"),
                     [s, book](const HttpRequest& r, const QString& me) {
                         return answerInvite(*s, *book, r.params.value(QStringLiteral("id")), me, false);
                     });
}

}  // namespace fenk::backend::group_join_routes
