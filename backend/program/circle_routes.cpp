/*
 * Serves three things for a signed-in user: a circle of chats sorted into named groups, the
 * running streaks with other users, and a PIN lock. All of it lives in the server's JSON data, in
 * per-user records for circles and locks and in one shared list for streaks. The circle handlers
 * keep two rules between them: a group "main" exists, and each chat names a group that exists. The
 * lock handlers share one keeper, whose check() guards changing, removing and verifying a PIN and
 * counts wrong tries on the server's guess limiter.
 */
#include "backend/program/circle_routes.h"

#include "backend/password_hash.h"
#include "backend/program/local_server.h"
#include "backend/program/password_guard.h"
#include "backend/program/route_reply.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QRegularExpression>

namespace fenk::backend {
namespace {

using namespace circle_limits;

// The name under which the limiter counts PIN tries; check() and the reset must use the same one,
// or a reset would not clear the tries.
const QString kUsPinRoute = QStringLiteral("usPin");

// Length is measured in UTF-16 units, so an accented letter usually counts as one although it
// takes two bytes. On a value that is not an object, find() gives end(), so such input ends as
// nullopt too.
std::optional<std::string> circleText(const Json& j, const char* key, int maxLength) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    if (QString::fromStdString(it->get<std::string>()).size() > maxLength) return std::nullopt;
    return it->get<std::string>();
}

// Returns a reference into the server's data, so changes made through it are changes to the
// record. A user seen for the first time gets the group "main", named "Us", and no chats.
Json& circleOf(LocalServer& s, const QString& me) {
    Json& all = s.data["circles"];
    if (!all.is_object()) all = Json::object();
    Json& c = all[me.toStdString()];
    if (!c.is_object()) c = {{"groups", {{{"id", "main"}, {"name", "Us"}}}}, {"chats", Json::array()}};
    return c;
}

// The circle must hold "groups" and each group an "id": operator[] on a const value does not add a
// missing key.
bool circleHasGroup(const Json& circle, const std::string& id) {
    for (const Json& g : circle["groups"])
        if (g["id"] == id) return true;
    return false;
}

void installCircle(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/circle"), [s](const HttpRequest&, const QString& me) {
        return HttpReply::json(circleOf(*s, me));
    });
    server.addAuthed("PUT", QStringLiteral("/biz/circle"), [s](const HttpRequest& r, const QString& me) {
        const Json given = r.json().value("groups", Json());
        if (!given.is_array() || given.size() > size_t(kMaxGroups)) return routeRefusal("groups: up to 20 groups");
        // The new list is built apart and stored only after the whole input has passed, so a
        // refusal halfway leaves the old groups in place. Copying id and name alone also drops
        // other fields a client may send.
        Json groups = Json::array();
        bool hasMain = false;
        for (const Json& g : given) {
            const auto id = circleText(g, "id", kMaxName), name = circleText(g, "name", kMaxName);
            if (!id || id->empty() || !name) return routeRefusal("each group needs an id and a name");
            // The groups accepted so far are wrapped as a small circle to reuse the lookup. For
            // the ids "main", "a", "a" the third is found among the first two and refused.
            if (circleHasGroup({{"groups", groups}}, *id)) return routeRefusal("group ids differ");
            hasMain = hasMain || *id == "main";
            groups.push_back({{"id", *id}, {"name", *name}});
        }
        // "main" must survive any edit, because chats whose group disappears are moved there.
        if (!hasMain) groups.insert(groups.begin(), Json{{"id", "main"}, {"name", "Us"}});
        Json& c = circleOf(*s, me);
        c["groups"] = groups;
        // Runs after the groups are replaced, since the lookup reads them from c. If "work" is
        // dropped from the list, a chat filed under "work" moves to "main" and stays in the
        // circle.
        for (Json& chat : c["chats"])
            if (!circleHasGroup(c, chat["group"].get<std::string>())) chat["group"] = "main";
        return HttpReply::json(c);
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/chats"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto chat = circleText(body, "chat", 200), group = circleText(body, "group", kMaxName),
                   name = circleText(body, "name", 200);
        if (!chat || !group || !name) return routeRefusal("chat, group and name are needed");
        // Only a conversation the caller belongs to can be added; one that is unknown and one of
        // other people get the same 404.
        const auto conv = s->im.conversations.constFind(QString::fromStdString(*chat));
        if (conv == s->im.conversations.constEnd() || !conv->members.contains(me))
            return routeRefusal("no such chat", 404);
        Json& c = circleOf(*s, me);
        if (!circleHasGroup(c, *group)) return routeRefusal("no such group", 404);
        Json& chats = c["chats"];
        // An earlier entry for the chat goes first, so adding it again moves or renames it without
        // making a duplicate. It also frees its place before the limit is tested: in a circle that
        // is exactly full, a known chat can still change group while a new one is refused.
        for (auto it = chats.begin(); it != chats.end(); ++it)
            if ((*it)["chat"] == *chat) {
                chats.erase(it);
                break;
            }
        if (chats.size() >= size_t(kMaxChats)) return routeRefusal("the circle is full", 409);
        chats.push_back({{"chat", *chat}, {"group", *group}, {"name", *name}});
        return HttpReply::json(c);
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/circle/chats"), [s](const HttpRequest& r, const QString& me) {
        const auto chat = circleText(r.json(), "chat", 200);
        if (!chat) return routeRefusal("chat is needed");
        Json& chats = circleOf(*s, me)["chats"];
        // A chat that is not in the circle is no error: the circle is returned as it stands.
        // Membership is not asked, so a chat the user has since left can still be taken out.
        for (auto it = chats.begin(); it != chats.end(); ++it)
            if ((*it)["chat"] == *chat) {
                chats.erase(it);
                break;
            }
        return HttpReply::json(circleOf(*s, me));
    });
    server.addAuthed("GET", QStringLiteral("/biz/streaks"), [s](const HttpRequest&, const QString& meQ) {
        // Kept as {"a", "b", "count", "expires"}; only running streaks are shown.
        const std::string me = meQ.toStdString();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Json out = Json::array();
        const Json& all = s->data.value("streaks", Json::array());
        for (const Json& st : all.is_array() ? all : Json::array()) {
            // A streak whose expires equals the present millisecond has already ended. Entries
            // without the field count as 0 and are passed over as well.
            if (!st.is_object() || st.value("expires", qint64(0)) <= now) continue;
            const std::string a = st.value("a", std::string()), b = st.value("b", std::string());
            if (a != me && b != me) continue;
            // The caller may stand on either side, so the peer is the other one: with a "u1" and b
            // "u2", a request by "u2" gets the peer "u1".
            out.push_back({{"peer", a == me ? b : a}, {"count", st.value("count", 0)}, {"expires", st["expires"]}});
        }
        return HttpReply::json({{"streaks", out}});
    });
}

