/*
 * Serves live-location sharing over HTTP. Each handler passes the caller's id and the request to
 * one shared LiveShareBook, which decides the outcome, and turns that outcome's status and body
 * into the reply. The book works directly on server.data, so it sees the same friends list and
 * accounts that the invite check reads. A successful invite that made a new share, and a
 * successful act other than pause or resume, also writes a tip into the chat of the two people.
 */
#include "backend/messaging/live_share_routes.h"

#include "util/json_safe.h"

#include "backend/messaging/live_share_book.h"
#include "backend/program/local_server.h"

#include <QDateTime>
#include <memory>

namespace fenk::backend {
namespace {

HttpReply liveReplyOf(const LiveShareBook::Outcome& o) {
    return HttpReply::json(o.body, o.status);
}

// A friendship is an array of two user ids in either order, so each pair is compared both ways
// round. Entries of another shape are skipped, and without a list nobody counts as friends.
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

// The chat line that tells both people what happened to a share.
void writeLiveTip(LocalServer* s, const QString& me, const LiveShareBook::Outcome& o, const QString& op) {
    // The peer and the share id come from the body the book returned, so a refused action or a
    // body lacking either one writes no line.
    if (o.status != 200 || !o.body.is_object()) return;
    const QString peer = QString::fromStdString(jsafe::text(o.body, "peer"));
    const std::string id = jsafe::text(o.body, "id");
    if (peer.isEmpty() || id.empty()) return;
    Json tip = {{"type", "fenk.live"}, {"op", op.toStdString()}, {"share", id}};
    if (op == QLatin1String("invite")) tip["minutes"] = o.body.value("minutes", Json(0));
    s->relay.writeTip(me, peer, tip);
}

}  // namespace

void installLiveShareRoutes(LocalServer& server) {
    LocalServer* s = &server;
    // The handlers share ownership of the book, but the book only refers to server.data, so the
    // server must outlive its routes.
    auto book = std::make_shared<LiveShareBook>(server.data, [] { return QDateTime::currentMSecsSinceEpoch(); });
    server.addAuthed("GET", QStringLiteral("/biz/live-shares"), [book](const HttpRequest&, const QString& me) {
        return liveReplyOf(book->list(me));
    });
    server.addAuthed("POST", QStringLiteral("/biz/live-shares"), [book, s](const HttpRequest& r, const QString& me) {
        const auto outcome = book->invite(me, r.json(), [s, me](const QString& peer) {
            return s->accounts.byUserID(peer) && liveFriends(s->data, me, peer);
        });
        // Inviting again while the pair's share is open returns that share; its card is already in the chat.
        if (outcome.created) writeLiveTip(s, me, outcome, QStringLiteral("invite"));
        return liveReplyOf(outcome);
    });
    server.addAuthed("GET", QStringLiteral("/biz/live-shares/{id}"), [book](const HttpRequest& r, const QString& me) {
        return liveReplyOf(book->detail(me, r.params.value("id")));
    });
    server.addAuthed("POST", QStringLiteral("/biz/live-shares/{id}/{op}"),
                     [book, s](const HttpRequest& r, const QString& me) {
                         const QString op = r.params.value("op");
                         const auto outcome = book->act(me, r.params.value("id"), op);
                         // Pause and resume show on the map only, not as chat lines.
                         if (op != QLatin1String("pause") && op != QLatin1String("resume"))
                             writeLiveTip(s, me, outcome, op);
                         return liveReplyOf(outcome);
                     });
    server.addAuthed("PUT", QStringLiteral("/biz/live-point"), [book](const HttpRequest& r, const QString& me) {
        return liveReplyOf(book->putPoint(me, r.json()));
    });
}

}  // namespace fenk::backend
