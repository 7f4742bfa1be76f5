/*
 * Finds users by contact or username, keeps each caller's chat folders in the server's data and
 * counts how many members have read a group message. The helpers do the narrowing: request bodies
 * pass size and depth limits before a handler looks inside, folders are rebuilt from known
 * members, and accounts go out as a few public fields. The folder PUT is the one handler here that
 * stores anything, and it does so after its whole list has been accepted.
 */
#include "backend/messaging/chats_routes.h"

#include "backend/program/local_server.h"

#include <QRegularExpression>
#include <QSet>

namespace fenk::backend {
namespace {

std::string sv(const QString& s) {
    return s.toStdString();
}

HttpReply badRequest(const char* why) {
    return HttpReply::json({{"error", why}}, 400);
}

// The body as JSON within the size and nesting limits; discarded otherwise.
Json boundedBody(const HttpRequest& r) {
    if (r.body.size() > chats_limits::kMaxBodyBytes) return Json(Json::value_t::discarded);
    bool tooDeep = false;
    // Returning false makes the parser drop only the value at hand, which could leave a trimmed
    // but valid document. The flag remembers that it happened, so the whole body is turned away. A
    // body that is too large, too deep or malformed comes back discarded, and the callers'
    // is_object check covers all three.
    Json::parser_callback_t check = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > chats_limits::kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    Json j = Json::parse(r.body.constData(), r.body.constData() + r.body.size(), check, false);
    return tooDeep ? Json(Json::value_t::discarded) : j;
}

// Whether a looked-up phone text names the account's number: the whole
// number with its area code, or an 11-digit mainland mobile number typed
// without one (the number after the account's area code, "+86" for
// accounts whose area code was never recorded).
bool phoneMatches(const AccountService::Account& a, const QString& digits) {
    // Without this, a query holding no digits would equal the empty number of an account that has
    // no phone.
    if (a.phone.isEmpty() || digits.isEmpty()) return false;
    const QString stored = phoneDigits(a.phone);
    if (stored == digits) return true;
    static const QRegularExpression local(QStringLiteral("\\A1[3-9]\\d{9}\\z"));
    if (!local.match(digits).hasMatch()) return false;
    // A recorded area code that the stored number does not begin with is passed over for "+86".
    // With stored "+8613800000000" and digits "13800000000", the area is "+86" and the eleven
    // digits after it match.
    const QString area = !a.phoneArea.isEmpty() && stored.startsWith(a.phoneArea) ? a.phoneArea
                                                                                   : QStringLiteral("+86");
    return stored.startsWith(area) && stored.mid(area.size()) == digits;
}

// The fields of an account that other users get. Only the username route sets withName, so a
// lookup by email or phone does not give the username away.
Json publicUser(const AccountService::Account& a, bool withName) {
    Json j{{"userID", sv(a.userID)}, {"nickname", sv(a.nickname)}, {"faceURL", ""}};
    if (withName) j["username"] = sv(a.username);
    return j;
}

// A folder as stored: the known members only, each of its type; none when invalid.
std::optional<Json> cleanFolder(const Json& f) {
    if (!f.is_object()) return std::nullopt;
    const Json id = f.value("id", Json()), name = f.value("name", Json());
    if (!id.is_string() || !name.is_string()) return std::nullopt;
    const QString n = QString::fromStdString(name.get<std::string>()).trimmed();
    const std::string ids = id.get<std::string>();
    // The id is measured in UTF-8 bytes, the name after trimming, so a name of blanks is refused
    // and the stored name has no outer spaces.
    if (ids.empty() || ids.size() > 64 || n.isEmpty() || n.size() > chats_limits::kMaxFolderName)
        return std::nullopt;
    Json out{{"id", ids}, {"name", sv(n)}};
    // Compared with JSON true itself: an absent flag, 1 and "true" are stored as false, so a saved
    // folder has all four flags.
    for (const char* flag : {"privates", "groups", "noMuted", "noRead"})
        out[flag] = f.value(flag, Json()) == Json(true);
    for (const char* list : {"include", "exclude"}) {
        Json kept = Json::array();
        // An absent list becomes an empty one. A wrong type or too many entries refuses the
        // folder, while an entry that is not a text is merely left out.
        const Json given = f.value(list, Json::array());
        if (!given.is_array() || given.size() > size_t(chats_limits::kMaxFolderChats)) return std::nullopt;
        for (const auto& v : given)
            if (v.is_string()) kept.push_back(v);
        out[list] = kept;
    }
    return out;
}

}  // namespace

void installChatsRoutes(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/users/lookup"),
                     [s](const HttpRequest& r, const QString& me) {
                         // The chat token must be the caller's own, as the real server checks.
                         const QString chat = QString::fromLatin1(r.header("X-Chat-Token").trimmed());
                         if (s->accounts.userOfChatToken(chat) != me)
                             return HttpReply::json({{"error", "invalid chat token"}}, 401);
                         const QString q = r.queryValue("q").trimmed().toLower();
                         if (q.isEmpty() || q.size() > 254) return badRequest("q must be 1 to 254 characters");
                         const QString digits = phoneDigits(q);
                         // byContact offers candidates, and each is checked again here against the
                         // exact email or the phone rule; the first match answers. q was
                         // lower-cased above, so the email is compared with lower-case text.
                         for (const auto* a : s->accounts.byContact(q, digits)) {
                             const bool byEmail = !a->email.isEmpty() && a->email == q;
                             const bool byPhone = phoneMatches(*a, digits);
                             if (byEmail || byPhone) return HttpReply::json(publicUser(*a, false));
                         }
                         return HttpReply::json({{"error", "no such user"}}, 404);
                     });
    server.addAuthed("GET", QStringLiteral("/biz/users/resolve/{name}"),
                     [s](const HttpRequest& r, const QString&) {
                         const QString name = r.params.value("name").trimmed();
                         if (name.isEmpty() || name.size() > 64) return badRequest("bad user name");
                         if (const auto* a = s->accounts.byUsername(name))
                             return HttpReply::json(publicUser(*a, true));
                         return HttpReply::json({{"error", "no such user"}}, 404);
                     });
    server.addAuthed("GET", QStringLiteral("/biz/folders"), [s](const HttpRequest&, const QString& me) {
        // A missing or misshapen entry reads as no folders, so a caller who never saved any gets
        // an empty list and not an error.
        const Json all = s->data.value("folders", Json::object());
        const Json mine = all.is_object() ? all.value(sv(me), Json::array()) : Json::array();
        return HttpReply::json({{"folders", mine.is_array() ? mine : Json::array()}});
    });
    server.addAuthed("PUT", QStringLiteral("/biz/folders"), [s](const HttpRequest& r, const QString& me) {
        const Json body = boundedBody(r);
        if (!body.is_object() || !body.contains("folders") || !body["folders"].is_array())
            return badRequest("expected {\"folders\": [...]}");
        const Json& given = body["folders"];
        if (given.size() > size_t(chats_limits::kMaxFolders)) return badRequest("too many folders");
        Json saved = Json::array();
        QSet<QString> ids;
        // The list sent replaces the caller's whole list, so a bad or repeated folder refuses all
        // of it before the stored one is touched. An empty array leaves the caller with no
        // folders.
        for (const auto& f : given) {
            auto clean = cleanFolder(f);
            if (!clean) return badRequest("a folder needs an id and a name of 1 to 12 characters");
            const QString id = QString::fromStdString((*clean)["id"].get<std::string>());
            if (ids.contains(id)) return badRequest("folder ids must differ");
            ids.insert(id);
            saved.push_back(std::move(*clean));
        }
        // [] with a text key throws on an array or a plain value, so a misshapen "folders" is
        // replaced before the caller's entry is set.
        if (!s->data.contains("folders") || !s->data["folders"].is_object()) s->data["folders"] = Json::object();
        s->data["folders"][sv(me)] = saved;
        return HttpReply::json({{"folders", saved}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/read-latest"),
                     [s](const HttpRequest& r, const QString& me) {
                         const Json body = boundedBody(r);
                         if (!body.is_object() || !body.value("items", Json()).is_array())
                             return badRequest("expected {\"items\": [...]}");
                         const Json& items = body["items"];
                         if (items.size() > size_t(chats_limits::kMaxReadItems)) return badRequest("at most 50 items");
                         Json reads = Json::object();
                         for (const auto& item : items) {
                             // An item that cannot be answered is skipped and its id is absent
                             // from the reply, so one bad item does not cost the others their
                             // counts. When an id comes twice, the later valid item wins.
                             if (!item.is_object() || !item.value("conversationID", Json()).is_string() ||
                                 !item.value("seq", Json()).is_number_integer())
                                 continue;
                             const QString id = QString::fromStdString(item["conversationID"].get<std::string>());
                             const qint64 seq = item["seq"].get<qint64>();
                             auto it = s->im.conversations.constFind(id);
                             // Only groups the caller belongs to.
                             if (!id.startsWith("sg_") || it == s->im.conversations.constEnd() ||
                                 !it->members.contains(me) || seq < 1)
                                 continue;
                             qint64 read = 0;
                             // value gives 0 for a member with no read mark, and seq is at least 1
                             // here, so that member is not counted. In a group of five asked about
                             // seq 12, with the other four at 15, 12, 9 and no mark, read is 2 and
                             // total is 4.
                             for (const QString& member : it->members)
                                 if (member != me && it->hasReadSeq.value(member) >= seq) ++read;
                             reads[sv(id)] = {{"seq", seq}, {"read", read}, {"total", qint64(it->members.size()) - 1}};
                         }
                         return HttpReply::json({{"reads", reads}});
                     });
}

}  // namespace fenk::backend
