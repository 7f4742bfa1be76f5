/*
 * Looks up usernames and public numbers for lists of user ids, and lets one user nudge another at
 * a limited rate. Both nudge routes ask the same verdict function, so the status a client reads
 * first and the refusal it gets on sending follow the same checks. The POST route stores the time
 * of an accepted nudge in data "nudges", and later verdicts read it back to work out the wait. The
 * handlers keep a pointer to the server, which must outlive them.
 */
#include "backend/accounts/profile_routes.h"

#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/program/route_reply.h"

#include <QDateTime>

namespace fenk::backend::profile_routes {

namespace {

struct NudgeVerdict {
    bool ok = false;
    QString reason{};
    qint64 wait = 0;
};

// The key has a direction: a nudge from a to b starts the wait for "a->b" and leaves "b->a" free,
// so b can nudge back at once.
QString nudgeKey(const QString& from, const QString& to) {
    return from + "->" + to;
}

// The checks that waiting cannot cure come first. A wait above 0 therefore comes from the time gap
// alone, and the POST route relies on that to choose 429 over 403.
NudgeVerdict nudgeVerdict(LocalServer& server, const QString& me, const QString& to, qint64 nowSec) {
    if (to == me) return {false, QStringLiteral("You cannot nudge yourself"), 0};
    if (group_rights::blockedEitherWay(server.data, me, to)) return {false, QStringLiteral("You cannot nudge this user"), 0};
    if (auto refused = privacy_prefs::nudgeRefusal(server.data, me, to)) return {false, *refused, 0};
    const Json& last = server.data["nudges"];
    const std::string key = nudgeKey(me, to).toStdString();
    // Indexing data above yields null when nothing was stored yet, so the type is tested before
    // the key. The contains test must stay ahead of last[key], because a const object may not be
    // indexed with a missing key.
    if (last.is_object() && last.contains(key) && last[key].is_number_integer()) {
        // With a nudge stored at 1000 and the clock at 1045, 1000 + 60 - 1045 leaves 15 seconds;
        // at 1060 nothing is left and the nudge passes.
        const qint64 left = last[key].get<qint64>() + kNudgeGapSeconds - nowSec;
        if (left > 0) return {false, QStringLiteral("You nudged recently"), left};
    }
    return {true, {}, 0};
}

// The user's public number: fixed by the account's place, so it never changes.
qint64 uidOf(LocalServer& server, const QString& userID) {
    const qsizetype at = server.accounts.placeOf(userID);
    // The account at place 0 gets 100000 + 0 + 1 = 100001. A negative place gives 0, which the
    // uids route takes as no number and leaves out of its reply.
    return at < 0 ? 0 : kFirstUid + at + 1;
}

}  // namespace

void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("POST", QStringLiteral("/biz/users/usernames"), [s](const HttpRequest& r, const QString&) {
        const Json body = r.json();
        const Json ids = body.is_object() ? body.value("userIDs", Json()) : Json();
        if (!ids.is_array() || ids.size() > size_t(kMaxLookupIDs))
            return routeRefusal("userIDs must be a list of at most 500");
        Json names = Json::object();
        for (const Json& id : ids) {
            if (!id.is_string()) continue;
            const auto* a = s->accounts.byUserID(QString::fromStdString(id.get<std::string>()));
            if (a && !a->username.isEmpty()) names[id.get<std::string>()] = a->username.toStdString();
        }
        return HttpReply::json({{"usernames", names}});
    });
    server.addAuthed("GET", QStringLiteral("/biz/uids"), [s](const HttpRequest& r, const QString&) {
        const QStringList ids = r.queryValue("ids").split(',', Qt::SkipEmptyParts);
        if (ids.size() > kMaxLookupIDs) return routeRefusal("at most 500 ids");
        Json uids = Json::object();
        for (const QString& id : ids)
            if (const qint64 n = uidOf(*s, id)) uids[id.toStdString()] = n;
        return HttpReply::json({{"uids", uids}, {"pretty", Json::object()}});
    });
    server.addAuthed("GET", QStringLiteral("/biz/nudge/status"), [s](const HttpRequest& r, const QString& me) {
        const QString to = r.queryValue("to");
        if (!s->accounts.byUserID(to)) return routeRefusal("no such user", 404);
        const NudgeVerdict v = nudgeVerdict(*s, me, to, QDateTime::currentSecsSinceEpoch());
        return HttpReply::json({{"ok", v.ok}, {"reason", v.reason.toStdString()}, {"wait", v.wait}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/nudge"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const QString to = body.is_object() ? bodyText(body, "to") : QString();
        if (!s->accounts.byUserID(to)) return routeRefusal("no such user", 404);
        // One clock reading serves both the verdict and the stored time, so the next wait counts
        // from the moment that was judged.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const NudgeVerdict v = nudgeVerdict(*s, me, to, now);
        if (!v.ok) return routeRefusal(v.reason.toUtf8().constData(), v.wait > 0 ? 429 : 403);
        Json& last = s->data["nudges"];
        if (!last.is_object()) last = Json::object();
        last[nudgeKey(me, to).toStdString()] = now;
        return HttpReply::json(Json::object());
    });
}

}  // namespace fenk::backend::profile_routes
