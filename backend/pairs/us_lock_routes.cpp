/*
 * Serves the PIN lock routes of a signed-in user and keeps one record per user under "usLocks" in
 * the store. Each handler fetches the record through the keeper's of(), which also repairs it, and
 * answers with its public state or a refusal. Changing, removing and verifying a PIN all pass
 * through one check, which counts wrong tries on the server's guess limiter; a reset is proved by
 * the login password instead. Changes to the PIN or the options stamp updatedAt, and that stamp
 * also tells of() to leave the chosen auto-lock time alone.
 */
#include "backend/pairs/us_lock_routes.h"

#include "backend/accounts/password_hash.h"
#include "backend/program/local_server.h"
#include "backend/accounts/password_guard.h"
#include "backend/program/route_reply.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QRegularExpression>

namespace fenk::backend {
namespace {

using namespace us_lock_limits;

// The limiter counts by route name and user, so two names keep wrong PINs and wrong passwords
// apart: a wait on one does not block the other.
const QString kUsPinRoute = QStringLiteral("usPin");
const QString kResetRoute = QStringLiteral("usPinReset");

// Gives nullopt when the value is missing, is not a string or is over maxLength bytes of UTF-8.
// Callers reading the present PIN turn that into an empty PIN, so check() sees it as a try like
// any other.
std::optional<std::string> lockText(const Json& j, const char* key, int maxLength) {
    const Json& v = jsafe::member(j, key);
    if (!v.is_string()) return std::nullopt;
    std::string text = v.get<std::string>();
    if (int(text.size()) > maxLength) return std::nullopt;
    return text;
}

bool goodPin(const std::string& pin) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{4,6}$"));
    return re.match(QString::fromStdString(pin)).hasMatch();
}

// One user's lock: {"salt", "hash"} while a PIN is set, "hidden", "autoLock"
// and "updatedAt" (ms of the last change). Never the PIN itself.
struct UsLockKeeper {
    LocalServer* s;

    // While a record has neither updatedAt nor a PIN, the default auto-lock is written again on
    // each call, so a setter that skipped changed() would lose its value at the next read. A new
    // record comes out with 60 seconds and hidden false, still without updatedAt.
    Json& of(const QString& me) {
        Json& l = s->store.edit("usLocks", me.toStdString());
        if (!l.is_object()) l = Json::object();
        // A record never changed by its user (older servers wrote 0 on first
        // read) takes today's default.
        if (!l.contains("updatedAt") && !on(l)) l["autoLock"] = kDefaultAutoLock;
        if (!jsafe::member(l, "autoLock").is_number_integer()) l["autoLock"] = kDefaultAutoLock;
        if (!jsafe::member(l, "hidden").is_boolean()) l["hidden"] = false;
        return l;
    }
    // The hash alone decides whether a PIN is set; erasing it turns the lock off.
    static bool on(const Json& l) { return !jsafe::text(l, "hash").empty(); }
    // Builds the answer field by field so that salt and hash stay on the server.
    static Json state(const Json& l) {
        const bool isOn = on(l);
        return {{"on", isOn},
                {"hidden", isOn && jsafe::flag(l, "hidden")},
                {"autoLock", jsafe::integer(l, "autoLock")},
                {"updatedAt", jsafe::integer(l, "updatedAt")}};
    }
    static void changed(Json& l) { l["updatedAt"] = QDateTime::currentMSecsSinceEpoch(); }

