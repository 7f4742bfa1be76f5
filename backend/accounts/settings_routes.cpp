/*
 * Reads and writes three groups of per-user settings: preferences, nudge settings and the feed
 * switch. Each group is an object in the server's data, keyed by the user id that the
 * authenticated route supplies, so a caller reaches only their own entry. The write handlers check
 * the body before they touch the data, and put an empty object in place of a group that is missing
 * or of another type. Preferences are merged key by key, while the other two groups replace the
 * user's entry whole.
 */
#include "backend/accounts/settings_routes.h"

#include "backend/program/local_server.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/program/route_reply.h"

namespace fenk::backend::settings_routes {

namespace {

// Why a preference write is refused; nullopt when every checked key is well formed.
std::optional<const char*> prefsWriteRefusal(const Json& body) {
    // Keys outside the checked ones are not refused; they are stored as sent, within the size
    // limits. Null passes every check here because putPrefs takes it as a request to remove the
    // key.
    static const char* const flags[] = {"friendsOnlyDM", "hidePresence", "groupInviteApproval",
                                        "hideForwardName", "hidePreview"};
    for (const char* key : flags) {
        const auto it = body.find(key);
        if (it != body.end() && !it->is_null() && !it->is_boolean()) return "a privacy switch must be true or false";
    }
    if (const auto it = body.find("voiceFrom"); it != body.end() && !it->is_null()) {
        const bool ok = it->is_string() && (*it == "all" || *it == "friends" || *it == "none");
        if (!ok) return "voiceFrom must be all, friends or none";
    }
    if (const auto it = body.find("messageMenu"); it != body.end() && !it->is_null() && !it->is_object())
        return "messageMenu must be an object";
    return std::nullopt;
}

HttpReply putPrefs(LocalServer& server, const HttpRequest& r, const QString& me) {
    // The raw size is tested before parsing, so an oversized body costs no JSON work.
    if (r.body.size() > kMaxPrefsBytes) return routeRefusal("body too large", 413);
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    if (auto why = prefsWriteRefusal(body)) return routeRefusal(*why);
    Json& all = server.data["prefs"];
    if (!all.is_object()) all = Json::object();
    Json& mine = all[me.toStdString()];
    if (!mine.is_object()) mine = Json::object();
    // The merge runs on a copy, so a write refused for its size leaves the stored preferences as
    // they were.
    Json merged = mine;
    // Stored {"hidePreview": true, "voiceFrom": "none"} with a body of {"hidePreview": null,
    // "voiceFrom": "all"} becomes {"voiceFrom": "all"}. Keys the body does not name are kept. The
    // merge is one level deep: a new messageMenu replaces the old one whole.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it->is_null())
            merged.erase(it.key());
        else
            merged[it.key()] = *it;
    }
    // Each write is bounded, and so is what the writes add up to.
    if (merged.size() > size_t(kMaxPrefsKeys) || merged.dump().size() > size_t(kMaxPrefsBytes))
        return routeRefusal("the preferences would grow too large", 413);
    mine = std::move(merged);
    return HttpReply::json({{"ok", true}});
}

HttpReply putNudge(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString mode = bodyText(body, "mode");
    if (mode != QLatin1String("all") && mode != QLatin1String("friends") && mode != QLatin1String("off"))
        return routeRefusal("mode must be all, friends or off");
    const auto text = body.find("text");
    // A number or list is refused here with a message of its own, before bodyText reads the field.
    if (text != body.end() && !text->is_null() && !text->is_string()) return routeRefusal("text must be a text");
    const QString words = bodyText(body, "text").trimmed();
    // The length is taken after trimming and counts UTF-16 units, so an emoji outside the basic
    // plane counts as two.
    if (words.size() > kMaxNudgeText) return routeRefusal("the text is longer than 200 characters");
    Json& all = server.data["nudgePrefs"];
    if (!all.is_object()) all = Json::object();
    // Mode and text are written together, so a client that changes one has to send the other as
    // well to keep it.
    all[me.toStdString()] = {{"mode", mode.toStdString()}, {"text", words.toStdString()}};
    return HttpReply::json({{"ok", true}});
}

}  // namespace

void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/me/prefs"), [s](const HttpRequest&, const QString& me) {
        return HttpReply::json(privacy_prefs::prefsOf(s->data, me));
    });
    server.addAuthed("PUT", QStringLiteral("/biz/me/prefs"),
                     [s](const HttpRequest& r, const QString& me) { return putPrefs(*s, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/me/nudge"), [s](const HttpRequest&, const QString& me) {
        // The default text travels beside the stored one and does not replace it, so a client can
        // tell an empty text from a chosen one.
        return HttpReply::json({{"mode", privacy_prefs::nudgeMode(s->data, me).toStdString()},
                                {"text", privacy_prefs::nudgeText(s->data, me).toStdString()},
                                {"defaultText", kDefaultNudgeText}});
    });
    server.addAuthed("PUT", QStringLiteral("/biz/me/nudge"),
                     [s](const HttpRequest& r, const QString& me) { return putNudge(*s, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/moments/feed/settings"), [s](const HttpRequest&, const QString& me) {
        // value returns a copy and adds nothing to the data, unlike indexing with [], so reading
        // this setting leaves the data unchanged.
        const Json all = s->data.value("feedSettings", Json::object());
        const std::string key = me.toStdString();
        // Only a stored false switches personalizing off; a user with no entry, or an entry of
        // another type, reads as personalized.
        const bool off = all.is_object() && all.contains(key) && all[key] == Json(false);
        return HttpReply::json({{"personalized", !off}});
    });
    server.addAuthed("PUT", QStringLiteral("/biz/moments/feed/settings"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        // The type is checked before anything is written, so a refused request leaves the earlier
        // choice standing.
        if (!body.is_object() || !body.contains("personalized") || !body["personalized"].is_boolean())
            return routeRefusal("personalized must be true or false");
        Json& all = s->data["feedSettings"];
        if (!all.is_object()) all = Json::object();
        all[me.toStdString()] = body["personalized"];
        return HttpReply::json({{"personalized", body["personalized"]}});
    });
}

}  // namespace fenk::backend::settings_routes
