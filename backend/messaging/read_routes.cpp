/*
 * Answers the three read-state requests under "/biz/msgs" from state kept elsewhere on the server.
 * Each handler first passes memberOf, which yields either the conversation or a finished refusal
 * that is returned as it stands. Who has read what comes from the conversation's hasReadSeq, one
 * highest read seq per user, so a message counts as read once that mark reaches its seq. The
 * readers list adds the times recorded under "readTimes". Nothing here changes any of this state.
 */
#include "backend/messaging/read_routes.h"

#include "backend/program/local_server.h"
#include "backend/messaging/read_times.h"
#include "backend/program/route_reply.h"

#include <QDateTime>

namespace fenk::backend::read_routes {

namespace {

// The conversation when the user is one of its members, else the refusal.
std::variant<const ImService::Conversation*, HttpReply> memberOf(LocalServer& server,
                                                                 const QString& conversationID,
                                                                 const QString& user) {
    if (conversationID.isEmpty() || conversationID.size() > 200)
        return routeRefusal("conversationID is missing", 400);
    // constFind leaves the table as it is, where operator[] would create an empty conversation for
    // an unknown id.
    auto it = server.im.conversations.constFind(conversationID);
    if (it == server.im.conversations.constEnd()) return routeRefusal("no such conversation", 404);
    if (!it->members.contains(user)) return routeRefusal("not a member of the conversation", 403);
    // Points into server.im.conversations, so the caller must be done with it before entries are
    // added or removed there.
    return &*it;
}

// A user without an account still gets an entry, with an empty nickname, so the lists name every
// member they cover.
Json person(LocalServer& server, const QString& userID) {
    const auto* a = server.accounts.byUserID(userID);
    return {{"userID", userID.toStdString()},
            {"nickname", a ? a->nickname.toStdString() : std::string()},
            {"faceURL", ""}};
}

}  // namespace

void install(LocalServer& server) {
    server.addAuthed("POST", QStringLiteral("/biz/msgs/read"),
                     [&server](const HttpRequest& r, const QString& me) {
                         const Json body = r.json();
                         if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
                         auto c = memberOf(server, bodyText(body, "conversationID"), me);
                         if (auto* reply = std::get_if<HttpReply>(&c)) return *reply;
                         // Only the body and the membership are checked; no read mark moves here.
                         return HttpReply::json(Json::object());
                     });

    server.addAuthed("POST", QStringLiteral("/biz/msgs/read-counts"),
                     [&server](const HttpRequest& r, const QString& me) {
                         const Json body = r.json();
                         if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
                         auto c = memberOf(server, bodyText(body, "conversationID"), me);
                         if (auto* reply = std::get_if<HttpReply>(&c)) return *reply;
                         const auto* conv = std::get<const ImService::Conversation*>(c);
                         const Json seqs = body.value("seqs", Json::array());
                         // The size is checked before the loop because each seq walks the whole of
                         // hasReadSeq.
                         if (!seqs.is_array() || seqs.size() > size_t(kMaxSeqs))
                             return routeRefusal("seqs must be a list of at most 200 numbers", 400);
                         // Readers are the other members: the asker's own messages.
                         Json counts = Json::object();
                         for (const auto& s : seqs) {
                             // Entries that are not integers are skipped and get no count; a seq
                             // given twice ends up under one key.
                             if (!s.is_number_integer()) continue;
                             const qint64 seq = s.get<qint64>();
                             qint64 n = 0;
                             // hasReadSeq is checked against members so that a mark of someone not
                             // in the conversation is not counted. With marks A=5 and B=9, both
                             // members other than the asker, seq 7 gives 1 and seq 5 gives 2.
                             for (auto it = conv->hasReadSeq.cbegin(); it != conv->hasReadSeq.cend(); ++it)
                                 if (it.key() != me && conv->members.contains(it.key()) && it.value() >= seq) ++n;
                             counts[std::to_string(seq)] = n;
                         }
                         // The asker is a member, as memberOf has checked, and is taken off: 5
                         // members give a total of 4.
                         const qint64 total = std::max<qint64>(0, conv->members.size() - 1);
                         return HttpReply::json({{"total", total}, {"counts", counts}});
                     });

    server.addAuthed("GET", QStringLiteral("/biz/msgs/readers"),
                     [&server](const HttpRequest& r, const QString& me) {
                         auto c = memberOf(server, r.queryValue("conversationID"), me);
                         if (auto* reply = std::get_if<HttpReply>(&c)) return *reply;
                         const auto* conv = std::get<const ImService::Conversation*>(c);
                         bool ok = false;
                         const qint64 seq = r.queryValue("seq").toLongLong(&ok);
                         // Seqs of 0 or less must be refused: a member without a mark has the
                         // value 0 below and would pass as a reader. A missing seq fails the
                         // conversion and ends here too.
                         if (!ok || seq <= 0) return routeRefusal("seq must be a positive number", 400);
                         Json read = Json::array(), unread = Json::array(), readAt = Json::object();
                         QStringList members(conv->members.begin(), conv->members.end());
                         // Sorted by user id, so that repeated requests list people in the same
                         // order.
                         members.sort();
                         const QString cid = r.queryValue("conversationID");
                         // Static because times is a reference and needs an object that outlives
                         // the expression; it stands in when no times are stored.
                         static const Json kNoTimes = Json::object();
                         const auto found = server.data.find("readTimes");
                         const Json& times = found != server.data.end() ? *found : kNoTimes;
                         for (const QString& user : members) {
                             if (user == me) continue;
                             const bool hasRead = conv->hasReadSeq.value(user) >= seq;
                             (hasRead ? read : unread).push_back(person(server, user));
                             // A reader whose time is unknown gets 0 and is left out of readAt,
                             // though still listed in read.
                             if (const qint64 when = hasRead ? read_times::at(times, cid, user, seq) : 0)
                                 readAt[user.toStdString()] = when;
                         }
                         return HttpReply::json({{"read", read}, {"unread", unread}, {"readAt", readAt}});
                     });
}

}  // namespace fenk::backend::read_routes
