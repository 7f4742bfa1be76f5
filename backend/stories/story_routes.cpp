/*
 * Serves the story rules over HTTP: install makes one StoryBook over the server's data, and its
 * signed-in routes turn a request into a book call whose Outcome becomes the JSON reply. The book
 * reaches accounts, friends, uploads and the store through the callbacks of bookEnv, and its
 * stories lie in a StoryTable on the store's connection. Two maps keyed by server address tie
 * these together: tables() owns the tables, books() only watches the book that the routes hold.
 * prepare and collectFileIds find the book through that map, so install has to run before them.
 */
#include "backend/media/upload_sweep.h"
#include "backend/messaging/friend_index.h"
#include "backend/stories/story_routes.h"

#include "backend/media/byte_ranges.h"
#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/stories/story_book.h"
#include "engine/clock.h"
#include "util/json_safe.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace fenk::backend::story_routes {
namespace {

QStringList storyFriendIDs(const Json& data, const QString& me) {
    return friend_index::friendsOf(data, me);
}

// Whoever follows user on the square (the note feed's "noteFollows" rows).
QStringList followersOf(const Json& data, const QString& user) {
    QStringList out;
    const Json& rows = jsafe::member(data, "noteFollows");
    if (!rows.is_object()) return out;
    const std::string wanted = user.toStdString();
    // Rows are keyed by the follower and list whom they follow, so followers are found by going
    // through the rows: with {"a": ["b", "c"], "d": ["c"]} the followers of c are a and d.
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (!it->is_array()) continue;
        for (const Json& j : *it)
            if (j.is_string() && j.get_ref<const std::string&>() == wanted) {
                // The break after this line keeps a follower from being added twice when a row
                // repeats the name.
                out << QString::fromStdString(it.key());
                break;
            }
    }
    return out;
}

// A new story reaches its friends' and followers' rings at once: each one
// who may see it gets a contentless "tavro.moments" notice of kind "story",
// on which the app reloads its stories feed.
void tellAudience(LocalServer& server, const StoryBook& book, const QString& me, const StoryBook::Outcome& posted) {
    if (posted.status != 200) return;
    QStringList audience = storyFriendIDs(server.data, me) + followersOf(server.data, me);
    // Someone who is both a friend and a follower would otherwise get the notice twice.
    audience.removeDuplicates();
    const Json notice = {{"key", "tavro.moments"}, {"data", {{"kind", "story"}}}};
    // admits applies the story's own visibility to each user, so those it shuts out are not even
    // told that something was posted.
    for (const QString& user : audience)
        if (user != me && book.admits(posted.body, user)) server.relay.pushNotice(user, notice);
}

// A demo story picture: a tall gradient with soft circles, made once per name.
QByteArray demoPicture(int n) {
    // The route passes 0 to 3, so this holds at most four pictures for as long as the program
    // runs.
    static QHash<int, QByteArray> made;
    if (made.contains(n)) return made.value(n);
    // n % 4 picks the same place in both colour lists, so n must not be negative.
    static const QColor tops[] = {QColor("#ff7e5f"), QColor("#43cea2"), QColor("#654ea3"), QColor("#f7971e")};
    static const QColor bottoms[] = {QColor("#feb47b"), QColor("#185a9d"), QColor("#eaafc8"), QColor("#ffd200")};
    QImage img(720, 1280, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 1280);
    g.setColorAt(0, tops[n % 4]);
    g.setColorAt(1, bottoms[n % 4]);
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Plain arithmetic on i and n places the circles, so a picture comes out the same after a
    // restart. For n = 0 and i = 1 the alpha is 60, the radius 60 + 30 * 2 = 120 and the centre
    // (211, 357).
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(255, 255, 255, 40 + 20 * i));
        const int r = 60 + 30 * ((i * 7 + n) % 5);
        p.drawEllipse(QPoint(80 + (i * 131 + n * 53) % 560, 160 + (i * 197 + n * 89) % 960), r, r);
    }
    // Painting has to end before save reads the image.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 85);
    made.insert(n, bytes);
    return bytes;
}

HttpReply storyReplyOf(const StoryBook::Outcome& o) {
    return HttpReply::json(o.body, o.status);
}

// Each server's stories table, on its store's connection.
QHash<const LocalServer*, std::shared_ptr<StoryTable>>& tables() {
    static QHash<const LocalServer*, std::shared_ptr<StoryTable>> all;
    return all;
}

StoryTable* tableOf(LocalServer& server) {
    auto& t = tables()[&server];
    if (!t) {
        LocalServer* s = &server;
        // The table calls this before it writes, so story rows join the transaction the store has
        // open for its other changes.
        t = std::make_shared<StoryTable>(&server.store.db(), [s] { s->store.begin(); });
        // A later server may be allocated at the same address and must not find this one's table.
        // When destroyed is emitted the LocalServer part is already gone, so s serves as a key
        // here and nothing is read through it.
        QObject::connect(&server, &QObject::destroyed, [s] { tables().remove(s); });
    }
    return t.get();
}

