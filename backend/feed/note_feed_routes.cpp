/*
 * Connects one notes book to a running server, both as HTTP routes and as hooks on the moments
 * book. Installing first fills an Env of callbacks that read accounts, friends, blocks and the
 * clock from the server, then builds the book on the server's shared JSON data and registers it by
 * server pointer. A request passes through addAuthed, which supplies the user id, into one book
 * method, and its Outcome becomes a JSON reply. Posts reach the same book by the other path,
 * through the hooks.
 */
#include "backend/feed/note_feed_routes.h"

#include "backend/program/local_server.h"
#include "backend/moments/moments_routes.h"
#include "backend/feed/note_feed_book.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QHash>

#include <memory>

namespace fenk::backend::note_feed_routes {
namespace {

// Holds one shared reference per server, keyed by address. The function-local static is built on
// first use, and an entry stays until its server's destroyed signal removes it.
QHash<LocalServer*, std::shared_ptr<NoteFeedBook>>& noteFeedBooks() {
    static QHash<LocalServer*, std::shared_ptr<NoteFeedBook>> all;
    return all;
}

// Friendship is stored as a two-string pair in no fixed order, so both ends are tested: ["a","b"]
// gives b when asked for a, and a when asked for b. Malformed entries are skipped, and a pair
// stored twice would list the friend twice.
QStringList noteFeedFriendsOf(const Json& data, const QString& me) {
    QStringList out;
    const std::string m = me.toStdString();
    for (const Json& p : jsafe::list(data, "friends"))
        if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string()) {
            if (p[0] == m) out << QString::fromStdString(p[1].get<std::string>());
            if (p[1] == m) out << QString::fromStdString(p[0].get<std::string>());
        }
    return out;
}

// Accepts two entry shapes: a bare user id string, or an object holding the id under key. A null
// key turns the object match off.
bool noteFeedListed(const Json& list, const QString& user, const char* key) {
    for (const Json& e : list) {
        if (e.is_string() && QString::fromStdString(e.get<std::string>()) == user) return true;
        if (key && jsafe::text(e, key) == user.toStdString()) return true;
    }
    return false;
}

// owner hid other: the moments blacklist or the square's blocks
bool noteFeedHides(const Json& data, const QString& owner, const QString& other) {
    // One direction only: this looks up what owner has hidden, never what other has. Blacklist
    // entries are matched as plain strings, while square blocks may also carry the id under
    // "user".
    const std::string o = owner.toStdString();
    return noteFeedListed(jsafe::list(jsafe::object(data, "blacks"), o), other, nullptr) ||
           noteFeedListed(jsafe::list(jsafe::object(data, "squareBlocks"), o), other, "user");
}

}  // namespace

