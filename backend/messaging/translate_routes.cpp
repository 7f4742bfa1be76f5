/*
 * Serves the translation routes: it stores each user's settings and the proposed fixes in
 * server.data and passes message text to demo_translator. install binds every route to a handler
 * that gets the caller's id from addAuthed. Requests about messages name a conversation and pass
 * trMember first; trFindMessage then looks up the message and trTextOf picks the text to
 * translate, so clients send ids and not the text. Drafts have no stored message, so they skip
 * these steps and carry their own text.
 */
#include "backend/messaging/translate_routes.h"

#include "util/json_safe.h"

#include "backend/messaging/demo_translator.h"
#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <QSet>

#include <algorithm>

#include <memory>

namespace fenk::backend::translate_routes {

namespace {

// Only the stored settings "lang" and "draftLang" are held to this list. The "target" of a request
// is checked by length alone in trTargetOk, so "fr" is refused as a setting but reaches the
// translator as a target.
const QStringList kTrLangs = {"", "zh-CN", "zh-TW", "en", "ja", "ko", "vi", "th"};

// Returns a reference into server.data and creates what is absent, so even a read can add the
// caller's entry. Finish with the reference before adding other top-level keys to server.data,
// since that may move what it points to.
Json& trSettingsOf(LocalServer& server, const QString& me) {
    Json& all = server.data["translate"];
    if (!all.is_object()) all = Json::object();
    Json& mine = all[me.toStdString()];
    // A new user's entry is null here and gets the full defaults. An entry that is already an
    // object stays as it is, so keys absent from it are not filled in.
    if (!mine.is_object())
        mine = Json{{"available", true}, {"lang", ""},         {"mode", "both"},     {"auto", Json::array()},
                    {"draftLang", ""},   {"draftSend", "both"}, {"draftButton", true}};
    return mine;
}

// An unknown conversation and one without the caller both give false, so callers answer both with
// the same 403. constFind keeps the lookup from adding a conversation for an id a client made up.
bool trMember(LocalServer& server, const QString& conversationID, const QString& me) {
    if (conversationID.isEmpty() || conversationID.size() > 200) return false;
    auto it = server.im.conversations.constFind(conversationID);
    return it != server.im.conversations.constEnd() && it->members.contains(me);
}

QString trElemText(const Json& m, const char* elem, const char* key) {
    auto it = m.find(elem);
    return it != m.end() && it->is_object() ? bodyText(*it, key) : QString();
}

// What a message says now: its latest edit, else its text or caption.
QString trTextOf(LocalServer& server, const QString& conversationID, const Json& m) {
    const std::string id = m.value("clientMsgID", std::string());
    // find, never []: adding "edits" would move the stored messages m points into.
    const auto edits = server.data.find("edits");
    // Edits are kept as edits[conversation][message id]. Once an edit object is found its text is
    // final, even if empty: the original text below is not used as a fallback.
    if (edits != server.data.end() && edits->is_object()) {
        auto conv = edits->find(conversationID.toStdString());
        if (conv != edits->end() && conv->is_object()) {
            auto e = conv->find(id);
            if (e != conv->end() && e->is_object()) return bodyText(*e, "text");
        }
    }
    switch (m.value("contentType", 0)) {
    case 101: return trElemText(m, "textElem", "content");
    case 106: return trElemText(m, "atTextElem", "text");
    case 114: return trElemText(m, "quoteElem", "text");
    case 102:
    case 104:
    case 105: {
        // "ex" is a string that itself holds JSON. With exceptions off, text that does not parse
        // gives a discarded value, which is no object, so the caption is simply empty.
        const Json ex = Json::parse(m.value("ex", std::string()), nullptr, false);
        return ex.is_object() ? bodyText(ex, "caption") : QString();
    }
    // Any other content type has no text here, which translateItems reports as "skip".
    default: return {};
    }
}

// An unknown id, a message of another conversation and one hidden from the caller all give
// nullopt, so the answer doesn't tell them apart. Comparing the conversation matters because the
// relay is asked by message id alone, while membership was checked for the conversation named in
// the request.
std::optional<Json> trFindMessage(LocalServer& server, const QString& conversationID, const std::string& id,
                                  const QString& me) {
    auto found = server.relay.findMessage(id);
    if (!found || found->first != conversationID || !found->second.is_object()) return std::nullopt;
    // The bound is inclusive: hidden through 40 means seq 40 is not found and 41 is.
    if (jsafe::integer(found->second, "seq") <= server.relay.hiddenThrough(conversationID, me)) return std::nullopt;
    return std::move(found->second);
}

bool trTargetOk(const QString& target) {
    return !target.isEmpty() && target.size() <= 16;
}

// Merges the known fields into the caller's settings, each checked before it is stored.
// "available" and "auto" in the body are ignored; the list behind "auto" changes through putAuto.
HttpReply putSettings(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    Json& mine = trSettingsOf(server, me);
    for (const char* key : {"lang", "draftLang"}) {
        if (!body.contains(key)) continue;
        if (!body[key].is_string() || !kTrLangs.contains(bodyText(body, key)))
            return routeRefusal("unknown language");
        mine[key] = body[key];
    }
    if (body.contains("mode")) {
        const QString v = bodyText(body, "mode");
        if (v != "both" && v != "only") return routeRefusal("mode is \"both\" or \"only\"");
        mine["mode"] = v.toStdString();
    }
    if (body.contains("draftSend")) {
        const QString v = bodyText(body, "draftSend");
        if (v != "both" && v != "translated") return routeRefusal("draftSend is \"both\" or \"translated\"");
        mine["draftSend"] = v.toStdString();
    }
    if (body.contains("draftButton")) {
        // Only a JSON true or false passes; 1 or "true" is refused.
        if (!body["draftButton"].is_boolean()) return routeRefusal("draftButton is a boolean");
        mine["draftButton"] = body["draftButton"];
    }
    return HttpReply::json(Json::object());
}

HttpReply putAuto(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString conv = bodyText(body, "conversationID");
    if (!trMember(server, conv, me)) return routeRefusal("not a member of the conversation", 403);
    Json& list = trSettingsOf(server, me)["auto"];
    if (!list.is_array()) list = Json::array();
    const std::string id = conv.toStdString();
    // Removing the id first keeps it in the list at most once, however often it is switched on.
    // With ["a","b"], switching "a" on gives ["b","a"] and switching it off gives ["b"].
    list.erase(std::remove(list.begin(), list.end(), Json(id)), list.end());
    if (jsafe::flag(body, "on")) list.push_back(id);
    return HttpReply::json(Json::object());
}

// Gives one answer per object in "items", in request order. Entries that are not objects get no
// answer, so a client must match answers by clientMsgID and not by position.
HttpReply translateItems(LocalServer& server, QSet<std::string>& askedBusy, const HttpRequest& r,
                         const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString conv = bodyText(body, "conversationID");
    const QString target = bodyText(body, "target");
    if (!trMember(server, conv, me)) return routeRefusal("not a member of the conversation", 403);
    if (!trTargetOk(target)) return routeRefusal("target is missing");
    const Json items = body.value("items", Json());
    if (!items.is_array()) return routeRefusal("items must be a list");
    // The whole request is refused, not cut short: 50 items pass, 51 translate nothing.
    if (items.size() > size_t(kMaxItems)) return routeRefusal("too many items");
    const bool automatic = bodyText(body, "trigger") == "auto";
    Json out = Json::array();
    for (const Json& item : items) {
        if (!item.is_object()) continue;
        const std::string id = bodyText(item, "clientMsgID").toStdString();
        Json answer{{"clientMsgID", id}};
        const auto m = id.empty() ? std::nullopt : trFindMessage(server, conv, id, me);
        const QString text = m ? trTextOf(server, conv, *m) : QString();
        if (!m) {
            answer["status"] = "missing";
        } else if (text.trimmed().isEmpty() || text.size() > kMaxText) {
            // Covers blank text and text beyond kMaxText; exactly 4000 UTF-16 units are still
            // translated.
            answer["status"] = "skip";
        } else if (automatic && text.contains("#busy") && !askedBusy.contains(id)) {
            // The set is shared by all users, so one user's automatic request marks the id and the
            // next one, from anybody, is translated. Manual requests neither get "busy" nor mark
            // the id.
            askedBusy.insert(id);
            answer["status"] = "busy";
        } else {
            const auto t = demo_translator::translate(text, target);
            answer["status"] = "ok";
            answer["text"] = t.text.toStdString();
            answer["via"] = t.via.toStdString();
        }
        out.push_back(std::move(answer));
    }
    return HttpReply::json({{"items", out}});
}

// Unlike a stored message, a draft over kMaxText is refused with an error instead of being
// skipped.
HttpReply translateDraft(const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString text = bodyText(body, "text");
    const QString target = bodyText(body, "target");
    if (!trTargetOk(target)) return routeRefusal("target is missing");
    if (text.size() > kMaxText) return routeRefusal("the text is too long");
    const auto t = demo_translator::translate(text, target);
    return HttpReply::json({{"text", t.text.toStdString()}, {"via", t.via.toStdString()}});
}

HttpReply correct(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString conv = bodyText(body, "conversationID");
    if (!trMember(server, conv, me)) return routeRefusal("not a member of the conversation", 403);
    // Trimmed before it is measured, so 200 characters with a space at each end still pass and
    // only blanks are refused.
    const QString fix = bodyText(body, "fix").trimmed();
    if (fix.isEmpty() || fix.size() > kMaxFix) return routeRefusal("fix must hold 1 to 200 characters");
    const std::string id = bodyText(body, "clientMsgID").toStdString();
    if (id.empty() || !trFindMessage(server, conv, id, me)) return routeRefusal("no such message", 404);
    // Adding this key with [] is fine here because nothing still refers into server.data: the
    // message lookup gave a copy that is already gone.
    Json& fixes = server.data["translationFixes"];
    if (!fixes.is_array()) fixes = Json::array();
    // Fixes are appended without a search for equal ones, so sending one twice stores it twice. A
    // long target is cut to 16 characters instead of refused, and "by" comes from the login and
    // not from the body.
    fixes.push_back({{"conversationID", conv.toStdString()},
                     {"clientMsgID", id},
                     {"target", bodyText(body, "target").left(16).toStdString()},
                     {"by", me.toStdString()},
                     {"fix", fix.toStdString()}});
    return HttpReply::json(Json::object());
}

}  // namespace

// The handlers keep a plain pointer to server, so it must outlive them. askedBusy is held by the
// handler that uses it and is not stored in server.data, so each install starts with an empty set.
void install(LocalServer& server) {
    LocalServer* s = &server;
    auto askedBusy = std::make_shared<QSet<std::string>>();
    server.addAuthed("GET", QStringLiteral("/biz/me/translate"),
                     [s](const HttpRequest&, const QString& me) { return HttpReply::json(trSettingsOf(*s, me)); });
    server.addAuthed("PUT", QStringLiteral("/biz/me/translate"),
                     [s](const HttpRequest& r, const QString& me) { return putSettings(*s, r, me); });
    server.addAuthed("PUT", QStringLiteral("/biz/me/translate/auto"),
                     [s](const HttpRequest& r, const QString& me) { return putAuto(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/translate"),
                     [s, askedBusy](const HttpRequest& r, const QString& me) {
                         return translateItems(*s, *askedBusy, r, me);
                     });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/translate/draft"),
                     [](const HttpRequest& r, const QString&) { return translateDraft(r); });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/translate/correct"),
                     [s](const HttpRequest& r, const QString& me) { return correct(*s, r, me); });
}

}  // namespace fenk::backend::translate_routes