// The callbacks keep a plain pointer to the server and read its data when called, so a book sees
// later changes, and it must not be used once the server is gone.
StoryBook::Env bookEnv(LocalServer& server) {
    LocalServer* s = &server;
    StoryBook::Env env;
    env.table = tableOf(server);
    env.friends = [s](const QString& a, const QString& b) { return privacy_prefs::areFriends(s->data, a, b); };
    env.follows = [s](const QString& me, const QString& user) {
        // The square's follow list, kept by the note feed ("noteFollows").
        const Json& list = jsafe::member(jsafe::member(s->data, "noteFollows"), me.toStdString());
        const std::string wanted = user.toStdString();
        // Looks in the row of me for user, the opposite direction to followersOf; a row that is
        // not a list counts as following no one.
        return list.is_array() && std::any_of(list.begin(), list.end(), [&](const Json& j) {
                   return j.is_string() && j.get_ref<const std::string&>() == wanted;
               });
    };
    env.friendIDs = [s](const QString& user) { return storyFriendIDs(s->data, user); };
    env.blacklisted = [s](const QString& a, const QString& b) { return group_rights::blockedEitherWay(s->data, a, b); };
    env.ownUpload = [s](const QString& url, const QString& user) {
        // <origin>/im-api/third/files/<32 hex id>/<name>, uploaded by user.
        static const QRegularExpression kFile(QStringLiteral("^/im-api/third/files/([0-9a-f]{32})/[^/]+$"));
        const QString origin = s->http.origin().toString();
        if (!url.startsWith(origin)) return false;
        // The pattern is anchored to what follows the origin. With an origin ending in port 80, a
        // URL on port 8080 passes the prefix test but leaves "80/im-api/..." here and is refused.
        const auto m = kFile.match(url.mid(origin.size()));
        if (!m.hasMatch()) return false;
        const auto meta = s->store.record(".files", m.captured(1).toStdString());
        // A well-formed URL is not enough: the file must have a record, and that record must name
        // this user as its owner.
        return meta && jsafe::text(*meta, "owner") == user.toStdString();
    };
    env.uploadBytes = [s](const QString& url) -> qint64 {
        static const QRegularExpression kFile(QStringLiteral("/im-api/third/files/([0-9a-f]{32})/"));
        const auto m = kFile.match(url);
        const auto meta = m.hasMatch() ? s->store.record(".files", m.captured(1).toStdString()) : std::nullopt;
        // -1 stands for an unknown size: no file id in the URL, no record of it, or a record
        // without a size.
        return meta ? jsafe::integer(*meta, "size", -1) : -1;
    };
    env.now = [] { return Clock::I().nowMs(); };
    env.nameOf = [s](const QString& user) {
        const auto* a = s->accounts.byUserID(user);
        return a ? a->nickname : QString();
    };
    // The return type is spelled out because a lambda would otherwise deduce a plain Json, and the
    // book could not write through to the store's document.
    env.edit = [s](const char* kind, const std::string& key) -> Json& { return s->store.edit(kind, key); };
    env.erase = [s](const char* kind, const std::string& key) { s->store.drop(kind, key); };
    env.origin = [s] { return s->http.origin().toString(); };
    return env;
}

// Each server's book, for prepare(); the routes own it.
QHash<const LocalServer*, std::weak_ptr<StoryBook>>& books() {
    // Weak pointers, so the map does not prolong a book's life; lock answers null for a server
    // without a live book.
    static QHash<const LocalServer*, std::weak_ptr<StoryBook>> all;
    return all;
}

}  // namespace

void prepare(LocalServer& server) {
    // Stories an earlier version kept as documents move into the table, once.
    Json kept = server.store.takeKind("stories");
    if (const auto book = books().value(&server).lock(); book && kept.is_object() && !kept.empty()) book->adopt(kept);
}

void collectFileIds(LocalServer& server, QSet<QString>& into) {
    if (const auto book = books().value(&server).lock()) book->collectFileIds(into);
}

ReportCheck checkReport(LocalServer& server, const QString& me, const std::string& type, const std::string& target,
                        Json& kept) {
    // A book for this one call, sharing the server's data and story table with the installed one,
    // so it judges by the same stories.
    const StoryBook book(server.data, bookEnv(server));
    const auto outcome = book.checkReport(me, type, target, kept);
    return {outcome.status, outcome.body};
}

