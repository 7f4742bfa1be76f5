/*
 * Serves the HTTP routes for scheduled messages and sends the due ones from a timer. The routes
 * check the body and the caller's membership, then leave the window, the limit and the ownership
 * to a ScheduledBook that they share with the timer. When an entry goes out, the book's callback
 * turns it into an IM message and passes it to Relay::sendAs, so it meets the same checks as a
 * client's message. The book answers with error texts, which are mapped to HTTP codes here.
 */
#include "backend/messaging/scheduled_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"
#include "backend/messaging/scheduled_book.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace fenk::backend::scheduled_routes {

namespace {

// Measured on the content written out as JSON, so keys, quotes and escapes count as well.
constexpr size_t kMaxContentBytes = 64 * 1024;
constexpr qsizetype kMaxExChars = 4096;

// The other user of a one-to-one conversation id of mine; empty when it is not one.
QString scheduledPeerOf(LocalServer& server, const QString& conversationID, const QString& me) {
    if (!conversationID.startsWith(QLatin1String("si_"))) return {};
    const QString rest = conversationID.mid(3);
    QString peer;
    // The id holds both users, and the caller may be either. For "si_a_b" the rest is "a_b":
    // caller a gets "b" from the front match, and caller b gets the first 3 - 1 - 1 = 1 character,
    // "a".
    if (rest.startsWith(me + '_')) peer = rest.mid(me.size() + 1);
    else if (rest.endsWith('_' + me)) peer = rest.left(rest.size() - me.size() - 1);
    // Building the id again from the two users refuses one that merely starts or ends like the
    // caller's.
    if (peer.isEmpty() || ImService::singleID(me, peer) != conversationID) return {};
    return server.accounts.byUserID(peer) ? peer : QString();
}

// A group needs the caller among its members. A one-to-one id needs just a valid form and an
// existing peer, so a first message to someone can be scheduled before the conversation exists.
bool scheduledMemberOf(LocalServer& server, const QString& conversationID, const QString& me) {
    if (conversationID.isEmpty() || conversationID.size() > 200) return false;
    if (conversationID.startsWith(QLatin1String("sg_"))) {
        // constFind() does not create a conversation for an unknown id, as operator[] would.
        auto it = server.im.conversations.constFind(conversationID);
        return it != server.im.conversations.constEnd() && it->members.contains(me);
    }
    return !scheduledPeerOf(server, conversationID, me).isEmpty();
}

// The null answer also serves as the test for types that cannot be scheduled, so a new type added
// here is accepted by scheduledContentRefusal() too.
const char* elemKeyOf(qint64 contentType) {
    switch (contentType) {
    case 101: return "textElem";
    case 102: return "pictureElem";
    case 104: return "videoElem";
    case 105: return "fileElem";
    case 114: return "quoteElem";
    default: return nullptr;
    }
}

// Why the content is refused for its type; empty when it is acceptable.
QString scheduledContentRefusal(qint64 type, const Json& content) {
    if (!elemKeyOf(type)) return QStringLiteral("contentType must be 101, 102, 104, 105 or 114");
    // Must come before the text checks, which read members of the content.
    if (!content.is_object()) return QStringLiteral("content must be an object");
    if (content.dump().size() > kMaxContentBytes) return QStringLiteral("content is too large");
    // Spaces alone count as no text. Pictures, videos and files are not looked into here beyond
    // being an object within the size limit.
    if (type == 101 && bodyText(content, "content").trimmed().isEmpty())
        return QStringLiteral("a text needs its content");
    if (type == 114 && bodyText(content, "text").trimmed().isEmpty())
        return QStringLiteral("a quote needs its text");
    return {};
}

// A missing or unreadable time gives no value. A text without a zone is taken by Qt as the
// server's local time, so clients should send an offset or Z.
std::optional<qint64> atOf(const Json& body) {
    const QDateTime at = QDateTime::fromString(bodyText(body, "at"), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// The IM message a scheduled entry becomes at its time.
Json scheduledMessageOf(LocalServer& server, const QString& owner, const Json& entry) {
    const QString conv = QString::fromStdString(entry.value("conv", std::string()));
    const qint64 type = entry.value("contentType", qint64(0));
    // createTime is the moment of sending, not the moment the user scheduled it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto* account = server.accounts.byUserID(owner);
    // Each attempt gets a new clientMsgID, so Relay::send does not take it for a resend of an
    // earlier message.
    Json m{{"clientMsgID", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
           {"sendID", owner.toStdString()},
           {"contentType", type},
           {"createTime", now},
           {"msgFrom", 100},
           {"senderNickname", account ? account->nickname.toStdString() : owner.toStdString()},
           {"ex", entry.value("ex", std::string())}};
    // The content goes under the member its type calls for, such as "textElem" for 101.
    if (const char* key = elemKeyOf(type)) m[key] = entry.value("content", Json::object());
    if (conv.startsWith(QLatin1String("sg_"))) {
        m["sessionType"] = 3;
        // Cuts off the "sg_" prefix, so "sg_42" gives group "42"; the relay builds the
        // conversation id from it again.
        m["groupID"] = conv.mid(3).toStdString();
    } else {
        m["sessionType"] = 1;
        m["recvID"] = scheduledPeerOf(server, conv, owner).toStdString();
    }
    return m;
}

// These texts must match those ScheduledBook returns, letter by letter. One that is not listed
// falls through to 502.
HttpReply bookRefusal(const QString& why) {
    if (why == "not found") return routeRefusal("no such scheduled message", 404);
    if (why == "sending") return routeRefusal("the message is being sent", 409);
    if (why == "window") return routeRefusal("the time must be at least 60 s and at most 365 days ahead", 400);
    if (why == "too many") return routeRefusal("too many scheduled messages", 400);
    return HttpReply::json({{"error", why.toStdString()}}, 502);  // the send itself failed
}

}  // namespace

// The timer and the routes hold the book through a shared pointer, but the server through a plain
// one, so the server must outlive them. The book also works directly on the server's data.
void install(LocalServer& server) {
    LocalServer* s = &server;
    auto book = std::make_shared<ScheduledBook>(
        server.data, [] { return QDateTime::currentMSecsSinceEpoch(); },
        [s](const QString& owner, const Json& entry) -> QString {
            // Sent or dropped, the entry leaves the book: written with the message.
            s->store.touch("scheduled");
            // Asked again at the time of sending, since the owner may have left the group after
            // scheduling.
            if (!scheduledMemberOf(*s, QString::fromStdString(entry.value("conv", std::string())), owner))
                return QStringLiteral("not a member of the conversation");
            // sendAs() rather than send(), so the owner's own devices get the message as well.
            const Json answer = s->relay.sendAs(owner, scheduledMessageOf(*s, owner, entry));
            if (answer.value("errCode", 0) != 0)
                return QString::fromStdString(answer.value("errMsg", std::string("not sent")));
            return {};
        });
    // The server is the timer's parent and deletes it.
    auto* timer = new QTimer(&server);
    timer->setInterval(kTickMs);
    // Ticks only while something waits: an idle server is not woken.
    QObject::connect(timer, &QTimer::timeout, &server, [s, book, timer] {
        book->sendDue();
        // Looked at after sending, so the tick that sends the last entry also stops the timer.
        // Failed entries stay in the array and keep it running.
        const auto all = s->data.find("scheduled");
        if (all == s->data.end() || !all->is_array() || all->empty()) timer->stop();
    });
    // Started right away, so entries already in the data when the server starts are sent. With
    // none waiting, the first tick stops it.
    timer->start();

    server.addAuthed("GET", QStringLiteral("/biz/msgs/scheduled"),
                     [s, book](const HttpRequest& r, const QString& me) {
                         const QString conv = r.queryValue(QStringLiteral("conv"));
                         // Checked for reading too: after leaving a group, a user can no longer
                         // list what they scheduled there.
                         if (!scheduledMemberOf(*s, conv, me))
                             return routeRefusal("not a member of the conversation", 403);
                         return HttpReply::json({{"scheduled", book->list(me, conv)}});
                     });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/scheduled"),
                     [s, book, timer](const HttpRequest& r, const QString& me) {
                         const Json body = r.json();
                         if (!body.is_object()) return routeRefusal("the body is not a JSON object");
                         const QString conv = bodyText(body, "conversationID");
                         if (!scheduledMemberOf(*s, conv, me))
                             return routeRefusal("not a member of the conversation", 403);
                         const auto at = atOf(body);
                         if (!at) return routeRefusal("at must be an ISO-8601 time");
                         const Json typeJ = body.value("contentType", Json());
                         // A type that is missing or not an integer becomes 0, which the content
                         // check below refuses.
                         const qint64 type = typeJ.is_number_integer() ? typeJ.get<qint64>() : 0;
                         const Json content = body.value("content", Json());
                         if (const QString why = scheduledContentRefusal(type, content); !why.isEmpty())
                             return HttpReply::json({{"error", why.toStdString()}}, 400);
                         const QString ex = bodyText(body, "ex");
                         if (ex.size() > kMaxExChars) return routeRefusal("ex is too long");
                         auto added = book->add(me, conv, *at, type, content, ex);
                         // Wakes a timer that stopped on an empty book. On a running one, start()
                         // begins the interval anew, and after a refusal an empty book stops it at
                         // the next tick.
                         timer->start();
                         if (auto* why = std::get_if<QString>(&added)) return bookRefusal(*why);
                         return HttpReply::json(std::get<Json>(added));
                     });
    // Needs no timer start: if the entry is found the book is not empty, and the timer stops only
    // on an empty one.
    server.addAuthed("PUT", QStringLiteral("/biz/msgs/scheduled/{id}"),
                     [book](const HttpRequest& r, const QString& me) {
                         const Json body = r.json();
                         if (!body.is_object()) return routeRefusal("the body is not a JSON object");
                         const auto at = atOf(body);
                         if (!at) return routeRefusal("at must be an ISO-8601 time");
                         const QString why = book->reschedule(me, r.params.value("id"), *at);
                         return why.isEmpty() ? HttpReply::json(Json::object()) : bookRefusal(why);
                     });
    // A failed send answers with the relay's error text and 502, and the entry stays in the list
    // as failed.
    server.addAuthed("POST", QStringLiteral("/biz/msgs/scheduled/{id}/send"),
                     [book](const HttpRequest& r, const QString& me) {
                         const QString why = book->sendNow(me, r.params.value("id"));
                         return why.isEmpty() ? HttpReply::json(Json::object()) : bookRefusal(why);
                     });
    // After the last entry is deleted, the timer stops by itself at its next tick.
    server.addAuthed("DELETE", QStringLiteral("/biz/msgs/scheduled/{id}"),
                     [book](const HttpRequest& r, const QString& me) {
                         const QString why = book->remove(me, r.params.value("id"));
                         return why.isEmpty() ? HttpReply::json(Json::object()) : bookRefusal(why);
                     });
}

}  // namespace fenk::backend::scheduled_routes
