/*
 * Connects the call book to the HTTP server: one function builds the book's environment from the
 * server's config, accounts, data and relay, then registers the routes that call it. A request
 * passes the server's authentication wrapper, has its device checked where dialling or accepting
 * needs one, and goes to the book, whose result becomes the reply. The book is a child of the
 * server, found again by object name, so installation has to come before any lookup.
 */
#include "backend/calls/call_routes.h"

#include "backend/calls/call_book.h"
#include "backend/calls/call_sweeper.h"
#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "util/json_safe.h"

namespace fenk::backend {
namespace {

// A result holds either a refusal or a JSON body; the refusal builds its own reply, with its own
// status.
HttpReply callAnswer(const CallBook::Result& r) {
    if (const auto* refusal = std::get_if<CallRefusal>(&r)) return refusal->reply();
    return HttpReply::json(std::get<Json>(r));
}

// The device the request's token was issued to; empty when unknown.
QString tokenDevice(const LocalServer& server, const HttpRequest& r) {
    const QByteArray header = r.header("Authorization").trimmed();
    // The word Bearer and a space take seven characters, so a header of that length or less
    // carries no token.
    if (header.size() <= 7) return {};
    const auto session = server.accounts.sessionOf(QString::fromLatin1(header.mid(7).trimmed()));
    return session ? session->deviceID : QString();
}

// The calling device: the token's own. A device header naming another device
// is refused: one device cannot act as another of the same user.
std::variant<QString, HttpReply> callingDevice(const LocalServer& server, const HttpRequest& r) {
    const QString mine = tokenDevice(server, r);
    // Without the header the token's device is used, so a route that insists on a named device has
    // to test for the header itself.
    if (r.hasHeader("X-Fenk-Device") && QString::fromUtf8(r.header("X-Fenk-Device")) != mine)
        return CallRefusal{403, "device", "the device header is not this token's device", {}}.reply();
    return mine;
}

Json callNotice(const Json& event) {
    return Json{{"key", "fenk.call"}, {"data", event}};
}

}  // namespace

// Requires installCallRoutes to have run on this server, since the lookup result is dereferenced
// at once.
CallBook& callBookOf(LocalServer& server) {
    // The book is the server's child of that name (it has no meta-object of its own).
    return *static_cast<CallBook*>(server.findChild<QObject*>(QStringLiteral("callBook"), Qt::FindDirectChildrenOnly));
}

void installCallRoutes(LocalServer& server) {
    LocalServer* s = &server;
    CallBook::Env env;
    // Only a literal false switches calls off; a missing or non-boolean value leaves them on.
    env.callsEnabled = [s] {
        const Json& v = jsafe::member(s->pub.config, "calls");
        return !(v.is_boolean() && !v.get<bool>());
    };
    // Read from the config at each call and held between 10 and 120: 5 becomes 10, 300 becomes
    // 120.
    env.lostSeconds = [s] {
        return int(std::clamp<std::int64_t>(jsafe::integer(s->pub.config, "callLostSeconds", 30), 10, 120));
    };
    env.userExists = [s](const QString& u) { return s->accounts.byUserID(u) != nullptr; };
    env.friends = [s](const QString& a, const QString& b) { return privacy_prefs::areFriends(s->data, a, b); };
    env.blocked = [s](const QString& a, const QString& b) { return group_rights::blockedEitherWay(s->data, a, b); };
    env.online = [s](const QString& u) { return s->relay.online(u); };
    env.notify = [s](const QString& u, const Json& e) { s->relay.pushNotice(u, callNotice(e)); };
    env.notifyDevice = [s](const QString& u, const QString& device, const Json& e) {
        s->relay.pushNoticeToDevice(u, device, callNotice(e));
    };
    env.record = [s](const QString& caller, const QString& callee, const Json& record) {
        s->relay.writeTip(caller, callee, record);
    };
    // The server is the parent and so owns the book; the route handlers below keep plain pointers
    // to both.
    auto* book = new CallBook(std::move(env), s);
    book->setObjectName(QStringLiteral("callBook"));
    // Rings past their time and silent calls end within a second.
    sweepWhileCallsAreUp(book, [s] { s->store.commit(); });

    s->addAuthed("POST", QStringLiteral("/biz/calls"), [s, book](const HttpRequest& r, const QString& me) {
        auto device = callingDevice(*s, r);
        if (auto* refused = std::get_if<HttpReply>(&device)) return *refused;
        const Json body = r.json();
        return callAnswer(book->dial(me, std::get<QString>(device), QString::fromStdString(jsafe::text(body, "to")),
                                 QString::fromStdString(jsafe::text(body, "kind"))));
    });
    s->addAuthed("GET", QStringLiteral("/biz/calls/active"),
                 [book](const HttpRequest&, const QString& me) { return HttpReply::json(book->active(me)); });
    // The plain steps first: the named routes added after them win.
    s->addAuthed("POST", QStringLiteral("/biz/calls/{id}/{op}"), [book](const HttpRequest& r, const QString& me) {
        return callAnswer(book->step(me, r.params.value(QStringLiteral("id")), r.params.value(QStringLiteral("op"))));
    });
    s->addAuthed("POST", QStringLiteral("/biz/calls/{id}/accept"), [s, book](const HttpRequest& r, const QString& me) {
        auto device = callingDevice(*s, r);
        if (auto* refused = std::get_if<HttpReply>(&device)) return *refused;
        // callingDevice() accepts a request without the header, but answering must name its device
        // explicitly.
        if (!r.hasHeader("X-Fenk-Device"))
            return CallRefusal{400, "device", "the answering device is not named", {}}.reply();
        return callAnswer(book->accept(me, std::get<QString>(device), r.params.value(QStringLiteral("id"))));
    });
    s->addAuthed("POST", QStringLiteral("/biz/calls/{id}/signal"), [book](const HttpRequest& r, const QString& me) {
        // Checked on the raw body before it is parsed; the extra 4096 bytes leave room for the
        // JSON around the signal data.
        if (r.body.size() > CallBook::kMaxSignalBytes + 4096)
            return CallRefusal{413, "too_large", "the signal is too large", {}}.reply();
        return callAnswer(book->signal(me, r.params.value(QStringLiteral("id")), r.json()));
    });
}

}  // namespace fenk::backend
