/*
 * Connects the live share routes to one LiveShareBook, which decides every request. The handlers
 * pass on the caller's id with the path parts or JSON body, then turn the book's outcome into a
 * reply.
 */
#include "backend/program/live_share_routes.h"

#include "backend/program/live_share_book.h"
#include "backend/program/local_server.h"

#include <QDateTime>
#include <memory>

namespace fenk::backend {
namespace {

HttpReply liveReplyOf(const LiveShareBook::Outcome& o) {
    return HttpReply::json(o.body, o.status);
}

// A friendship is one pair in either order: ["a", "b"] matches both (a, b) and (b, a). Malformed
// entries are skipped.
bool liveFriends(const Json& data, const QString& a, const QString& b) {
    const auto it = data.find("friends");
    if (it == data.end() || !it->is_array()) return false;
    const std::string x = a.toStdString(), y = b.toStdString();
    for (const Json& p : *it)
        if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string() &&
            ((p[0] == x && p[1] == y) || (p[0] == y && p[1] == x)))
            return true;
    return false;
}

}  // namespace

void installLiveShareRoutes(LocalServer& server) {
    LocalServer* s = &server;
    // Each handler holds a share of the book, so it lives as long as the routes do. Its clock
    // counts milliseconds.
    auto book = std::make_shared<LiveShareBook>(server.data, [] { return QDateTime::currentMSecsSinceEpoch(); });
    server.addAuthed("GET", QStringLiteral("/biz/live-shares"), [book](const HttpRequest&, const QString& me) {
        return liveReplyOf(book->list(me));
    });
    server.addAuthed("POST", QStringLiteral("/biz/live-shares"), [book, s](const HttpRequest& r, const QString& me) {
        // The book gets the friendship test as a callback: the peer needs an account as well as a
        // friend pair with the caller.
        return liveReplyOf(book->invite(me, r.json(), [s, me](const QString& peer) {
            return s->accounts.byUserID(peer) && liveFriends(s->data, me, peer);
        }));
    });
    server.addAuthed("GET", QStringLiteral("/biz/live-shares/{id}"), [book](const HttpRequest& r, const QString& me) {
        return liveReplyOf(book->detail(me, r.params.value("id")));
    });
    // The operation's name goes to the book as it stands in the path.
    server.addAuthed("POST", QStringLiteral("/biz/live-shares/{id}/{op}"),
                     [book](const HttpRequest& r, const QString& me) {
                         return liveReplyOf(book->act(me, r.params.value("id"), r.params.value("op")));
                     });
    server.addAuthed("PUT", QStringLiteral("/biz/live-point"), [book](const HttpRequest& r, const QString& me) {
        return liveReplyOf(book->putPoint(me, r.json()));
    });
}

}  // namespace fenk::backend
