/*
 * Serves the signed-in user's name and the support desk. Each handler works on the user id handed
 * over by the authenticated route, and those that change something do so only after their checks
 * have passed. Reading and changing the name share one waiting rule, so the date shown and the
 * refusal agree. Change times and support entries live in the server's JSON data under the user
 * id.
 */
#include "backend/accounts/me_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace fenk::backend::me_routes {
namespace {

qint64 meRoutesNow(const LocalServer& server) {
    return server.accounts.now ? server.accounts.now() : QDateTime::currentMSecsSinceEpoch();
}

// A missing or non-numeric setting means 1 day. Fractions are cut, so 0.5 becomes 0 and lifts the
// limit.
int usernameDays(const LocalServer& server) {
    const Json days = server.pub.config.value("usernameDays", Json(1));
    return days.is_number() ? days.get<int>() : 1;
}

// When the user may change the name again; 0 when there is no wait.
qint64 nextUsernameChange(const LocalServer& server, const QString& me) {
    const int days = usernameDays(server);
    if (days < 1) return 0;
    const Json changed = server.data.value("usernameChanged", Json::object());
    const Json last = changed.is_object() ? changed.value(me.toStdString(), Json()) : Json();
    if (!last.is_number_integer()) return 0;
    // Widened to 64 bits before multiplying, since 25 days in milliseconds no longer fit in an
    // int. A change at 1,000 with a limit of 1 day allows the next at 86,401,000.
    const qint64 next = last.get<qint64>() + qint64(days) * 86'400'000;
    return next > meRoutesNow(server) ? next : 0;
}

std::string isoUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODate).toStdString();
}

HttpReply getUsername(LocalServer& server, const QString& me) {
    // An unknown user gets an empty name here, while putUsername answers 404.
    const auto* account = server.accounts.byUserID(me);
    Json reply = {{"username", account ? account->username.toStdString() : std::string()}};
    if (const qint64 next = nextUsernameChange(server, me)) reply["nextChange"] = isoUtc(next);
    return HttpReply::json(reply);
}

HttpReply putUsername(LocalServer& server, const HttpRequest& r, const QString& me) {
    // Checked before parsing, so an oversized body is not parsed at all.
    if (r.body.size() > 4096) return routeRefusal("body too large", 413);
    const Json body = r.json();
    if (!body.is_object() || !body.contains("username") || !body["username"].is_string())
        return routeRefusal("username is missing");
    auto* account = server.accounts.byUserID(me);
    if (!account) return routeRefusal("no such user", 404);
    const QString name = bodyText(body, "username").trimmed();
    // ASCII only; the length is checked separately. "$" would also match before a final newline,
    // but trimmed() has already removed one.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    // An empty name skips these checks because it removes the name. It still counts as a change
    // and starts the wait.
    if (!name.isEmpty()) {
        if (name.size() < kUsernameMin || name.size() > kUsernameMax || !shape.match(name).hasMatch())
            return routeRefusal("The user name must be 5 to 20 letters, digits or _ and start with a letter");
        if (server.accounts.usernameTaken(name, me)) return routeRefusal("This user name is taken", 409);
    }
    // Comes before the wait check, so sending the current name again is answered normally and does
    // not restart the wait. The comparison heeds letter case: "anna1" to "Anna1" is a change.
    if (name == account->username) return HttpReply::json({{"username", name.toStdString()}});
    if (nextUsernameChange(server, me))
        return routeRefusal("The user name was changed recently; try again later", 429);
    account->username = name;
    // operator[] creates a missing entry as null; the next line makes that, or any other
    // non-object, an empty object so that it can be keyed by user id.
    Json& changed = server.data["usernameChanged"];
    if (!changed.is_object()) changed = Json::object();
    changed[me.toStdString()] = meRoutesNow(server);
    return HttpReply::json({{"username", name.toStdString()}});
}

HttpReply startSupport(LocalServer& server, const HttpRequest& r, const QString& me) {
    if (r.body.size() > 4096) return routeRefusal("body too large", 413);
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString topic = bodyText(body, "topic");
    static const QStringList topics = {"suggestion", "bug", "account", "other"};
    if (!topics.contains(topic)) return routeRefusal("unknown topic");
    Json& all = server.data["support"];
    if (!all.is_object()) all = Json::object();
    Json& mine = all[me.toStdString()];
    if (!mine.is_array()) mine = Json::array();
    // The new entry goes to the end and the loop below drops from the front, so the 201st pushes
    // out the oldest. The client text is cut to 100 characters to bound what is stored.
    mine.push_back({{"topic", topic.toStdString()},
                    {"client", bodyText(body, "client").left(100).toStdString()},
                    {"at", meRoutesNow(server)}});
    while (mine.size() > size_t(kMaxSupportTickets)) mine.erase(mine.begin());
    return HttpReply::json(Json::object());
}

}  // namespace

// The handlers capture server by reference, so it must live as long as they can be called.
void install(LocalServer& server) {
    server.addAuthed("GET", QStringLiteral("/biz/me/username"),
                     [&server](const HttpRequest&, const QString& me) { return getUsername(server, me); });
    server.addAuthed("PUT", QStringLiteral("/biz/me/username"),
                     [&server](const HttpRequest& r, const QString& me) { return putUsername(server, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/support/start"),
                     [&server](const HttpRequest& r, const QString& me) { return startSupport(server, r, me); });
}

}  // namespace fenk::backend::me_routes
