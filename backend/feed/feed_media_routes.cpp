/*
 * Serves the demo tracks and videos, lists the music, and takes in the feed's viewing events.
 * install() adds the three routes; the media route asks for no user, while the other two are added
 * with addAuthed, and the events handler gets the caller's id. Events pass through two stages:
 * refusalOf() tests the form of the whole batch, then visibleTo() drops those about notes the
 * caller cannot open. What remains is appended to the caller's own list in the store, trimmed to
 * the newest kMaxKept.
 */
#include "backend/feed/feed_media_routes.h"

#include "backend/media/byte_ranges.h"
#include "backend/program/local_server.h"
#include "backend/moments/moments_book.h"
#include "backend/moments/moments_routes.h"
#include "util/json_safe.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace fenk::backend::feed_media_routes {
namespace {

// A file that is missing, over 1 MiB, not JSON or not an object reads as an empty object, so a bad
// index gives an empty track list and no error. Parsing runs with exceptions off.
Json readIndex(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) return Json::object();
    const Json j = Json::parse(f.readAll().toStdString(), nullptr, false);
    return j.is_object() ? j : Json::object();
}

// The listed tracks whose files are there, with addresses on this server.
Json musicOf(const QString& folder, const QString& origin) {
    Json tracks = Json::array();
    const Json index = readIndex(folder + QStringLiteral("/music.json"));
    for (const Json& t : jsafe::list(index, "tracks")) {
        const QString file = QString::fromStdString(jsafe::text(t, "file"));
        // A name with a slash would lead out of the folder, and a listed track without its file
        // would give a dead address; both are left out.
        if (file.isEmpty() || file.contains(QLatin1Char('/')) || !QFile::exists(folder + QLatin1Char('/') + file))
            continue;
        tracks.push_back({{"id", jsafe::text(t, "id")},
                          {"title", jsafe::text(t, "title")},
                          {"artist", jsafe::text(t, "artist")},
                          {"category", jsafe::text(t, "category")},
                          {"url", (origin + QStringLiteral("/media/demo/") + file).toStdString()},
                          {"dur", jsafe::integer(t, "dur")}});
    }
    return tracks;
}

bool knownType(const std::string& t) {
    static const QSet<QString> types = {"imp", "done", "view", "skip", "nope", "open"};
    return types.contains(QString::fromStdString(t));
}

// An optional whole number in [low, high]; false when present and not one.
bool numberWithin(const Json& e, const char* key, qint64 low, qint64 high) {
    const Json& v = jsafe::member(e, key);
    if (v.is_null()) return true;
    if (!v.is_number_integer() && !v.is_number_unsigned()) return false;
    const auto n = jsafe::asInteger(v);
    return n && *n >= low && *n <= high;
}

// Why the event cannot be kept; empty when it can.
QString refusalOf(const Json& e) {
    if (!e.is_object()) return QStringLiteral("not an object");
    const Json& t = jsafe::member(e, "t");
    if (!t.is_string() || !knownType(t.get<std::string>())) return QStringLiteral("unknown type");
    const Json& p = jsafe::member(e, "p");
    if (!p.is_string() || p.get_ref<const std::string&>().empty() || p.get_ref<const std::string&>().size() > 64)
        return QStringLiteral("no post id");
    const Json& page = jsafe::member(e, "page");
    if (!page.is_string() || page.get_ref<const std::string&>().size() > 32) return QStringLiteral("bad page");
    if (!numberWithin(e, "pos", 0, 1'000'000) || !numberWithin(e, "ms", 0, 86'400'000) ||
        !numberWithin(e, "pct", 0, 100))
        return QStringLiteral("bad number");
    return {};
}

// The note is one the caller may see, as its page would show it (a note
// deleted or hidden since it was shown is skipped, not an error).
bool visibleTo(LocalServer& server, const QString& me, const Json& e) {
    return momentsBookOf(server).post(me, QString::fromStdString(jsafe::text(e, "p"))).status == 200;
}

HttpReply takeEvents(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    const Json& events = jsafe::member(body, "events");
    if (!events.is_array()) return HttpReply::json({{"error", "events must be a list"}}, 400);
    if (events.size() > size_t(kMaxEvents))
        return HttpReply::json({{"error", "at most 50 events a request"}}, 413);
    Json kept = Json::array();
    qint64 skipped = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const QString why = refusalOf(events[i]);
        // One bad event refuses the whole request. This loop ends before anything is stored, so
        // the client can correct the batch and send it again without doubling the good events.
        if (!why.isEmpty())
            return HttpReply::json({{"error", QStringLiteral("event %1: %2").arg(i).arg(why).toStdString()}}, 400);
    }
    for (size_t i = 0; i < events.size(); ++i) {
        if (!visibleTo(server, me, events[i])) {
            ++skipped;
            continue;
        }
        // Copies the known fields only, so extra members from the client do not reach the store; a
        // null field is left out.
        Json e = Json::object();
        for (const char* key : {"t", "p", "page", "pos", "ms", "pct"})
            if (const Json& v = jsafe::member(events[i], key); !v.is_null()) e[key] = v;
        kept.push_back(std::move(e));
    }
    Json& mine = server.store.edit("feedEvents", me.toStdString());
    if (!mine.is_array()) mine = Json::array();
    for (Json& e : kept) mine.push_back(std::move(e));
    // Drops the oldest from the front: 990 kept and 50 new make 1040, so the first 40 go.
    if (mine.size() > size_t(kMaxKept)) mine.erase(mine.begin(), mine.begin() + long(mine.size() - kMaxKept));
    // The elements of kept were moved out above, but its size is unchanged and still gives the
    // number accepted.
    return HttpReply::json({{"accepted", kept.size()}, {"skipped", skipped}});
}

}  // namespace

QString mediaFolder() {
    const QString given = qEnvironmentVariable("FENK_DEMO_MEDIA");
    if (!given.isEmpty()) return given;
    // applicationDirPath() needs the application object, so the default folder must not be asked
    // for before that exists.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/demo-media");
}

void install(LocalServer& server, const QString& folder) {
    // The handlers hold this pointer for as long as the routes exist, so the server must outlive
    // them; the folder is copied into them.
    LocalServer* s = &server;
    server.http.routes().add("GET", QStringLiteral("/media/demo/{file}"), [folder](const HttpRequest& r) {
        const QString file = r.params.value(QStringLiteral("file"));
        // Only the plain names the generator makes: never a path.
        static const QRegularExpression kName(QStringLiteral("^[a-z0-9_-]{1,32}\\.(m4a|webm)$"));
        if (!kName.match(file).hasMatch()) return HttpReply::json({{"error", "no such file"}}, 404);
        return byte_ranges::fileReply(r, folder + QLatin1Char('/') + file, file);
    });
    server.addAuthed("GET", QStringLiteral("/biz/music"), [s, folder](const HttpRequest&, const QString&) {
        // The origin is read on each request, so the addresses follow the server's present one.
        return HttpReply::json({{"tracks", musicOf(folder, s->http.origin().toString())}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/moments/feed/events"),
                     [s](const HttpRequest& r, const QString& me) { return takeEvents(*s, r, me); });
}

}  // namespace fenk::backend::feed_media_routes
