/*
 * Answers an open chat's side requests from the server's shared state: the relay's message history
 * and the "hidden", "dmRules", "reports" and "burn" members of server.data. install binds each
 * route to a function that checks its input in order and leaves with a refusal at the first fault,
 * before its own writes. Search narrows one conversation's history with the small predicates above
 * it, while the two burn routes share one helper for the conversation key, so that a timer is read
 * back from where it was written.
 */
#include "backend/messaging/chat_extra_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"
#include "backend/stories/story_routes.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace fenk::backend::chat_extra_routes {

namespace {

// The words a message is found by: its text, a quote's or mention's text, a file name.
QString searchableText(const Json& m) {
    // A missing element, or a member of another type, gives an empty string, so the four picks can
    // be joined without asking the message's type.
    auto pick = [&m](const char* elem, const char* key) -> QString {
        auto e = m.find(elem);
        if (e == m.end() || !e->is_object()) return {};
        auto v = e->find(key);
        return v != e->end() && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
    };
    // The newlines keep the end of one field from forming a word with the start of the next.
    return pick("textElem", "content") + '\n' + pick("quoteElem", "text") + '\n' +
           pick("atTextElem", "text") + '\n' + pick("fileElem", "fileName");
}

// The member of a message that holds the content of this type. nullptr leaves the type out of
// search altogether, so a new type has to be added here first, and in searchableText too if it
// carries words.
const char* elementKeyFor(qint64 contentType) {
    switch (contentType) {
    case 101: return "textElem";
    case 102: return "pictureElem";
    case 103: return "soundElem";
    case 104: return "videoElem";
    case 105: return "fileElem";
    case 106: return "atTextElem";
    case 114: return "quoteElem";
    default: return nullptr;
    }
}

// Whether a message is of a shared-media kind: "media" (pictures and
// videos), "file", "voice" or "link" (a text holding a web address).
bool ofSharedKind(const Json& m, qint64 type, const QString& kind) {
    if (kind == "media") return type == 102 || type == 104;
    if (kind == "file") return type == 105;
    if (kind == "voice") return type == 103;
    // Links have no type of their own and are found in the words of text, mention and quote
    // messages. A file message whose name holds a web address is left out by its type.
    if (kind == "link")
        return (type == 101 || type == 106 || type == 114) &&
               searchableText(m).contains(QRegularExpression("https?://", QRegularExpression::CaseInsensitiveOption));
    return false;
}

// Burn-after-reading and view-once messages: they are gone once read, so the
// server never finds them for anyone.
bool burns(const Json& m) {
    const auto ex = m.find("ex");
    if (ex == m.end() || !ex->is_string() || ex->get_ref<const std::string&>().empty()) return false;
    // Parsed without exceptions: an ex that is not valid JSON comes out discarded, fails is_object
    // and counts as an ordinary message. {"burn": 30} and {"once": true} burn; {"burn": 0} and
    // {"once": 1} do not.
    const Json o = Json::parse(ex->get<std::string>(), nullptr, false);
    if (!o.is_object()) return false;
    const auto burn = o.find("burn");
    return (burn != o.end() && burn->is_number() && burn->get<double>() > 0) || o.value("once", Json()) == true;
}

// What the user deleted for themself on the server (data "hidden").
QSet<QString> deletedFor(const Json& data, const QString& me) {
    // The stored object maps a user id to an array of clientMsgIDs. A missing or misshapen entry
    // reads as nothing deleted, so a search goes on without it.
    QSet<QString> out;
    const auto hidden = data.find("hidden");
    if (hidden == data.end() || !hidden->is_object()) return out;
    const auto mine = hidden->find(me.toStdString());
    if (mine == hidden->end() || !mine->is_array()) return out;
    for (const Json& id : *mine)
        if (id.is_string()) out.insert(QString::fromStdString(id.get<std::string>()));
    return out;
}

// One page of matches for a member of the conversation. With only a kind given, the empty q is
// contained in any text and the kind alone decides; with both empty the history is not scanned and
// the page stays empty.
HttpReply search(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString cid = r.queryValue("conv");
    if (cid.isEmpty() || cid.size() > 200) return routeRefusal("conv is missing", 400);
    auto conv = server.im.conversations.constFind(cid);
    if (conv == server.im.conversations.constEnd()) return routeRefusal("no such conversation", 404);
    if (!conv->members.contains(me)) return routeRefusal("not a member of the conversation", 403);
    const QString q = r.queryValue("q").trimmed();
    if (q.size() > kMaxQueryLength) return routeRefusal("the query is too long", 400);
    const QString kind = r.queryValue("kind");
    if (!kind.isEmpty() && !QStringList{"media", "file", "link", "voice"}.contains(kind))
        return routeRefusal("unknown kind", 400);
    bool ok = false;
    qint64 before = r.queryValue("before").toLongLong(&ok);
    // A missing, unreadable or negative cursor means from the newest message. In the same way a
    // limit of 0 becomes 30, and one of 500 is cut to 60.
    if (!ok || before < 0) before = 0;
    int limit = r.queryValue("limit").toInt(&ok);
    if (!ok || limit < 1) limit = 30;
    limit = std::min(limit, kMaxSearchLimit);

    Json rows = Json::array();
    qint64 next = 0;
    if (!q.isEmpty() || !kind.isEmpty()) {
        // Newest first through the (conversation, seq) index, stopping once a page is full.
        const qint64 cleared = std::max(conv->clearedSeq.value(me, 0), server.relay.hiddenThrough(cid, me));
        const QSet<QString> deleted = deletedFor(server.data, me);
        // The callback returns true to go on to the next older message and false to end the scan.
        // The higher of the conversation's and the relay's mark for this user bounds it, so
        // whichever hides more holds.
        server.relay.history().scanBack(cid, cleared, before, [&](const Json& m) {
            const Json* it = &m;
            if (!it->is_object()) return true;
            const qint64 seq = it->value("seq", qint64(0));
            const qint64 type = it->value("contentType", qint64(0));
            const char* key = elementKeyFor(type);
            if (!key || !searchableText(*it).contains(q, Qt::CaseInsensitive)) return true;
            // Dropped before the page is counted, so such a message neither takes up a row nor
            // causes a next cursor.
            if (burns(*it) || deleted.contains(QString::fromStdString(it->value("clientMsgID", std::string()))))
                return true;
            if (!kind.isEmpty() && !ofSharedKind(*it, type, kind)) return true;
            // Reached only by a further match once the page is full, so next stays 0 when the
            // matches end exactly at the limit. With limit 2 and matches at seq 9, 7 and 4, the
            // page holds 9 and 7 and next is 7; a request with before=7 then starts at 4. As limit
            // is at least 1, rows.back() exists here.
            if (int(rows.size()) == limit) {
                next = rows.back()["seq"].get<qint64>();
                return false;
            }
            const QString sender = QString::fromStdString(it->value("sendID", std::string()));
            // The name the account has now wins over the one stored in the message, which remains
            // the fallback for a sender without an account.
            const auto* account = server.accounts.byUserID(sender);
            rows.push_back({{"clientMsgID", it->value("clientMsgID", std::string())},
                            {"seq", seq},
                            {"sendID", sender.toStdString()},
                            {"senderNickname", account ? account->nickname.toStdString()
                                                       : it->value("senderNickname", std::string())},
                            {"senderFaceUrl", ""},
                            {"sendTime", it->value("sendTime", qint64(0))},
                            {"contentType", type},
                            {"content", it->value(key, Json::object())},
                            {"ex", it->value("ex", std::string())}});
            return true;
        });
    }
    return HttpReply::json({{"messages", rows}, {"next", next}});
}

// A known user with no stored rule, or with one that is not an object, answers false for both
// members; an unknown id is a 404.
HttpReply dmRule(LocalServer& server, const HttpRequest& r) {
    const QString id = r.queryValue("id");
    if (id.isEmpty() || id.size() > 200) return routeRefusal("id is missing", 400);
    if (!server.accounts.byUserID(id)) return routeRefusal("no such user", 404);
    const Json& rules = server.data["dmRules"];
    Json rule = rules.is_object() ? rules.value(id.toStdString(), Json::object()) : Json::object();
    if (!rule.is_object()) rule = Json::object();
    return HttpReply::json({{"friendsOnly", rule.value("friendsOnly", false) == true},
                            {"hidden", rule.value("hidden", false) == true}});
}

bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (v == a) return true;
    return false;
}

