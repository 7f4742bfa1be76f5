/*
 * Answers the friend and user frames of one caller, me, against the shared JSON that RelayContext
 * points to; the class keeps no state of its own. handle() picks the handler by type. A refused
 * frame gets a reply with an error code and leaves the friend data as it was; an accepted one
 * edits the member concerned and, for requests, answers, deletions and profile changes, also
 * pushes a frame to the other users. Friendship is looked up through friend_index, the blacklist
 * by reading the owner's list.
 */
#include "backend/messaging/relay_friends.h"
#include "backend/messaging/friend_index.h"

#include "util/json_safe.h"

#include <QDateTime>

namespace fenk::backend {

namespace {

using relay_json::reply;
using relay_json::text;
namespace code = relay_code;

std::string fs(const QString& t) {
    return t.toStdString();
}

// A friendship is one array of two ids, and either order matches: ["u1", "u2"] is a pair for (u1,
// u2) and for (u2, u1). An entry of another shape matches nobody, so remove() passes over it.
bool isPair(const Json& p, const QString& a, const QString& b) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) return false;
    const QString x = QString::fromStdString(p[0].get<std::string>()),
                  y = QString::fromStdString(p[1].get<std::string>());
    return (x == a && y == b) || (x == b && y == a);
}

}  // namespace

std::optional<Json> RelayFriends::handle(const QString& me, const std::string& type,
                                         const Json& frame) {
    if (type == "friendRequest") return request(me, frame);
    if (type == "friendAnswer") return answer(me, frame);
    if (type == "friendDelete") return remove(me, frame);
    if (type == "friendRemark") return remark(me, frame);
    if (type == "black") return black(me, frame);
    if (type == "users") return users(frame);
    if (type == "selfInfo") return setSelf(me, frame);
    return std::nullopt;
}

bool RelayFriends::blocks(const QString& owner, const QString& other) {
    // c_str() points into a temporary that lives until the end of this full expression, which is
    // long enough because relayIDs() returns a list of its own. An owner with no stored list
    // blocks nobody.
    return relayIDs(ctx_.object("blacks"), fs(owner).c_str()).contains(other);
}

bool RelayFriends::friends(const QString& a, const QString& b) {
    ctx_.array("friends");
    return ctx_.data && friend_index::areFriends(*ctx_.data, a, b);
}

QStringList RelayFriends::friendIDs(const QString& me) {
    ctx_.array("friends");
    return ctx_.data ? friend_index::friendsOf(*ctx_.data, me) : QStringList();
}

Json RelayFriends::friendsOf(const QString& me) {
    const Json remarks = ctx_.object("remarks").value(fs(me), Json::object());
    Json out = Json::array();
    for (const QString& f : friendIDs(me)) {
        const Json p = ctx_.profile(f);
        // An id without an account has a null profile; it is left out of the answer, though its
        // pair stays in "friends".
        if (!p.is_object()) continue;
        out.push_back({{"friendUserID", fs(f)},
                       {"nickname", p["nickname"]},
                       {"faceURL", p["faceURL"]},
                       {"remark", remarks.is_object() ? remarks.value(fs(f), std::string()) : ""}});
    }
    return out;
}

Json RelayFriends::blacksOf(const QString& me) {
    Json out = Json::array();
    for (const QString& u : relayIDs(ctx_.object("blacks"), fs(me).c_str())) {
        const Json p = ctx_.profile(u);
        if (p.is_object())
            out.push_back({{"blockUserID", fs(u)}, {"nickname", p["nickname"]},
                           {"faceURL", p["faceURL"]}});
    }
    return out;
}

Json RelayFriends::requestsOf(const QString& me) {
    Json out = Json::array();
    // Answered requests are listed too: handleResult is not looked at, so 0, 1 and -1 can all
    // appear.
    for (const Json& r : ctx_.array("friendRequests"))
        if (r.is_object() && (text(r, "fromUserID") == me || text(r, "toUserID") == me))
            out.push_back(r);
    return out;
}

Json RelayFriends::request(const QString& me, const Json& frame) {
    const QString to = text(frame, "toUserID");
    if (to.isEmpty() || !ctx_.known(to)) return reply(code::kNotFound, "no such user");
    if (to == me) return reply(code::kMalformed, "a friend request to oneself");
    // The receiver is the owner here: it is their blacklist that counts, not the caller's.
    if (blocks(to, me)) return reply(code::kBlacklisted, "the user does not take requests from you");
    if (friends(me, to)) return reply(code::kMalformed, "already friends");
    const Json from = ctx_.profile(me), other = ctx_.profile(to);
    const Json r = {{"fromUserID", fs(me)},
                    {"fromNickname", from.value("nickname", fs(me))},
                    {"fromFaceURL", from.value("faceURL", std::string())},
                    {"toUserID", fs(to)},
                    {"toNickname", other.value("nickname", fs(to))},
                    {"toFaceURL", other.value("faceURL", std::string())},
                    {"reqMsg", jsafe::text(frame, "reqMsg")},
                    {"handleResult", 0},
                    {"createTime", QDateTime::currentMSecsSinceEpoch()},
                    {"handlerUserID", ""},
                    {"handleMsg", ""},
                    {"handleTime", 0},
                    {"ex", jsafe::text(frame, "ex")}};
    Json& all = ctx_.array("friendRequests");
    // One request between two users: a new one replaces an earlier one either way.
    for (auto it = all.begin(); it != all.end();)
        it = it->is_object() && text(*it, "fromUserID") == me && text(*it, "toUserID") == to
                 ? all.erase(it)
                 : it + 1;
    all.push_back(r);
    ctx_.push(to, {{"type", "friendRequest"}, {"request", r}});
    return reply(0, "", {{"request", r}});
}

