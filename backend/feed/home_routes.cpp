/*
 * Answers the home window's small requests: the user's tab layout, the current announcement and
 * the update manifest. Layouts are checked for shape and size, then kept in server.data under
 * "tabPrefs" by user id; the announcement is read from the same data and the manifest from a file
 * on disk. The "/biz" routes need a user, the update route does not. The handlers hold the server
 * by reference, so it must outlive the routes.
 */
#include "backend/feed/home_routes.h"

#include <QFile>

#include "backend/program/local_server.h"

namespace fenk::backend {
namespace {

constexpr qsizetype kMaxPrefsBody = 4096;
constexpr qint64 kMaxManifestBytes = 256 * 1024;

HttpReply bad(const char* why) { return HttpReply::json({{"error", why}}, 400); }

// An empty list passes; more than 16 names, or a name over 32 bytes, does not.
bool isNameList(const Json& list) {
    if (!list.is_array() || list.size() > 16) return false;
    for (const auto& item : list)
        if (!item.is_string() || item.get<std::string>().size() > 32) return false;
    return true;
}

// The layout as the client sends it: "order" and "hidden" lists of tab
// names, "open" a name. Anything else is refused, not stored.
bool isTabLayout(const Json& body) {
    if (!body.is_object() || body.size() > 3) return false;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() == "order" || it.key() == "hidden") {
            if (!isNameList(it.value())) return false;
        } else if (it.key() == "open") {
            if (!it.value().is_string() || it.value().get<std::string>().size() > 32) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void installHomeRoutes(LocalServer& server) {
    server.addAuthed("GET", QStringLiteral("/biz/tab-prefs"),
                     [&server](const HttpRequest&, const QString& me) {
                         const Json all = server.data.value("tabPrefs", Json::object());
                         const std::string key = me.toStdString();
                         if (all.is_object() && all.contains(key))
                             return HttpReply::json({{"prefs", all[key]}});
                         // A user with no stored layout gets an empty object without "prefs", not
                         // an error.
                         return HttpReply::json(Json::object());
                     });
    server.addAuthed("PUT", QStringLiteral("/biz/tab-prefs"),
                     [&server](const HttpRequest& r, const QString& me) {
                         // Tested before parsing, so an oversized body costs no JSON work.
                         if (r.body.size() > kMaxPrefsBody) return bad("body too large");
                         const Json body = r.json();
                         if (body.is_discarded() || !isTabLayout(body)) return bad("not a tab layout");
                         Json& all = server.data["tabPrefs"];
                         if (!all.is_object()) all = Json::object();
                         // Replaces the whole layout: a body with only "open" drops an earlier
                         // "order" and "hidden".
                         all[me.toStdString()] = body;
                         return HttpReply::json({{"ok", true}});
                     });
    server.addAuthed("GET", QStringLiteral("/biz/announcements/current"),
                     [&server](const HttpRequest&, const QString&) {
                         const Json a = server.data.value("announcement", Json::object());
                         return HttpReply::json(a.is_object() ? a : Json::object());
                     });
    server.http.routes().add(
        "GET", QStringLiteral("/updates/{platform}/latest.json"), [&server](const HttpRequest&) {
            // The platform in the path is not looked at: each one gets the same file.
            if (server.updateManifest.isEmpty())
                return HttpReply::json({{"error", "no update published"}}, 404);
            QFile f(server.updateManifest);
            // The file is opened anew for each request, so a replaced manifest is served at once.
            if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxManifestBytes)
                return HttpReply::json({{"error", "manifest unreadable"}}, 500);
            return HttpReply::text(f.readAll(), 200, "application/json");
        });
}

}  // namespace fenk::backend
