/*
 * Connects HTTP requests for group calls to a GcallBook, which decides what each request may do.
 * The Env built here is the book's view of the server: configuration, groups, stored settings,
 * notices and call records. Plain steps settle the device, run a handler and turn its Result
 * straight into a reply, while relay steps hold the raw connection until a later callback, commit,
 * and then answer. The book is a child of the server and is found again by object name, so
 * installGcallRoutes has to run before gcallBookOf is used.
 */
#include "backend/calls/gcall_routes.h"

#include "backend/calls/call_routes.h"
#include "backend/calls/call_sweeper.h"
#include "backend/calls/gcall_book.h"
#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/raw_connection.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace fenk::backend {
namespace {

// A Result holds either a refusal, which brings its own status through reply(), or the JSON body.
// The refusal is tested first because std::get<Json> throws when the variant holds the other one.
HttpReply gcallAnswer(const GcallBook::Result& r) {
    if (const auto* refusal = std::get_if<CallRefusal>(&r)) return refusal->reply();
    return HttpReply::json(std::get<Json>(r));
}

// The calling device: the token's own; a header naming another is refused.
std::variant<QString, HttpReply> gcallDevice(const LocalServer& server, const HttpRequest& r) {
    QString mine;
    const QByteArray header = r.header("Authorization").trimmed();
    // Seven characters is the length of "Bearer ", so a longer header has a token after it. With
    // no session for the token, mine stays empty.
    if (header.size() > 7)
        if (const auto session = server.accounts.sessionOf(QString::fromLatin1(header.mid(7).trimmed())))
            mine = session->deviceID;
    if (r.hasHeader("X-Fenk-Device") && QString::fromUtf8(r.header("X-Fenk-Device")) != mine)
        return CallRefusal{403, "device", "the device header is not this token's device", {}}.reply();
    return mine;
}

int configNumber(const LocalServer& s, const char* key, int fallback, int low, int high) {
    // The clamp works on 64 bits before the cast, so a configured 5000000000 becomes high instead
    // of wrapping in int. The fallback is clamped as well, and low must not exceed high.
    return int(std::clamp<std::int64_t>(jsafe::integer(s.pub.config, key, fallback), low, high));
}

// The group's call record, written as a member's message into the group.
void writeGroupRecord(LocalServer& s, const QString& groupID, const QString& by, const Json& record) {
    const auto* account = s.accounts.byUserID(by);
    // Each record gets an ID of its own: "gcall-" and the 32 hex digits of a new UUID. The record
    // itself travels as dumped text in customElem's data, so a reader parses it a second time.
    // When the account is not found, the user ID stands in for the nickname.
    const Json message = {{"clientMsgID", "gcall-" + QUuid::createUuid().toString(QUuid::Id128).toStdString()},
                          {"sendID", by.toStdString()},
                          {"groupID", groupID.toStdString()},
                          {"sessionType", 3},
                          {"contentType", 110},
                          {"createTime", QDateTime::currentMSecsSinceEpoch()},
                          {"msgFrom", 100},
                          {"senderNickname", account ? account->nickname.toStdString() : by.toStdString()},
                          {"customElem", {{"data", record.dump()}, {"description", ""}, {"extension", ""}}}};
    s.relay.sendAs(by, message);
}

// The callbacks keep the server pointer and look things up on each call instead of copying values
// here, so the book works with the configuration and groups as they are at that moment.
GcallBook::Env gcallEnv(LocalServer* s) {
    GcallBook::Env env;
    env.enabled = [s] {
        // Both switches must be on: turning off "calls" stops group calls too, whatever
        // "groupCalls" says.
        for (const char* key : {"calls", "groupCalls"}) {
            if (!jsafe::flag(s->pub.config, key, true)) return false;
        }
        return true;
    };
    env.lostSeconds = [s] { return configNumber(*s, "callLostSeconds", 30, 10, 120); };
    env.maxPeople = [s] { return configNumber(*s, "gcallMaxPeople", 9, 2, 50); };
    env.maxVideo = [s] {
        // A member receives everyone else's sound, the cameras and one screen.
        const int room = GcallBook::kRelayTracksPerMember - configNumber(*s, "gcallMaxPeople", 9, 2, 50);
        return std::min(configNumber(*s, "gcallMaxVideo", 6, 1, 50), room);
    };
    env.roleOf = [s](const QString& gid, const QString& user) {
        const Json* g = s->relay.groups().find(gid);
        // A group that is not found and one with status 2 both give -1, before the user's role is
        // looked up.
        if (!g || jsafe::integer(*g, "status") == 2) return -1;
        return RelayGroups::roleOf(*g, user);
    };
    env.isChannel = [s](const QString& gid) {
        const Json* g = s->relay.groups().find(gid);
        return g && group_rights::isChannel(*g);
    };
    env.members = [s](const QString& gid) {
        QStringList out;
        // An unknown group gives an empty list, and entries that are not strings are skipped.
        if (const Json* g = s->relay.groups().find(gid))
            for (const Json& m : jsafe::list(*g, "members"))
                if (m.is_string()) out << QString::fromStdString(jsafe::textOf(m));
        return out;
    };
    env.adminOnly = [s](const QString& gid) {
        return jsafe::flag(jsafe::member(jsafe::member(s->data, "gcallSettings"), gid.toStdString()), "adminOnly");
    };
    env.setAdminOnly = [s](const QString& gid, bool on) {
        Json& setting = s->store.edit("gcallSettings", gid.toStdString());
        // Indexing a JSON string or number by name would throw, so anything but an object is
        // replaced first. An existing object keeps its other fields.
        if (!setting.is_object()) setting = Json::object();
        setting["adminOnly"] = on;
    };
    env.inCall = [s](const QString& user) {
        // Asks the other call book, the one from call_routes, whether this user has a call there.
        return !jsafe::member(callBookOf(*s).active(user), "call").is_null();
    };
    env.notify = [s](const QString& user, const Json& e) {
        s->relay.pushNotice(user, Json{{"key", "fenk.gcall"}, {"data", e}});
    };
    env.record = [s](const QString& gid, const QString& by, const Json& record) { writeGroupRecord(*s, gid, by, record); };
    return env;
}

using Handler = std::function<GcallBook::Result(const HttpRequest&, const QString& me, const QString& device)>;

// A route of a device: the device is checked before the handler runs.
void addDeviceRoute(LocalServer* s, const char* method, const QString& path, Handler handler) {
    s->addAuthed(method, path, [s, handler](const HttpRequest& r, const QString& me) {
        // The handler receives the device found here and does not read the header itself.
        auto device = gcallDevice(*s, r);
        if (auto* refused = std::get_if<HttpReply>(&device)) return *refused;
        return gcallAnswer(handler(r, me, std::get<QString>(device)));
    });
}

CallRefusal noRelay() {
    return CallRefusal{503, "sfu", "the media relay is not running", {}};
}

// A relay step of a checked participant on this device; answered when the relay is.
void relayStep(LocalServer& s, GcallBook& book, const GcallBook::RelayOp& handler, RawConnection& c) {
    const HttpRequest& r = c.request();
    // A raw route does not pass through addAuthed, so the user is established here, then the
    // device, then the place in the call. The first check that fails answers the connection and
    // ends the step.
    auto who = s.userOf(r);
    if (auto* refused = std::get_if<HttpReply>(&who)) return c.reply(*refused);
    auto device = gcallDevice(s, r);
    if (auto* refused = std::get_if<HttpReply>(&device)) return c.reply(*refused);
    const QString me = std::get<QString>(who), id = r.params.value(QStringLiteral("id"));
    if (auto refusal = book.participant(me, std::get<QString>(device), id)) return c.reply(refusal->reply());
    if (!handler) return c.reply(noRelay().reply());
    // The relay may answer much later. By then the client may have hung up or the server may be
    // gone, and these pointers turn null instead of dangling.
    QPointer<RawConnection> connection(&c);
    QPointer<LocalServer> server(&s);
    // The request belongs to the connection, which may not outlive the wait, so beforeReply gets a
    // copy. Its body is cleared to avoid holding a whole session description meanwhile; the
    // handler still reads the body from r.
    HttpRequest head = r;
    head.body.clear();
    handler(id, me, r.json(), [connection, server, head](GcallBook::Result result) {
        // What the step changed is kept before the reply, as for every route.
        // The relay's steps change the call's media and the book's own
        // participants only, nothing stored: the commit compares no kind
        // (comparing every one costs milliseconds of the loop once the data is
        // large, at each step of each participant's negotiation).
        if (!server) return;
        server->store.touchesComplete();
        if (server->http.beforeReply) server->http.beforeReply(head);
        // Replying from afterCommit keeps a client from hearing of success before the commit is
        // through. The connection is tested here, at the last moment, because it can close during
        // that wait too.
        server->store.afterCommit([connection, result = std::move(result)] {
            if (connection) connection->reply(gcallAnswer(result));
        });
    });
}

}  // namespace