// Accepts four to eight digits, so "123" is refused and "0042" is kept with its zeros, as the PIN
// stays text throughout. The pattern is static and so built once.
bool goodPin(const std::string& pin) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{4,8}$"));
    return re.match(QString::fromStdString(pin)).hasMatch();
}

// The lock of one user; the PIN hash is kept in memory and data only as salt+hash.
struct UsLockKeeper {
    LocalServer* s;

    // state() reads hidden and autoLock without a fallback, so code that creates a record has to
    // write both, as here. autoLock starts at 0.
    Json& of(const QString& me) {
        Json& all = s->data["usLocks"];
        if (!all.is_object()) all = Json::object();
        Json& l = all[me.toStdString()];
        if (!l.is_object()) l = {{"hidden", false}, {"autoLock", 0}};
        return l;
    }
    // The salt's presence marks the lock as on, so salt and hash have to be written and erased
    // together.
    static Json state(const Json& l) {
        return {{"on", l.contains("salt")}, {"hidden", l["hidden"]}, {"autoLock", l["autoLock"]}};
    }
    // nullopt when the PIN is right; else the refusal (403 with tries left,
    // 429 while locked). Wrong tries count on the server's guess limiter
    // (route "usPin", per user), which keeps them across restarts.
    std::optional<HttpReply> check(const QString& me, Json& l, const std::string& pin) {
        GuessLimiter& guesses = s->guesses;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A wait started before the limiter kept PIN tries still holds.
        const qint64 until = jsafe::integer(l, "lockedUntil");
        // Both kinds of wait are tested before the PIN, so a right PIN does not end one early. The
        // rest is rounded up to whole seconds: 4200 ms gives (4200 + 999) / 1000 = 5.
        if (until > now)
            return HttpReply::json({{"error", "too many wrong PINs"}, {"wait", (until - now + 999) / 1000}}, 429);
        l.erase("lockedUntil");
        l.erase("fails");
        if (const qint64 wait = guesses.waitOf(kUsPinRoute, me))
            return HttpReply::json({{"error", "too many wrong PINs"}, {"wait", wait}}, 429);
        // This comes before the comparison, so a request without a set PIN is not counted as a
        // wrong try.
        if (!l.contains("salt")) return HttpReply::json({{"error", "no PIN is set"}}, 409);
        const PasswordHash kept{QByteArray::fromHex(QByteArray::fromStdString(jsafe::text(l, "salt"))),
                                QByteArray::fromHex(QByteArray::fromStdString(jsafe::text(l, "hash")))};
        if (kept.matches(QByteArray::fromStdString(pin))) {
            guesses.succeeded(kUsPinRoute, me);
            return std::nullopt;
        }
        // failed() counts this try. If that brings on a wait, the answer is 429 with its length;
        // otherwise it is 403 with the tries still left.
        if (const qint64 wait = guesses.failed(kUsPinRoute, me))
            return HttpReply::json({{"error", "too many wrong PINs"}, {"wait", wait}}, 429);
        return HttpReply::json({{"error", "wrong PIN"}, {"left", guesses.left(kUsPinRoute, me)}}, 403);
    }
    // Replaces any earlier PIN without asking for it; each handler must first have its own proof.
    static void setPin(Json& l, const std::string& pin) {
        const PasswordHash h = PasswordHash::make(QByteArray::fromStdString(pin));
        l["salt"] = h.salt.toHex().toStdString();
        l["hash"] = h.hash.toHex().toStdString();
    }
};

