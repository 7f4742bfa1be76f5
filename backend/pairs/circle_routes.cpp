/*
 * Serves each user's own circle, a set of named groups holding conversation ids, and the streaks
 * they share with others. The circle routes reach the stored record through circleOf, which
 * repairs it and brings older data to the current shape before use. Changes keep three rules: a
 * chat sits in one group at most, a newly added chat must be the user's, and the limits on groups
 * and chats hold. Checks come before the stored circle is changed, so a refused request leaves its
 * groups as they were.
 */
#include "backend/pairs/circle_routes.h"

#include "backend/program/local_server.h"
#include "backend/pairs/us_lock_routes.h"
#include "backend/program/route_reply.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QSet>

namespace fenk::backend {
namespace {

using namespace circle_limits;

// Gives nullopt for a missing, non-string or too long value, but lets an empty string through, so
// callers that need text test for it. Length is in UTF-16 units as QString counts them: an emoji
// outside the basic plane takes two of the 40 allowed in a name.
std::optional<std::string> circleText(const Json& j, const char* key, int maxLength) {
    const Json& v = jsafe::member(j, key);
    if (!v.is_string()) return std::nullopt;
    std::string text = v.get<std::string>();
    if (QString::fromStdString(text).size() > maxLength) return std::nullopt;
    return text;
}

// Older servers kept {"groups": [{"id", "name"}], "chats": [{"chat", "group"}]};
// the chats move into their groups on first use.
void upgradeCircle(Json& c) {
    // The old top-level "chats" array is the sign that the record still needs the move. It is
    // erased at the end, so later calls return here and do not overwrite the groups' own lists.
    const Json& loose = jsafe::member(c, "chats");
    if (!loose.is_array()) return;
    for (Json& g : c["groups"]) {
        if (!g.is_object()) continue;
        Json chats = Json::array();
        // For example, {"chat": "x", "group": "a"} puts "x" into the chats of the group with id
        // "a".
        for (const Json& chat : loose)
            if (jsafe::text(chat, "group") == jsafe::text(g, "id")) chats.push_back(jsafe::text(chat, "chat"));
        g["chats"] = std::move(chats);
    }
    c.erase("chats");
}

// {"groups": [{"id", "name", "chats": [conversation ids]}]}; a new circle has no group.
Json& circleOf(LocalServer& s, const QString& me) {
    // Even a plain GET comes through the editable record, as reading may have to create or upgrade
    // it.
    Json& c = s.store.edit("circles", me.toStdString());
    if (!c.is_object() || !jsafe::member(c, "groups").is_array()) c = {{"groups", Json::array()}};
    upgradeCircle(c);
    return c;
}

// The pointer leads into the groups array; adding a group may move its elements, so look the group
// up again afterwards.
Json* groupIn(Json& circle, const std::string& id) {
    for (Json& g : circle["groups"])
        if (jsafe::text(g, "id") == id) return &g;
    return nullptr;
}

// Clears the chat from all groups, not just the first match, and gives a group without a chats
// array an empty one. Code that runs after it can therefore append to any group's chats.
void dropChat(Json& circle, const std::string& chat) {
    for (Json& g : circle["groups"]) {
        Json& chats = g["chats"];
        if (!chats.is_array()) chats = Json::array();
        for (auto it = chats.begin(); it != chats.end();)
            it = (it->is_string() && it->get<std::string>() == chat) ? chats.erase(it) : it + 1;
    }
}

size_t chatCount(const Json& circle) {
    size_t n = 0;
    for (const Json& g : jsafe::list(circle, "groups")) n += jsafe::list(g, "chats").size();
    return n;
}

// A chat the user takes part in: a conversation they are a member of, or a
// one-to-one chat between them and an existing user (it may have no message yet).
bool chatOfMine(LocalServer& s, const QString& me, const QString& chat) {
    const auto conv = s.im.conversations.constFind(chat);
    // For a conversation the server knows, membership alone decides; the id is taken apart only
    // when there is no such conversation.
    if (conv != s.im.conversations.constEnd()) return conv->members.contains(me);
    if (!chat.startsWith(QLatin1String("si_"))) return false;
    // "si_u1_u2" splits into u1 and u2. The caller must be one of them and the other an existing
    // account; "si_u1_u1" fails because both sides are the caller.
    const QStringList ids = chat.mid(3).split(QLatin1Char('_'));
    if (ids.size() != 2 || !ids.contains(me)) return false;
    const QString other = ids[0] == me ? ids[1] : ids[0];
    return other != me && s.accounts.byUserID(other) != nullptr;
}

void installCircle(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/circle"), [s](const HttpRequest&, const QString& me) {
        return HttpReply::json(circleOf(*s, me));
    });
    server.addAuthed("PUT", QStringLiteral("/biz/circle"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const Json& given = jsafe::member(body, "groups");
        if (!given.is_array() || given.size() > size_t(kMaxGroups)) return routeRefusal("groups: up to 20 groups");
        Json& c = circleOf(*s, me);
        // Chats already in the circle are collected first, so a user can rearrange groups that
        // still hold a conversation they have since left.
        QSet<QString> kept;
        for (const Json& g : jsafe::list(c, "groups"))
            for (const Json& chat : jsafe::list(g, "chats"))
                if (chat.is_string()) kept.insert(QString::fromStdString(chat.get<std::string>()));
        // The new groups are built aside and replace the stored ones only after the last check.
        Json groups = Json::array();
        QSet<QString> seen;
        for (const Json& g : given) {
            const auto id = circleText(g, "id", kMaxName), name = circleText(g, "name", kMaxName);
            if (!id || id->empty() || !name) return routeRefusal("each group needs an id and a name");
            for (const Json& other : groups)
                if (jsafe::text(other, "id") == *id) return routeRefusal("group ids differ");
            Json chats = Json::array();
            for (const Json& chat : jsafe::list(g, "chats")) {
                if (!chat.is_string()) return routeRefusal("chats are conversation ids");
                const QString id2 = QString::fromStdString(chat.get<std::string>());
                // A chat already here may stay; a new one must be the user's.
                if (!kept.contains(id2) && !chatOfMine(*s, me, id2)) return routeRefusal("no such chat", 404);
                // A chat listed twice, in one group or in two, keeps its first place and is
                // silently dropped from the later one.
                if (seen.contains(id2)) continue;
                seen.insert(id2);
                chats.push_back(chat);
            }
            groups.push_back({{"id", *id}, {"name", *name}, {"chats", std::move(chats)}});
        }
        // Counts distinct chats, since repeats were skipped above.
        if (seen.size() > kMaxChats) return routeRefusal("the circle is full", 409);
        c["groups"] = std::move(groups);
        return HttpReply::json(c);
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/chats"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto chat = circleText(body, "chat", 200), group = circleText(body, "group", kMaxName),
                   name = circleText(body, "name", kMaxName);
        if (!chat || chat->empty() || !group || group->empty() || !name)
            return routeRefusal("chat, group and name are needed");
        if (!chatOfMine(*s, me, QString::fromStdString(*chat))) return routeRefusal("no such chat", 404);
        Json& c = circleOf(*s, me);
        // Every refusal comes before any change: a refused move leaves the circle as it was.
        Json without = c;
        dropChat(without, *chat);
        if (chatCount(without) >= size_t(kMaxChats)) return routeRefusal("the circle is full", 409);
        // The group limit matters only if the move would create a group. For an existing group the
        // name sent along is ignored.
        if (!groupIn(c, *group) && c["groups"].size() >= size_t(kMaxGroups))
            return routeRefusal("groups: up to 20 groups", 409);
        if (!groupIn(c, *group))
            // Moving into a group that does not exist yet makes it, with the name given.
            c["groups"].push_back({{"id", *group}, {"name", *name}, {"chats", Json::array()}});
        // Removing before adding keeps the chat in one group, also when it is already in the
        // target, where it moves to the end. The group is looked up afresh because the push above
        // may have moved the array.
        dropChat(c, *chat);
        (*groupIn(c, *group))["chats"].push_back(*chat);
        return HttpReply::json(c);
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/circle/chats"), [s](const HttpRequest& r, const QString& me) {
        const auto chat = circleText(r.json(), "chat", 200);
        if (!chat) return routeRefusal("chat is needed");
        Json& c = circleOf(*s, me);
        // Membership is not checked, so a conversation the user has left can still be taken out. A
        // chat that is in no group is no error: the circle comes back unchanged.
        dropChat(c, *chat);
        return HttpReply::json(c);
    });
    server.addAuthed("GET", QStringLiteral("/biz/streaks"), [s](const HttpRequest&, const QString& meQ) {
        // Kept as {"a", "b", "count", "expires"}; only running streaks are shown.
        const std::string me = meQ.toStdString();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Json out = Json::array();
        // Read through a default instead of an editable record, so asking for streaks creates
        // nothing.
        const Json& all = s->data.value("streaks", Json::array());
        for (const Json& st : all.is_array() ? all : Json::array()) {
            // A streak whose expiry equals the current millisecond already counts as over.
            if (!st.is_object() || st.value("expires", qint64(0)) <= now) continue;
            const std::string a = st.value("a", std::string()), b = st.value("b", std::string());
            if (a != me && b != me) continue;
            // The record names two people in no particular order for the reader, so the peer is
            // whichever of the two is not the caller.
            out.push_back({{"peer", a == me ? b : a}, {"count", st.value("count", 0)}, {"expires", st["expires"]}});
        }
        return HttpReply::json({{"streaks", out}});
    });
}

}  // namespace

void installCircleRoutes(LocalServer& server) {
    installCircle(server);
    installUsLockRoutes(server);
}

}  // namespace fenk::backend