Json RelayFriends::answer(const QString& me, const Json& frame) {
    const QString from = text(frame, "fromUserID");
    // Only a request from that user to me with handleResult 0 (or none) is open. Once answered it
    // holds 1 or -1, so answering it again finds nothing and gets kNotFound.
    for (Json& r : ctx_.array("friendRequests")) {
        if (!r.is_object() || text(r, "fromUserID") != from || text(r, "toUserID") != me ||
            r.value("handleResult", 0) != 0)
            continue;
        const bool accept = jsafe::flag(frame, "accept");
        r["handleResult"] = accept ? 1 : -1;
        r["handlerUserID"] = fs(me);
        r["handleMsg"] = jsafe::text(frame, "handleMsg");
        r["handleTime"] = QDateTime::currentMSecsSinceEpoch();
        // r points into "friendRequests" and stays valid while "friends" grows, because prepare()
        // has already made both members. The check keeps a second pair out when the two are
        // friends by now, say through a request sent the other way.
        if (accept && !friends(me, from))
            ctx_.array("friends").push_back(Json::array({fs(from), fs(me)}));
        const Json push = {{"type", "friendAnswer"}, {"request", r}};
        ctx_.push(from, push);
        return reply(0, "", {{"request", r}});
    }
    return reply(code::kNotFound, "no open request from " + fs(from));
}

Json RelayFriends::remove(const QString& me, const Json& frame) {
    const QString other = text(frame, "userID");
    Json& all = ctx_.array("friends");
    bool found = false;
    // erase() returns the entry after the removed one, so only the other branch steps on. The loop
    // runs to the end and takes out every pair of the two, not just the first.
    for (auto it = all.begin(); it != all.end();) {
        if (isPair(*it, me, other)) {
            it = all.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found) return reply(code::kNotFound, "not a friend");
    ctx_.push(other, {{"type", "friendDeleted"}, {"userID", fs(me)}});
    return reply(0, "");
}

Json RelayFriends::remark(const QString& me, const Json& frame) {
    const QString other = text(frame, "userID");
    if (!friends(me, other)) return reply(code::kNotFound, "not a friend");
    Json& mine = ctx_.object("remarks")[fs(me)];
    if (!mine.is_object()) mine = Json::object();
    mine[fs(other)] = jsafe::text(frame, "remark");
    return reply(0, "");
}

Json RelayFriends::black(const QString& me, const Json& frame) {
    const QString other = text(frame, "userID");
    if (!ctx_.known(other)) return reply(code::kNotFound, "no such user");
    if (other == me) return reply(code::kMalformed, "cannot blacklist oneself");
    QStringList list = relayIDs(ctx_.object("blacks"), fs(me).c_str());
    // Taking the id out first serves both cases: with ["a", "b"], adding a gives ["b", "a"]
    // without a double, and add false gives ["b"].
    list.removeAll(other);
    if (jsafe::flag(frame, "add", true)) list << other;
    Json ids = Json::array();
    for (const QString& u : list) ids.push_back(fs(u));
    ctx_.object("blacks")[fs(me)] = ids;
    return reply(0, "");
}

Json RelayFriends::users(const Json& frame) {
    Json out = Json::array();
    const QStringList ids = relayIDs(frame, "userIDs");
    // The limit counts text ids before the lookup, doubles included. Unknown users are then left
    // out, so the reply can hold fewer records than were asked for.
    if (ids.size() > 1000) return reply(code::kMalformed, "at most 1000 users at once");
    for (const QString& u : ids)
        if (Json p = ctx_.profile(u); p.is_object()) out.push_back(std::move(p));
    return reply(0, "", {{"users", out}});
}

Json RelayFriends::setSelf(const QString& me, const Json& frame) {
    Json& p = ctx_.object("profiles")[fs(me)];
    if (!p.is_object()) p = Json::object();
    for (const char* k : {"nickname", "faceURL", "ex"})
        if (frame.contains(k) && frame[k].is_string()) p[k] = frame[k];
    // Read back through profile() after the edit, so the friends and the caller get the merged
    // record, in which fields the frame did not name keep their saved or account values.
    const Json user = ctx_.profile(me);
    // Those who show this user's name hear of the change.
    for (const QString& f : friendIDs(me)) ctx_.push(f, {{"type", "userInfo"}, {"user", user}});
    return reply(0, "", {{"user", user}});
}

}  // namespace fenk::backend