    // nullopt when the PIN is right; else the refusal (403 with tries left,
    // 409 without a PIN, 429 while waiting).
    std::optional<HttpReply> check(const QString& me, Json& l, const std::string& pin) {
        GuessLimiter& guesses = s->guesses;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A wait started before the limiter kept PIN tries still holds.
        const qint64 until = jsafe::integer(l, "lockedUntil");
        // Waits are tested before the PIN, so even the right PIN is refused while one runs.
        // Milliseconds round up to seconds: 1500 left gives (1500 + 999) / 1000 = 2, and 1 left
        // gives 1, so a running wait is not reported as 0.
        if (until > now)
            return HttpReply::json({{"error", "too many wrong PINs"}, {"wait", (until - now + 999) / 1000}}, 429);
        l.erase("lockedUntil");
        l.erase("fails");
        if (const qint64 wait = guesses.waitOf(kUsPinRoute, me))
            return HttpReply::json({{"error", "too many wrong PINs"}, {"wait", wait}}, 429);
        if (!on(l)) return HttpReply::json({{"error", "no PIN is set"}}, 409);
        const PasswordHash kept{QByteArray::fromHex(QByteArray::fromStdString(jsafe::text(l, "salt"))),
                                QByteArray::fromHex(QByteArray::fromStdString(jsafe::text(l, "hash")))};
        if (kept.matches(QByteArray::fromStdString(pin))) {
            guesses.succeeded(kUsPinRoute, me);
            return std::nullopt;
        }
        // A non-zero result means this very try started a wait, so the caller hears 429 at once
        // instead of 403 with no tries left.
        if (const qint64 wait = guesses.failed(kUsPinRoute, me))
            return HttpReply::json({{"error", "too many wrong PINs"}, {"wait", wait}}, 429);
        return HttpReply::json({{"error", "wrong PIN"}, {"left", guesses.left(kUsPinRoute, me)}}, 403);
    }
    // Does not ask whether the caller may do this: the handlers must have passed check() or the
    // password test first. Salt and hash come from one make() call and belong together, since
    // check() rebuilds the PasswordHash from both.
    static void setPin(Json& l, const std::string& pin) {
        const PasswordHash h = PasswordHash::make(QByteArray::fromStdString(pin));
        l["salt"] = h.salt.toHex().toStdString();
        l["hash"] = h.hash.toHex().toStdString();
        changed(l);
    }
};

using Keeper = std::shared_ptr<UsLockKeeper>;

void installPinRoutes(LocalServer& server, const Keeper& keeper) {
    server.addAuthed("GET", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest&, const QString& me) {
        return HttpReply::json(UsLockKeeper::state(keeper->of(me)));
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto pin = lockText(body, "pin", 6);
        // The new PIN's form is tested before the present PIN, so a malformed one costs no try.
        if (!pin || !goodPin(*pin)) return routeRefusal("a PIN is 4 to 6 digits");
        Json& l = keeper->of(me);
        if (UsLockKeeper::on(l)) {
            // Changing a PIN needs the present one.
            if (auto refusal = keeper->check(me, l, lockText(body, "current", 8).value_or(std::string())))
                return *refusal;
        }
        UsLockKeeper::setPin(l, *pin);
        return HttpReply::json(UsLockKeeper::state(l));
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest& r, const QString& me) {
        Json& l = keeper->of(me);
        if (auto refusal = keeper->check(me, l, lockText(r.json(), "pin", 8).value_or(std::string())))
            return *refusal;
        // autoLock is left in place and applies again when a PIN is next set; hidden is cleared
        // because it needs a PIN.
        l.erase("salt");
        l.erase("hash");
        l["hidden"] = false;
        UsLockKeeper::changed(l);
        return HttpReply::json(UsLockKeeper::state(l));
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/lock/verify"), [keeper](const HttpRequest& r, const QString& me) {
        if (auto refusal = keeper->check(me, keeper->of(me), lockText(r.json(), "pin", 8).value_or(std::string())))
            return *refusal;
        return HttpReply::json({{"ok", true}});
    });
}

void installOptionRoutes(LocalServer& server, const Keeper& keeper) {
    server.addAuthed("PUT", QStringLiteral("/biz/circle/lock"), [keeper](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const Json& hidden = jsafe::member(body, "hidden");
        const Json& autoLock = jsafe::member(body, "autoLock");
        // A missing or null option means "leave as it is". Both are tested before either is
        // stored, so a refused request changes nothing.
        if ((!hidden.is_null() && !hidden.is_boolean()) ||
            (!autoLock.is_null() && (!autoLock.is_number_integer() || autoLock.get<qint64>() < 0 ||
                                     autoLock.get<qint64>() > kMaxAutoLock)))
            return routeRefusal("hidden is true or false, autoLock 0 to 86400 seconds");
        Json& l = keeper->of(me);
        // Hidden mode hides the space behind its PIN: without one it would hide nothing.
        if (hidden == true && !UsLockKeeper::on(l)) return routeRefusal("hidden mode needs a PIN", 409);
        if (hidden.is_boolean()) l["hidden"] = hidden;
        if (autoLock.is_number_integer()) l["autoLock"] = autoLock;
        UsLockKeeper::changed(l);
        return HttpReply::json(UsLockKeeper::state(l));
    });
    server.addAuthed("POST", QStringLiteral("/biz/circle/lock/reset"), [keeper](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto password = lockText(body, "password", 200), pin = lockText(body, "pin", 6);
        if (!password || !pin || !goodPin(*pin)) return routeRefusal("the password and a PIN of 4 to 6 digits");
        // No present PIN is asked for here, and the route also works when none is set.
        const auto* account = keeper->s->accounts.byUserID(me);
        if (!account) return routeRefusal("no such user", 404);
        // The login password's proof is checked against its slow hash, under its own guess limit.
        if (auto refused = guardedPasswordCheck(keeper->s->guesses, kResetRoute, me, account->password,
                                                QByteArray::fromStdString(*password)))
            return *refused;
        Json& l = keeper->of(me);
        UsLockKeeper::setPin(l, *pin);
        // A new PIN set with the password ends any wait on the old one.
        l.erase("lockedUntil");
        l.erase("fails");
        // Without this, tries counted against the old PIN would go on limiting the new one.
        keeper->s->guesses.succeeded(kUsPinRoute, me);
        return HttpReply::json(UsLockKeeper::state(l));
    });
}

}  // namespace

void installUsLockRoutes(LocalServer& server) {
    // Both installers capture the same keeper; the shared pointer keeps it alive as long as a
    // handler holds it.
    auto keeper = std::make_shared<UsLockKeeper>(UsLockKeeper{&server});
    installPinRoutes(server, keeper);
    installOptionRoutes(server, keeper);
}

}  // namespace fenk::backend
