/*
 * Connects the moments book to the server: it builds the book's Env from the server's data,
 * accounts, store and address, then registers the authenticated routes. A request's path slots,
 * query and JSON body are handed to one book method, and the Outcome that comes back is turned
 * into notices and a reply by momentsReply(). The book is shared between the route handlers and a
 * table keyed by server, through which momentsBookOf() finds it.
 */
#include "backend/moments/moments_routes.h"
#include "backend/messaging/friend_index.h"

#include "backend/program/local_server.h"
#include "backend/moments/moments_book.h"
#include "backend/accounts/privacy_prefs.h"

#include <QDateTime>
#include <QHash>
#include <QUrlQuery>

#include <memory>

namespace fenk::backend {
namespace {

// One book per server, keyed by address. The static lives inside the function so that it is made
// on first use.
QHash<LocalServer*, std::shared_ptr<MomentsBook>>& books() {
    static QHash<LocalServer*, std::shared_ptr<MomentsBook>> all;
    return all;
}

QStringList momentsFriendIDs(const Json& data, const QString& me) {
    return friend_index::friendsOf(data, me);
}

// Looks in the owner's own list only, so the answer has a direction: to learn whether either side
// blocked the other, ask twice with the arguments swapped. A missing or malformed list blocks
// nobody.
bool momentsBlocks(const Json& data, const QString& owner, const QString& other) {
    const auto blacks = data.find("blacks");
    if (blacks == data.end() || !blacks->is_object()) return false;
    const auto list = blacks->find(owner.toStdString());
    if (list == blacks->end() || !list->is_array()) return false;
    return std::find(list->begin(), list->end(), Json(other.toStdString())) != list->end();
}

QString queryValue(const HttpRequest& r, const char* key) {
    return r.queryValue(QString::fromLatin1(key));
}

// An absent or non-numeric limit gives 20. A number is passed on as it is, so limit=500 reaches
// the book as 500.
int limitOf(const HttpRequest& r) {
    bool ok = false;
    const int n = queryValue(r, "limit").toInt(&ok);
    return ok ? n : 20;
}

// Notices go out before the reply is returned, and carry just the kind of change, not the post or
// its text.
HttpReply momentsReply(LocalServer* s, const MomentsBook::Outcome& o) {
    for (const auto& [user, kind] : o.notices)
        s->relay.pushNotice(user, Json{{"key", "tavro.moments"}, {"data", {{"kind", kind.toStdString()}}}});
    return HttpReply::json(o.body, o.status);
}

void installEmptyMusic(LocalServer& server) {
    server.addAuthed("GET", QStringLiteral("/biz/music"),
                     [](const HttpRequest&, const QString&) { return HttpReply::json({{"tracks", Json::array()}}); });
}

}  // namespace

// Needs installMomentsRoutes() to have run for this server and the server to be alive; otherwise
// the table gives a null pointer, which is dereferenced here.
MomentsBook& momentsBookOf(LocalServer& server) {
    return *books().value(&server);
}

void installMomentsRoutes(LocalServer& server) {
    LocalServer* s = &server;
    MomentsBook::Env env;
    env.friends = [s](const QString& a, const QString& b) { return privacy_prefs::areFriends(s->data, a, b); };
    env.friendIDs = [s](const QString& user) { return momentsFriendIDs(s->data, user); };
    env.blocks = [s](const QString& owner, const QString& other) { return momentsBlocks(s->data, owner, other); };
    env.userExists = [s](const QString& user) { return s->accounts.byUserID(user) != nullptr; };
    // The origin is read on each call, so the check follows the server's address if it changes
    // after the routes were installed. The match is by prefix and does not look up whether the
    // file exists.
    env.ownMedia = [s](const QString& url) {
        return url.startsWith(s->http.origin().toString() + QStringLiteral("/im-api/third/files/"));
    };
    env.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // An unknown user gets an empty name. The second text, the face, is left empty for known users
    // too.
    env.profile = [s](const QString& user) -> std::pair<QString, QString> {
        const auto* a = s->accounts.byUserID(user);
        return {a ? a->nickname : QString(), QString()};
    };
    env.touch = [s](const char* kind, const std::string& key) { s->store.touch(kind, key); };
    env.origin = [s] { return s->http.origin().toString(); };
    // The book keeps references to the server's data and store, so it must not be used after the
    // server is gone.
    auto book = std::make_shared<MomentsBook>(server.data, server.store, std::move(env));
    books().insert(s, book);
    // The server is already being destroyed when this runs, so its address serves only as a key
    // and is not dereferenced.
    QObject::connect(s, &QObject::destroyed, [s] { books().remove(s); });

    const auto add = [&](const QByteArray& method, const char* path,
                         std::function<MomentsBook::Outcome(const HttpRequest&, const QString&)> run) {
        // The handler copies s and run because it outlives this function, while the reference
        // captures of the helper itself last only as long as the calls below.
        server.addAuthed(method, QString::fromLatin1(path), [s, run](const HttpRequest& r, const QString& me) {
            return momentsReply(s, run(r, me));
        });
    };
    // The last route added wins a match: the ones with an id slot go first.
    add("POST", "/biz/moments", [book](const HttpRequest& r, const QString& me) { return book->create(me, r.json()); });
    add("GET", "/biz/moments/{id}",
        [book](const HttpRequest& r, const QString& me) { return book->post(me, r.params.value("id")); });
    add("DELETE", "/biz/moments/{id}",
        [book](const HttpRequest& r, const QString& me) { return book->remove(me, r.params.value("id")); });
    add("POST", "/biz/moments/{id}/like",
        [book](const HttpRequest& r, const QString& me) { return book->like(me, r.params.value("id"), r.json()); });
    add("POST", "/biz/moments/{id}/comments",
        [book](const HttpRequest& r, const QString& me) { return book->comment(me, r.params.value("id"), r.json()); });
    add("DELETE", "/biz/moments/{id}/comments/{cid}", [book](const HttpRequest& r, const QString& me) {
        return book->removeComment(me, r.params.value("id"), r.params.value("cid"));
    });
    // The path /biz/moments/feed also fits /biz/moments/{id}, with "feed" as the id, so this route
    // has to stay below that one. The same holds for badge, inbox, settings and tags.
    add("GET", "/biz/moments/feed",
        [book](const HttpRequest& r, const QString& me) { return book->feed(me, queryValue(r, "before"), limitOf(r)); });
    add("GET", "/biz/moments/user/{id}", [book](const HttpRequest& r, const QString& me) {
        return book->userPosts(me, r.params.value("id"), queryValue(r, "before"), limitOf(r));
    });
    add("GET", "/biz/moments/badge", [book](const HttpRequest&, const QString& me) { return book->badge(me); });
    add("GET", "/biz/moments/inbox",
        [book](const HttpRequest& r, const QString& me) { return book->inbox(me, queryValue(r, "before"), limitOf(r)); });
    add("POST", "/biz/moments/inbox/read", [book](const HttpRequest&, const QString& me) { return book->readInbox(me); });
    add("GET", "/biz/moments/settings", [book](const HttpRequest&, const QString& me) { return book->settings(me); });
    add("PUT", "/biz/moments/settings",
        [book](const HttpRequest& r, const QString& me) { return book->saveSettings(me, r.json()); });
    add("GET", "/biz/moments/tags", [book](const HttpRequest&, const QString& me) { return book->tags(me); });
    add("PUT", "/biz/moments/tags", [book](const HttpRequest& r, const QString& me) { return book->saveTags(me, r.json()); });
    installEmptyMusic(server);
}

}  // namespace fenk::backend