void install(LocalServer& server) {
    LocalServer* s = &server;
    NoteFeedBook::Env env;
    env.userExists = [s](const QString& u) {
        // A retired account counts as not existing here, though the profile callback below still
        // returns its nickname.
        const auto* a = s->accounts.byUserID(u);
        return a && !a->retired;
    };
    env.friendIDs = [s](const QString& u) { return noteFeedFriendsOf(s->data, u); };
    // Asks in both orders because a block by either side must count for the pair.
    env.blocked = [s](const QString& a, const QString& b) { return noteFeedHides(s->data, a, b) || noteFeedHides(s->data, b, a); };
    env.profile = [s](const QString& u) -> std::pair<QString, QString> {
        const auto* a = s->accounts.byUserID(u);
        // The face is always empty, and an unknown user yields two empty strings rather than an
        // error.
        return {a ? a->nickname : QString(), QString()};
    };
    env.usersNamed = [s](const QString& query) { return s->accounts.userIDsByNickname(query); };
    // Read at each call instead of once at install, so the book gets the origin the server has at
    // that moment.
    env.origin = [s] { return s->http.origin().toString(); };
    env.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    env.touch = [s](const char* kind, const std::string& key) { s->store.touch(kind, key); };
    MomentsBook& moments = momentsBookOf(server);
    // env is moved from here, so callbacks must all be set above this line.
    auto book = std::make_shared<NoteFeedBook>(server.data, moments, std::move(env));
    noteFeedBooks().insert(s, book);
    // QObject emits destroyed from its base destructor, when the LocalServer part is already gone.
    // The pointer may therefore serve only as a hash key here and must not be dereferenced.
    QObject::connect(s, &QObject::destroyed, [s] { noteFeedBooks().remove(s); });
    NoteFeedBook* b = book.get();
    // The hooks capture a bare pointer and do not keep the book alive; the registry entry and the
    // route lambdas own it.
    moments.setNoteHooks({[b](const QString& me, const Json& body) { return b->check(me, body); },
                          [b](const QString& me, const Json& body, Json& stored) { b->accept(me, body, stored); },
                          [b](const QString& v, const Json& post, Json& view) { b->decorate(v, post, view); }});

    // Captures by reference, which holds only because add is used within install; the handler it
    // registers outlives this call and so copies run. A path such as "saves/{id}" is served at
    // "/biz/moments/notes/saves/{id}".
    const auto add = [&](const QByteArray& method, const char* path,
                         std::function<NoteFeedBook::Outcome(const HttpRequest&, const QString&)> run) {
        server.addAuthed(method, QStringLiteral("/biz/moments/notes/") + QString::fromLatin1(path),
                         [run](const HttpRequest& r, const QString& me) {
                             const auto o = run(r, me);
                             return HttpReply::json(o.body, o.status);
                         });
    };
    const auto q = [](const HttpRequest& r, const char* key) { return r.queryValue(QString::fromLatin1(key)); };
    const auto id = [](const HttpRequest& r) { return r.params.value(QStringLiteral("id")); };
    add("GET", "videos", [book, q](auto& r, auto& me) { return book->videos(me, q(r, "cursor"), q(r, "limit")); });
    add("GET", "discover", [book, q](auto& r, auto& me) { return book->discover(me, q(r, "cursor"), q(r, "limit")); });
    add("GET", "friends", [book, q](auto& r, auto& me) { return book->friends(me, q(r, "before")); });
    add("GET", "topic/{topic}",
        [book, q](auto& r, auto& me) { return book->topic(me, r.params.value("topic"), q(r, "before")); });
    add("GET", "saves", [book, q](auto& r, auto& me) { return book->saves(me, q(r, "before")); });
    // POST and DELETE on the same path share one method and differ only in the final flag, true to
    // set and false to clear; follow works the same way.
    add("POST", "saves/{id}", [book, id](auto& r, auto& me) { return book->save(me, id(r), true); });
    add("DELETE", "saves/{id}", [book, id](auto& r, auto& me) { return book->save(me, id(r), false); });
    add("GET", "search",
        [book, q](auto& r, auto& me) { return book->search(me, q(r, "type"), q(r, "q"), q(r, "cursor")); });
    add("GET", "hot-topics", [book](auto&, auto& me) { return book->hotTopics(me); });
    add("GET", "follow/{id}", [book, id](auto& r, auto& me) { return book->followState(me, id(r)); });
    add("POST", "follow/{id}", [book, id](auto& r, auto& me) { return book->follow(me, id(r), true); });
    add("DELETE", "follow/{id}", [book, id](auto& r, auto& me) { return book->follow(me, id(r), false); });
    add("GET", "following", [book](auto&, auto& me) { return book->following(me); });
    // Passing me twice makes the caller both viewer and owner.
    add("GET", "collections", [book](auto&, auto& me) { return book->collections(me, me); });
    add("GET", "collections/{id}", [book, id](auto& r, auto& me) { return book->collection(me, id(r)); });
    // Here {id} is the owner's user id, whereas in the other collections routes it names a
    // collection.
    add("GET", "collections/user/{id}", [book, id](auto& r, auto& me) { return book->collections(me, id(r)); });
    add("PUT", "collections/{id}", [book, id](auto& r, auto& me) { return book->putCollection(me, id(r), r.json()); });
    add("DELETE", "collections/{id}", [book, id](auto& r, auto& me) { return book->deleteCollection(me, id(r)); });
    add("DELETE", "collections/{id}/items/{post}", [book, id](auto& r, auto& me) {
        return book->removeFromCollection(me, id(r), r.params.value("post"));
    });
}

}  // namespace fenk::backend::note_feed_routes