HttpReply report(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    // Asked through value() first, because [] on a const object needs the key to exist. An absent
    // or non-text member becomes "", which the checks below refuse.
    const std::string type = body.value("type", Json()).is_string() ? body["type"].get<std::string>() : "";
    const std::string reason = body.value("reason", Json()).is_string() ? body["reason"].get<std::string>() : "";
    const std::string target = body.value("targetID", Json()).is_string() ? body["targetID"].get<std::string>() : "";
    if (!oneOf(type, {"message", "user", "group", "comment", "moment", "story", "story_comment"}))
        return routeRefusal("unknown report type", 400);
    if (!oneOf(reason, {"spam", "porn", "fraud", "abuse", "other"}))
        return routeRefusal("unknown reason", 400);
    if (target.empty() || target.size() > 400) return routeRefusal("targetID is missing", 400);
    // Only flat values of bounded size are kept.
    Json kept = Json::object();
    // Extra members are kept under their own keys beside the three required ones, and one unfit
    // value refuses the whole report. Strings are measured in UTF-8 bytes; numbers, booleans and
    // null pass as they are.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it->is_string() && it->get_ref<const std::string&>().size() > size_t(kMaxReportValue))
            return routeRefusal("a value is too long", 400);
        if (it->is_structured()) return routeRefusal("values must be plain", 400);
        kept[it.key()] = *it;
    }
    // Stories and their comments: only what the reporter can see, never their own.
    if (type == "story" || type == "story_comment") {
        const auto check = story_routes::checkReport(server, me, type, target, kept);
        if (check.status != 200) return HttpReply::json(check.body, check.status);
    }
    // Set after the copy, so a body that brings its own "reporter" or "at" has them overwritten by
    // the caller's id and the server's time.
    kept["reporter"] = me.toStdString();
    kept["at"] = QDateTime::currentMSecsSinceEpoch();
    Json& reports = server.data["reports"];
    // push_back throws on a value such as a string or a number, so anything but an array is
    // replaced first.
    if (!reports.is_array()) reports = Json::array();
    reports.push_back(std::move(kept));
    return HttpReply::json(Json::object());
}