GcallBook& gcallBookOf(LocalServer& server) {
    // The cast relies on the name "gcallBook" belonging to a GcallBook, and the dereference on the
    // book being installed already: findChild returns null otherwise.
    return *static_cast<GcallBook*>(server.findChild<QObject*>(QStringLiteral("gcallBook"), Qt::FindDirectChildrenOnly));
}

void installGcallRoutes(LocalServer& server) {
    LocalServer* s = &server;
    auto* book = new GcallBook(gcallEnv(s), s);
    book->setObjectName(QStringLiteral("gcallBook"));
    // Participants whose pings lapsed leave within a second.
    sweepWhileCallsAreUp(book, [s] { s->store.commit(); });
    // Removed from the group, or the group dismissed: out of its call at once.
    auto& gone = s->relay.membersGoneHook();
    // The capture copies the earlier hook before the assignment replaces it, so whoever registered
    // first is still called, and called first.
    gone = [before = gone, book](const QString& groupID, const QSet<QString>& users) {
        if (before) before(groupID, users);
        book->membersGone(groupID, users);
    };
    const QString base = QStringLiteral("/biz/gcalls");

    addDeviceRoute(s, "POST", base, [book](const HttpRequest& r, const QString& me, const QString& device) {
        const Json body = r.json();
        return book->start(me, device, QString::fromStdString(jsafe::text(body, "groupID")),
                           QString::fromStdString(jsafe::text(body, "media")));
    });
    s->addAuthed("GET", base + QStringLiteral("/mine"),
                 [book](const HttpRequest&, const QString& me) { return HttpReply::json(book->mine(me)); });
    s->addAuthed("GET", base + QStringLiteral("/group/{gid}"), [book](const HttpRequest& r, const QString& me) {
        return gcallAnswer(book->group(me, r.params.value(QStringLiteral("gid"))));
    });
    s->addAuthed("PUT", base + QStringLiteral("/group/{gid}/setting"), [book](const HttpRequest& r, const QString& me) {
        return gcallAnswer(book->setting(me, r.params.value(QStringLiteral("gid")), r.json()));
    });
    // The plain steps first: the named routes added after them win.
    addDeviceRoute(s, "POST", base + QStringLiteral("/{id}/{op}"),
                   [book](const HttpRequest& r, const QString& me, const QString& device) {
                       // The word in the path goes to the book as it stands:
                       // "/biz/gcalls/abc/ping" gives the ID "abc" and the op "ping", and the book
                       // judges whether it knows that op.
                       return book->step(me, device, r.params.value(QStringLiteral("id")),
                                         r.params.value(QStringLiteral("op")));
                   });
    addDeviceRoute(s, "POST", base + QStringLiteral("/{id}/join"),
                   [book](const HttpRequest& r, const QString& me, const QString& device) {
                       return book->join(me, device, r.params.value(QStringLiteral("id")),
                                         jsafe::flag(r.json(), "rejoin"));
                   });
    addDeviceRoute(s, "POST", base + QStringLiteral("/{id}/state"),
                   [book](const HttpRequest& r, const QString& me, const QString& device) {
                       return book->state(me, device, r.params.value(QStringLiteral("id")), r.json());
                   });
    addDeviceRoute(s, "POST", base + QStringLiteral("/{id}/ice"),
                   [book](const HttpRequest& r, const QString& me, const QString& device) {
                       return book->ice(me, device, r.params.value(QStringLiteral("id")));
                   });
    // The relay's steps answer once the relay's own thread is through: the
    // connection waits, the server goes on serving everyone else.
    using RelayOp = GcallBook::RelayOp GcallBook::Relay::*;
    for (auto [name, op] : {std::pair<const char*, RelayOp>{"push", &GcallBook::Relay::push},
                            {"pull", &GcallBook::Relay::pull},
                            {"renegotiate", &GcallBook::Relay::renegotiate}}) {
        // The loop stores which hook to use, not the hook itself. book->relay.*op is read at each
        // request, so a media relay installed after these routes is still found, and an empty hook
        // gets the 503 from noRelay.
        s->http.routes().addRaw("POST", base + QStringLiteral("/{id}/") + QLatin1String(name),
                                [s, book, op](RawConnection& c) { relayStep(*s, *book, book->relay.*op, c); });
    }
}

}  // namespace fenk::backend