void install(LocalServer& server) {
    // Media of publishes that failed after their uploads do not stay for ever.
    upload_sweep::install(server);
    // The route handlers and the expiry timer below each hold a share of this pointer, which is
    // what keeps the book alive after install returns.
    auto book = std::make_shared<StoryBook>(server.data, bookEnv(server));
    books().insert(&server, book);
    // Expired stories are deleted, not only hidden: what a year of posting
    // leaves is what is still up.
    Clock::I().periodic(StoryBook::kExpireEveryMs, &server, [book] { book->expire(Clock::I().nowMs()); });

    // The helper captures by reference and is used during install only; what has to outlive it,
    // run, is copied into the handler.
    const auto add = [&](const QByteArray& method, const char* path,
                         std::function<StoryBook::Outcome(const HttpRequest&, const QString&)> run) {
        server.addAuthed(method, QString::fromLatin1(path),
                         [run](const HttpRequest& r, const QString& me) { return storyReplyOf(run(r, me)); });
    };
    const auto id = [](const HttpRequest& r) { return r.params.value(QStringLiteral("id")); };
    // The last route added wins a match: the ones with an id slot go first.
    add("GET", "/biz/stories", [book](const HttpRequest&, const QString& me) { return book->feed(me); });
    add("POST", "/biz/stories", [book, &server](const HttpRequest& r, const QString& me) {
        StoryBook::Outcome posted = book->publish(me, r.json());
        // Told after publish, so the story is in place when an app reloads its feed on the notice.
        tellAudience(server, *book, me, posted);
        return posted;
    });
    add("GET", "/biz/stories/{id}", [book, id](const HttpRequest& r, const QString& me) { return book->story(me, id(r)); });
    add("DELETE", "/biz/stories/{id}",
        [book, id](const HttpRequest& r, const QString& me) { return book->remove(me, id(r)); });
    add("POST", "/biz/stories/{id}/view",
        [book, id](const HttpRequest& r, const QString& me) { return book->view(me, id(r), r.json()); });
    add("GET", "/biz/stories/{id}/viewers",
        [book, id](const HttpRequest& r, const QString& me) { return book->viewers(me, id(r)); });
    add("GET", "/biz/stories/{id}/comments",
        [book, id](const HttpRequest& r, const QString& me) { return book->comments(me, id(r)); });
    add("POST", "/biz/stories/{id}/comments",
        [book, id](const HttpRequest& r, const QString& me) { return book->addComment(me, id(r), r.json()); });
    add("DELETE", "/biz/stories/{id}/comments/{cid}", [book, id](const HttpRequest& r, const QString& me) {
        return book->removeComment(me, id(r), r.params.value(QStringLiteral("cid")));
    });
    // GET /biz/stories/{id} matches this path too, with "square" as the id; this route wins
    // because it is added later.
    add("GET", "/biz/stories/square", [book](const HttpRequest& r, const QString& me) {
        bool ok = false;
        const int limit = r.queryValue(QStringLiteral("limit")).toInt(&ok);
        // A missing or unreadable limit gives 30, while limit=5 gives 5. Only following=1 narrows
        // the feed; other values count as off.
        return book->squareFeed(me, ok ? limit : 30, r.queryValue(QStringLiteral("following")) == QLatin1String("1"));
    });
    add("GET", "/biz/stories/square/user/{id}",
        [book, id](const HttpRequest& r, const QString& me) { return book->squareUser(me, id(r)); });
    add("GET", "/biz/square/me", [book](const HttpRequest&, const QString& me) { return book->squareMe(me); });
    add("PUT", "/biz/square/me", [book](const HttpRequest& r, const QString& me) { return book->setSquare(me, r.json()); });
    add("GET", "/biz/square/blocks", [book](const HttpRequest&, const QString& me) { return book->squareBlocks(me); });
    add("POST", "/biz/square/blocks",
        [book](const HttpRequest& r, const QString& me) { return book->squareBlock(me, r.json()); });
    add("DELETE", "/biz/square/blocks/{id}",
        [book, id](const HttpRequest& r, const QString& me) { return book->squareUnblock(me, id(r)); });

    // Added to the plain routes and not through addAuthed, so pictures load without a signed-in
    // caller.
    server.http.routes().add("GET", QStringLiteral("/media/story/{file}"), [](const HttpRequest& r) {
        static const QRegularExpression kName(QStringLiteral("^s0([1-4])\\.jpg$"));
        const QString file = r.params.value(QStringLiteral("file"));
        const auto m = kName.match(file);
        if (!m.hasMatch()) return HttpReply::json({{"error", "no such file"}}, 404);
        // Names run from 1 and pictures from 0: s01.jpg is picture 0 and s04.jpg picture 3, while
        // s05.jpg has already been answered with 404.
        return byte_ranges::bytesReply(r, demoPicture(m.captured(1).toInt() - 1), file);
    });
}

}  // namespace fenk::backend::story_routes
