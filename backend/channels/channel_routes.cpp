/*
 * Answers the HTTP calls that create, convert, look up, change, join and dissolve channels, and
 * list their subscribers. A channel is a group of the relay marked as one, plus a settings record
 * in the ChannelBook. Handlers check the request and the caller's role first, then act through the
 * relay, and write the record last, so a refusal leaves the settings as they were. The handlers
 * share one book, which also tells the relay how much history to hide from a user. Invitations are
 * passed on to channel_invites.
 */
#include "backend/channels/channel_routes.h"

#include "backend/channels/channel_book.h"
#include "backend/channels/channel_invites.h"
#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"
#include "util/json_safe.h"

#include <memory>
#include <variant>

namespace fenk::backend::channel_routes {

namespace {

namespace js = jsafe;
using Found = std::variant<const Json*, HttpReply>;

std::string channelStd(const QString& t) {
    return t.toStdString();
}

// The channel at {id} as me may see it; 404 alike for none and a private one.
Found visibleChannel(const ChannelBook& book, const HttpRequest& r, const QString& me) {
    const Json* g = book.channel(r.params.value(QStringLiteral("id")));
    if (!g || !book.visibleTo(*g, me)) return routeRefusal("no such channel", 404);
    return g;
}

// The live channel named {name} that me may see; null otherwise.
const Json* namedChannel(const ChannelBook& book, const HttpRequest& r, const QString& me) {
    const Json* g = book.channel(book.byUsername(r.params.value(QStringLiteral("name"))));
    return g && book.visibleTo(*g, me) ? g : nullptr;
}

// Turns a relay answer into an HTTP refusal, or nullopt when errCode is 0, so callers can write
// "if (auto refused = ...) return *refused". kNotFound gives 404, kNoRight and kNotMember both
// give 403, and other non-zero codes give 400.
std::optional<HttpReply> relayRefusal(const Json& answer) {
    const int code = int(js::integer(answer, "errCode"));
    if (code == 0) return std::nullopt;
    const int status = code == Relay::kNotFound ? 404 : code == Relay::kNoRight || code == Relay::kNotMember ? 403 : 400;
    return routeRefusal(js::text(answer, "errMsg", "refused").c_str(), status);
}

// Makes the group through the relay in the caller's name, then marks it as a channel and writes
// its first settings. The checks come before the relay call because a group made there is not
// taken back here.
HttpReply create(LocalServer& server, ChannelBook& book, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString name = QString::fromStdString(js::text(body, "name")).trimmed();
    const QString intro = QString::fromStdString(js::text(body, "intro")).trimmed();
    const QString username = QString::fromStdString(js::text(body, "username")).trimmed();
    const QString face = QString::fromStdString(js::text(body, "faceURL"));
    const bool isPublic = js::flag(body, "public");
    // The name is already trimmed, so one of spaces alone counts as empty. QString::size counts
    // UTF-16 units, so an emoji outside the basic plane uses up two of the allowed length.
    if (name.isEmpty() || name.size() > ChannelBook::kMaxName) return routeRefusal("a name of 1 to 64 characters");
    if (intro.size() > ChannelBook::kMaxIntro) return routeRefusal("the introduction is too long");
    if (face.size() > 2048) return routeRefusal("faceURL is too long");
    if (!username.isEmpty() && !ChannelBook::validUsername(username))
        return routeRefusal("a user name is 5 to 32 letters, digits or underscores");
    // A private channel may go without a user name; a public one may not, and update keeps the
    // same rule.
    if (isPublic && username.isEmpty()) return routeRefusal("a public channel needs a user name");
    // The empty second argument means no channel is exempt from the check, as this one has no id
    // yet; update passes its own id there.
    if (!username.isEmpty() && book.usernameTaken(username, {})) return routeRefusal("the user name is taken", 409);
    const Json made = server.relay.groupFrame(
        me, "groupCreate",
        {{"group", {{"groupName", channelStd(name)}, {"introduction", channelStd(intro)}, {"faceURL", channelStd(face)}}}});
    if (auto refused = relayRefusal(made)) return *refused;
    // The relay picks the id, so it can only be read from the answer, at data.group.groupID, once
    // the refusal check has passed.
    const QString id = QString::fromStdString(js::text(js::object(js::object(made, "data"), "group"), "groupID"));
    server.relay.groups().markChannel(id, me);
    Json& s = book.edit(id);
    // The whole record is replaced. A convertedSeq of 0 puts all messages above the conversion
    // point, so a channel created here has posts from its first message on.
    s = {{"username", channelStd(username)}, {"public", isPublic}, {"sign", false},
         {"comments", false}, {"commentFold", false}, {"convertedSeq", 0}, {"requests", Json::array()}};
    return HttpReply::json({{"id", channelStd(id)}});
}

// Turns an existing group into a channel. The order of the checks decides what a caller learns:
// someone outside the group gets 404, as for a group that doesn't exist, and only members get as
// far as the 409 or the 403.
HttpReply convert(LocalServer& server, ChannelBook& book, const HttpRequest& r, const QString& me) {
    const QString id = r.params.value(QStringLiteral("id"));
    const Json* g = server.relay.groups().find(id);
    if (!g || js::integer(*g, "status") == 2 || !ChannelBook::roleOf(*g, me))
        return routeRefusal("no such group", 404);
    if (book.channel(id)) return routeRefusal("already a channel", 409);
    if (ChannelBook::roleOf(*g, me) < 100) return routeRefusal("only the owner makes a group a channel", 403);
    // The newest seq at this moment becomes the dividing line: with 40 messages numbered 1 to 40,
    // convertedSeq is 40 and the first post is 41.
    const qint64 seq = server.relay.history().maxSeq(ImService::groupID(id));
    // Those in the group now keep its history; later subscribers never get it.
    const Json early = js::list(*g, "members");
    server.relay.groups().markChannel(id, me);
    Json& s = book.edit(id);
    // A converted channel starts private and without a user name; the owner can set both later
    // with a PUT.
    s = {{"username", ""}, {"public", false}, {"sign", false}, {"comments", false}, {"commentFold", false},
         {"convertedSeq", seq}, {"earlyMembers", early}, {"requests", Json::array()}};
    return HttpReply::json({{"id", channelStd(id)}, {"convertedSeq", seq}});
}

// Changes only the settings named in the body and answers with the channel's new info. Nothing is
// written until all checks have passed, so a body with one bad value changes nothing.
HttpReply update(ChannelBook& book, const Json& g, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object() || body.empty()) return routeRefusal("the body names no setting");
    const int role = ChannelBook::roleOf(g, me);
    const bool ownerKeys = body.contains("public") || body.contains("username");
    const bool adminKeys = body.contains("sign") || body.contains("comments") || body.contains("commentFold");
    // Rights are judged for the body as a whole: an admin (60) who sends both "public" and "sign"
    // is refused outright, and "sign" is not applied either. The message names the owner only when
    // the caller is already an admin.
    if ((ownerKeys && role < 100) || (adminKeys && role < 60) || role == 0)
        return routeRefusal(ownerKeys && role >= 60 ? "only the owner changes this" : "only admins change settings", 403);
    for (const char* k : {"public", "sign", "comments", "commentFold"})
        if (body.contains(k) && !body[k].is_boolean()) return routeRefusal("settings are true or false");
    const QString id = QString::fromStdString(js::text(g, "groupID"));
    // Starts from the stored name, so that {"public": true} alone passes the check below when the
    // channel already has one.
    QString username = QString::fromStdString(js::text(book.settings(id), "username"));
    if (body.contains("username")) {
        if (!body["username"].is_string()) return routeRefusal("username is a text");
        username = QString::fromStdString(body["username"].get<std::string>()).trimmed();
        if (!ChannelBook::validUsername(username))
            return routeRefusal("a user name is 5 to 32 letters, digits or underscores");
        // The channel's own id is passed so that sending its present user name again is not a
        // conflict.
        if (book.usernameTaken(username, id)) return routeRefusal("the user name is taken", 409);
    }
    if (js::flag(body, "public") && username.isEmpty()) return routeRefusal("a public channel needs a user name");
    Json& s = book.edit(id);
    for (const char* k : {"public", "sign", "comments", "commentFold"})
        if (body.contains(k)) s[k] = body[k];
    s["username"] = channelStd(username);
    return HttpReply::json(book.info(g, me));
}

// Lists subscribers a page at a time for admins. The search runs before the paging, so offset and
// limit count matches and not places in the member list.
HttpReply members(const ChannelBook& book, const Json& g, const HttpRequest& r, const QString& me) {
    if (ChannelBook::roleOf(g, me) < 60) return routeRefusal("only admins list subscribers", 403);
    const QString q = r.queryValue(QStringLiteral("q")).trimmed().toLower();
    const int offset = std::max(0, r.queryValue(QStringLiteral("offset")).toInt());
    bool ok = false;
    int limit = r.queryValue(QStringLiteral("limit")).toInt(&ok);
    // A limit that is missing, not a number, zero, negative or too large falls back to the full
    // page size and is not refused.
    if (!ok || limit <= 0 || limit > ChannelBook::kMaxPage) limit = ChannelBook::kMaxPage;
    Json out = Json::array();
    int skipped = 0;
    for (const Json& v : js::list(g, "members")) {
        if (!v.is_string()) continue;
        const Json m = book.member(g, QString::fromStdString(v.get<std::string>()));
        // The nickname may contain the search text anywhere, but a user ID must match it whole;
        // both ignore case. An empty search keeps all members.
        if (!q.isEmpty() && !QString::fromStdString(js::text(m, "nickname")).toLower().contains(q) &&
            QString::fromStdString(js::text(m, "userID")).toLower() != q)
            continue;
        // With offset 2, the first two matches see skipped as 0 and 1 and are passed over; the
        // third sees 2 and is the first one returned.
        if (skipped++ < offset) continue;
        out.push_back(m);
        if (int(out.size()) >= limit) break;
    }
    return HttpReply::json({{"members", out}});
}

}  // namespace