// The one-to-one conversation of the caller with the peer, when both exist.
std::variant<QString, HttpReply> burnChatOf(LocalServer& server, const HttpRequest& r, const QString& me) {
    // The variant holds the conversation key, or the finished refusal that both burn routes return
    // unchanged. Only the peer's account is looked up, not the conversation itself, so a timer can
    // be set before a first message.
    const QString peer = r.params.value("peer");
    if (peer.isEmpty() || peer.size() > 200 || peer == me) return routeRefusal("peer is missing", 400);
    if (!server.accounts.byUserID(peer)) return routeRefusal("no such user", 404);
    return ImService::singleID(me, peer);
}

// 0 stands for no timer: nothing stored, a value that is not an integer and a stored 0 all answer
// the same.
qint64 burnSecondsOf(LocalServer& server, const QString& conversationID) {
    const Json& burn = server.data["burn"];
    if (!burn.is_object()) return 0;
    auto it = burn.find(conversationID.toStdString());
    return it != burn.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

}  // namespace

// The handlers keep the server's address, so the server must outlive its routes.
void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/msgs/search"),
                     [s](const HttpRequest& r, const QString& me) { return search(*s, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/users/dm-rule"),
                     [s](const HttpRequest& r, const QString&) { return dmRule(*s, r); });
    server.addAuthed("POST", QStringLiteral("/biz/reports"),
                     [s](const HttpRequest& r, const QString& me) { return report(*s, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/burn/{peer}"), [s](const HttpRequest& r, const QString& me) {
        auto chat = burnChatOf(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&chat)) return *reply;
        return HttpReply::json({{"seconds", burnSecondsOf(*s, std::get<QString>(chat))}});
    });
    server.addAuthed("PUT", QStringLiteral("/biz/burn/{peer}"), [s](const HttpRequest& r, const QString& me) {
        auto chat = burnChatOf(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&chat)) return *reply;
        const Json body = r.json();
        const Json seconds = body.is_object() ? body.value("seconds", Json()) : Json();
        // The type is tested first because get throws on a text; a fraction such as 1.5 is refused
        // too. The largest value accepted is 604800.
        if (!seconds.is_number_integer() || seconds.get<qint64>() < 0 ||
            seconds.get<qint64>() > kMaxBurnSeconds)
            return routeRefusal("seconds must be 0 to one week", 400);
        Json& burn = s->data["burn"];
        if (!burn.is_object()) burn = Json::object();
        burn[std::get<QString>(chat).toStdString()] = seconds;
        return HttpReply::json({{"seconds", seconds}});
    });
}

}  // namespace fenk::backend::chat_extra_routes
