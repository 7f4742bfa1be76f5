/*
 * Handles deleting messages, the forward-name question and each user's favorites, and sets two
 * rules that the IM side asks for. Handlers check the request first and answer a refusal before
 * they change anything. Favorites live in server.data under "favorites", one array per user id
 * with the oldest first; adding appends and trims at the front, while listing walks from the back.
 * The two hooks set by install read the configuration each time they are called, so a changed
 * setting applies without installing again.
 */
#include "backend/messaging/message_routes.h"

#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/program/route_reply.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

namespace fenk::backend::message_routes {

namespace {

// A switch is on unless the configuration holds exactly false for it. A missing group, a group
// that is not an object and a missing key all count as on.
bool configSwitch(const LocalServer& server, const char* group, const char* key) {
    const Json g = server.pub.config.value(group, Json::object());
    return !g.is_object() || g.value(key, Json(true)) != Json(false);
}

// Runs in two passes: the first looks up every seq, the second hides and notifies. One bad or
// unknown seq therefore refuses the whole request with nothing hidden.
HttpReply deleteMessages(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString convID = bodyText(body, "conversationID");
    if (convID.isEmpty() || convID.size() > 200) return routeRefusal("conversationID is missing");
    const auto it = server.im.conversations.constFind(convID);
    if (it == server.im.conversations.constEnd() || !it->members.contains(me))
        return routeRefusal("not a member of the conversation", 403);
    const Json seqs = body.value("seqs", Json());
    if (!seqs.is_array() || seqs.empty() || seqs.size() > size_t(kMaxDeleteSeqs))
        return routeRefusal("seqs must list 1 to 1000 message seqs");
    const Json both = body.value("both", Json(false));
    if (!both.is_boolean()) return routeRefusal("both is true or false");
    // Only ids starting with "si_" count as one-to-one here, so in any other conversation "both"
    // is refused whatever the configuration says.
    const bool single = convID.startsWith(QLatin1String("si_"));
    if (both.get<bool>() && (!single || !configSwitch(server, "forBoth", "delete")))
        return routeRefusal("deleting for both sides is not allowed here", 403);
    QStringList ids;
    Json known = Json::array();
    for (const Json& s : seqs) {
        if (!s.is_number_integer() || s.get<qint64>() <= 0) return routeRefusal("a seq is not a positive number");
        const auto m = server.relay.messageAt(convID, s.get<qint64>());
        if (!m || !m->is_object()) return routeRefusal("no such message", 404);
        // Hiding goes by clientMsgID while the notice names seqs, so both lists are filled side by
        // side.
        ids << QString::fromStdString(m->value("clientMsgID", std::string()));
        known.push_back(s);
    }
    // The member list is turned into a set of its own here, so the loop below does not walk the
    // live conversation. Without "both" the set holds the caller alone, who still gets the notice.
    const QSet<QString> who = both.get<bool>() ? it->members : QSet<QString>{me};
    const Json notice = {{"key", "tavro.delete"},
                         {"data", {{"conversationID", convID.toStdString()}, {"seqs", known}}}};
    for (const QString& user : who) {
        server.relay.hideFor(user, ids);
        server.relay.pushNotice(user, notice);
    }
    return HttpReply::json(Json::object());
}

// Answers any signed-in caller about any existing user. The preference is stored as "hide" and the
// reply says "show", hence the negation.
HttpReply forwardName(LocalServer& server, const HttpRequest& r) {
    const QString user = r.queryValue(QStringLiteral("id"));
    if (user.isEmpty() || !server.accounts.byUserID(user)) return routeRefusal("no such user", 404);
    const bool show = !privacy_prefs::flagOn(server.data, user, "hideForwardName");
    return HttpReply::json({{"show", show}});
}

HttpReply addFavorite(LocalServer& server, const HttpRequest& r, const QString& me) {
    // The raw size is checked before the body is parsed or stored, which bounds what a single
    // favorite can add to the data.
    if (r.body.size() > kMaxFavoriteBytes) return routeRefusal("body too large", 413);
    const Json body = r.json();
    if (!body.is_object() || bodyText(body, "kind").isEmpty()) return routeRefusal("kind is missing");
    Json& all = server.data["favorites"];
    if (!all.is_object()) all = Json::object();
    Json& mine = all[me.toStdString()];
    if (!mine.is_array()) mine = Json::array();
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The whole body is kept, including fields that favoriteOut does not return. The id and time
    // are set after the copy, so values the client sent under those names are overwritten.
    Json entry = body;
    entry["id"] = id;
    entry["at"] = QDateTime::currentMSecsSinceEpoch();
    // Appending keeps the list oldest first, which the trimming below and the reverse walk in
    // listFavorites both depend on. With 2000 entries stored, the next one makes 2001 and the
    // first is dropped.
    mine.push_back(std::move(entry));
    while (mine.size() > size_t(kMaxFavorites)) mine.erase(mine.begin());
    return HttpReply::json({{"id", id}});
}

// Copies just the named keys, so other stored fields stay on the server. The time becomes UTC
// text: an "at" of 1000 gives 1970-01-01T00:00:01.000Z. An entry without an integer "at" simply
// has no createdAt.
Json favoriteOut(const Json& entry) {
    Json out = Json::object();
    for (const char* key : {"id", "kind", "summary", "payload"})
        if (entry.contains(key)) out[key] = entry[key];
    const Json at = entry.value("at", Json());
    if (at.is_number_integer())
        out["createdAt"] = QDateTime::fromMSecsSinceEpoch(at.get<qint64>(), QTimeZone::utc())
                               .toString(Qt::ISODateWithMs).toStdString();
    return out;
}

// The kind must be equal, while the text may appear anywhere in the summary or in the payload's
// "from", in either case. An empty filter lets everything through.
bool favoriteMatches(const Json& entry, const QString& kind, const QString& text) {
    if (!kind.isEmpty() && bodyText(entry, "kind") != kind) return false;
    if (text.isEmpty()) return true;
    const Json payload = entry.value("payload", Json::object());
    const QString from = payload.is_object() ? bodyText(payload, "from") : QString();
    return bodyText(entry, "summary").contains(text, Qt::CaseInsensitive) ||
           from.contains(text, Qt::CaseInsensitive);
}

// The user's own favorites, newest first, filtered by kind and a text.
HttpReply listFavorites(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString kind = r.queryValue("kind").left(40);
    const QString text = r.queryValue("q").trimmed().left(200);
    bool numeric = false;
    // toInt yields 0 for text that is not a number and max lifts a negative value to 0, so a bad
    // offset starts at the newest entry.
    const int offset = std::max(0, r.queryValue("offset").toInt(&numeric));
    const Json all = server.data.value("favorites", Json::object());
    const Json mine = all.is_object() ? all.value(me.toStdString(), Json::array()) : Json::array();
    Json items = Json::array();
    int skipped = 0;
    if (mine.is_array()) {
        for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
            if (!it->is_object() || !favoriteMatches(*it, kind, text)) continue;
            // The offset counts matching entries, not stored ones, so paging works under a filter.
            // With offset 2 the first two matches see 0 and 1 here and are passed over; the third
            // sees 2 and is the first one returned.
            if (skipped++ < offset) continue;
            items.push_back(favoriteOut(*it));
            if (items.size() >= size_t(kFavoritesPerReply)) break;
        }
    }
    return HttpReply::json({{"items", items}});
}

// Only the owner's list is searched, so another user's id reads as missing.
HttpReply deleteFavorite(LocalServer& server, const HttpRequest& r, const QString& me) {
    const std::string id = r.params.value("id").toStdString();
    Json& all = server.data["favorites"];
    if (!all.is_object()) all = Json::object();
    Json& mine = all[me.toStdString()];
    if (!mine.is_array()) mine = Json::array();
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        if (it->is_object() && it->value("id", Json()) == Json(id)) {
            // Erasing invalidates the iterator, so the function must return here instead of going
            // on with the loop.
            mine.erase(it);
            return HttpReply::json({{"ok", true}});
        }
    }
    return routeRefusal("no such favorite", 404);
}

}  // namespace