void installUsLock(LocalServer& server) {
    auto keeper = std::make_shared<UsLockKeeper>(UsLockKeeper{&server});
    server.addAuthed("GET", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest&, const QString& me) {
        return HttpReply::json(UsLockKeeper::state(keeper->of(me)));
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto pin = circleText(body, "pin", 8);
        // Tested before the present PIN is checked, so a badly formed new PIN does not use up a
        // try.
        if (!pin || !goodPin(*pin)) return routeRefusal("a PIN is 4 to 8 digits");
        Json& l = keeper->of(me);
        if (l.contains("salt")) {
            // Changing a PIN needs the present one.
            if (auto refusal = keeper->check(me, l, circleText(body, "current", 8).value_or(std::string())))
                return *refusal;
        }
        UsLockKeeper::setPin(l, *pin);
        return HttpReply::json(UsLockKeeper::state(l));
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest& r, const QString& me) {
        Json& l = keeper->of(me);
        if (auto refusal = keeper->check(me, l, circleText(r.json(), "pin", 8).value_or(std::string())))
            return *refusal;
        l.erase("salt");
        l.erase("hash");
        // Hidden mode depends on a PIN, so it ends with it; the auto-lock time stays.
        l["hidden"] = false;
        return HttpReply::json(UsLockKeeper::state(l));
    });
    server.addAuthed("PUT", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        // An option left out reads as null and keeps its stored value, so a client can send just
        // one of the two.
        const Json hidden = body.value("hidden", Json()), autoLock = body.value("autoLock", Json());
        if ((!hidden.is_null() && !hidden.is_boolean()) ||
            (!autoLock.is_null() && (!autoLock.is_number_integer() || autoLock.get<qint64>() < 0 ||
                                     autoLock.get<qint64>() > kMaxAutoLock)))
            return routeRefusal("hidden is true or false, autoLock 0 to 86400 seconds");
        Json& l = keeper->of(me);
        // Hidden mode hides the space behind its PIN: without one it would hide nothing.
        if (hidden == true && !l.contains("salt")) return routeRefusal("hidden mode needs a PIN", 409);
        if (hidden.is_boolean()) l["hidden"] = hidden;
        if (autoLock.is_number_integer()) l["autoLock"] = autoLock;
        return HttpReply::json(UsLockKeeper::state(l));
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/lock/verify"), [keeper](const HttpRequest& r, const QString& me) {
        // An absent PIN is passed on as an empty one and goes through the same limits. A right PIN
        // answers ok but changes no setting.
        if (auto refusal = keeper->check(me, keeper->of(me), circleText(r.json(), "pin", 8).value_or(std::string())))
            return *refusal;
        return HttpReply::json({{"ok", true}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/lock/reset"), [keeper](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto password = circleText(body, "password", 200), pin = circleText(body, "pin", 8);
        if (!password || !pin || !goodPin(*pin)) return routeRefusal("the password and a PIN of 4 to 8 digits");
        const auto* account = keeper->s->accounts.byUserID(me);
        if (!account) return routeRefusal("no such user", 404);
        // The password has its own limiter name, "usPinReset", so a user waiting after wrong PINs
        // can still get in this way, while guesses at the password are held back separately.
        if (auto refused = guardedPasswordCheck(keeper->s->guesses, "usPinReset", me, account->password,
                                                QByteArray::fromStdString(*password)))
            return *refused;
        Json& l = keeper->of(me);
        UsLockKeeper::setPin(l, *pin);
        // A new PIN set with the password ends any wait on the old one.
        l.erase("lockedUntil");
        l.erase("fails");
        keeper->s->guesses.succeeded(kUsPinRoute, me);
        return HttpReply::json(UsLockKeeper::state(l));
    });
}

}  // namespace

void installCircleRoutes(LocalServer& server) {
    installCircle(server);
    installUsLock(server);
}

}  // namespace fenk::backend