// Registers the routes and the relay hook. The handlers share ownership of the book through the
// shared_ptr, but hold the server as a plain pointer, so it must outlive them.
void install(LocalServer& server) {
    auto book = std::make_shared<ChannelBook>(server);
    LocalServer* s = &server;
    s->relay.hiddenThroughHook = [book](const QString& conversationID, const QString& user) {
        return book->hiddenThrough(conversationID, user);
    };
    // A route on one channel: the channel as the caller may see it, or the refusal.
    auto on = [s, book](const QByteArray& method, const QString& path,
                        std::function<HttpReply(const Json&, const HttpRequest&, const QString&)> handle) {
        s->addAuthed(method, path, [book, handle](const HttpRequest& r, const QString& me) {
            // The lookup is done anew on each request. The handler gets a reference to the found
            // group and not a copy, so it should take what it needs from it before a call that
            // changes the groups.
            const Found found = visibleChannel(*book, r, me);
            if (const auto* refused = std::get_if<HttpReply>(&found)) return *refused;
            return handle(*std::get<const Json*>(found), r, me);
        });
    };
    on("GET", QStringLiteral("/biz/channels/{id}"),
       [book](const Json& g, const HttpRequest&, const QString& me) { return HttpReply::json(book->info(g, me)); });
    on("PUT", QStringLiteral("/biz/channels/{id}"),
       [book](const Json& g, const HttpRequest& r, const QString& me) { return update(*book, g, r, me); });
    on("POST", QStringLiteral("/biz/channels/{id}/subscribe"), [s, book](const Json& g, const HttpRequest&, const QString& me) {
        // Someone with a role already gets the same empty success, so repeating the call does no
        // harm. This comes before the public check, so members of a private channel aren't
        // refused.
        if (ChannelBook::roleOf(g, me)) return HttpReply::json(Json::object());
        const QString id = QString::fromStdString(js::text(g, "groupID"));
        if (!book->isPublic(id)) return routeRefusal("this channel takes subscribers by invitation", 403);
        if (auto refused = relayRefusal(s->relay.groupAdmit(id, {me}, me))) return *refused;
        return HttpReply::json(Json::object());
    });
    on("POST", QStringLiteral("/biz/channels/{id}/dissolve"), [s](const Json& g, const HttpRequest&, const QString& me) {
        // Admins are refused here, before the relay is asked; the relay can still refuse the
        // owner, and that answer is passed on.
        if (ChannelBook::roleOf(g, me) < 100) return routeRefusal("only the owner dissolves the channel", 403);
        const Json answer = s->relay.groupFrame(me, "groupDismiss", {{"groupID", js::text(g, "groupID")}});
        if (auto refused = relayRefusal(answer)) return *refused;
        return HttpReply::json(Json::object());
    });
    on("GET", QStringLiteral("/biz/channels/{id}/members"),
       [book](const Json& g, const HttpRequest& r, const QString& me) { return members(*book, g, r, me); });
    on("POST", QStringLiteral("/biz/channels/{id}/invite"), [s, book](const Json& g, const HttpRequest& r, const QString& me) {
        return channel_invites::invite(*s, *book, g, r, me);
    });
    on("GET", QStringLiteral("/biz/channels/{id}/invite-requests"),
       [s, book](const Json& g, const HttpRequest&, const QString& me) { return channel_invites::requests(*s, *book, g, me); });
    // Registered without the "on" wrapper, which looks for a channel and would answer 404 for a
    // group that isn't one yet.
    s->addAuthed("POST", QStringLiteral("/biz/channels/{id}/convert"),
                 [s, book](const HttpRequest& r, const QString& me) { return convert(*s, *book, r, me); });
    s->addAuthed("POST", QStringLiteral("/biz/channels"),
                 [s, book](const HttpRequest& r, const QString& me) { return create(*s, *book, r, me); });
    // Added after "/biz/channels/{id}": the later route wins for "public".
    s->addAuthed("GET", QStringLiteral("/biz/channels/public"), [book](const HttpRequest& r, const QString& me) {
        // The search text is cut to 100 characters, which bounds the work a long query can cause.
        const QString q = r.queryValue(QStringLiteral("q")).trimmed().left(100).toLower();
        const int offset = std::max(0, r.queryValue(QStringLiteral("offset")).toInt());
        return HttpReply::json({{"channels", book->directory(q, offset, me)}});
    });
    s->addAuthed("GET", QStringLiteral("/biz/channel-names/{name}"), [book](const HttpRequest& r, const QString& me) {
        const Json* g = namedChannel(*book, r, me);
        // An unknown name and a channel hidden from the caller give the same 404, so the answer
        // doesn't reveal that a private one exists.
        return g ? HttpReply::json(book->card(*g, me)) : routeRefusal("no such channel", 404);
    });
    s->addAuthed("GET", QStringLiteral("/biz/channel-names/{name}/preview"), [book](const HttpRequest& r, const QString& me) {
        const Json* g = namedChannel(*book, r, me);
        if (!g) return routeRefusal("no such channel", 404);
        return HttpReply::json({{"messages", book->preview(QString::fromStdString(js::text(*g, "groupID")))}, {"next", ""}});
    });
    for (const char* verb : {"approve", "decline"}) {
        // Compared through string_view because == on two char pointers would compare addresses.
        // The result is captured by value, so each handler keeps its own choice after the loop
        // ends.
        const bool approve = std::string_view(verb) == "approve";
        s->addAuthed("POST", QStringLiteral("/biz/channel-invite-requests/{id}/") + QLatin1String(verb),
                     [s, book, approve](const HttpRequest& r, const QString& me) {
                         // The {id} here is that of an invite request and not of a channel, so no
                         // channel is looked up first; resolve gets the caller along with it.
                         return channel_invites::resolve(*s, *book, r.params.value(QStringLiteral("id")), me, approve);
                     });
    }
}

}  // namespace fenk::backend::channel_routes