// The handlers and both hooks hold a reference to the server, so it must outlive them.
void install(LocalServer& server) {
    server.addAuthed("POST", QStringLiteral("/biz/msgs/delete"),
                     [&server](const HttpRequest& r, const QString& me) { return deleteMessages(server, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/users/forward-name"),
                     [&server](const HttpRequest& r, const QString&) { return forwardName(server, r); });
    server.addAuthed("POST", QStringLiteral("/biz/favorites"),
                     [&server](const HttpRequest& r, const QString& me) { return addFavorite(server, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/favorites"),
                     [&server](const HttpRequest& r, const QString& me) { return listFavorites(server, r, me); });
    server.addAuthed("DELETE", QStringLiteral("/biz/favorites/{id}"),
                     [&server](const HttpRequest& r, const QString& me) { return deleteFavorite(server, r, me); });
    // The back end's configuration decides the windows the IM link enforces.
    server.relay.revokeWindowMs = [&server] {
        const Json hours = server.pub.config.value("revokeHours", Json());
        // Hours become milliseconds: 2 gives 7,200,000. A missing, zero, negative or non-integer
        // setting falls back to 24 hours, which is 86,400,000.
        return (hours.is_number_integer() && hours.get<qint64>() > 0 ? hours.get<qint64>() : 24) * 3'600'000;
    };
    server.im.clearForBothAllowed = [&server] { return configSwitch(server, "forBoth", "clear"); };
}

}  // namespace fenk::backend::message_routes
