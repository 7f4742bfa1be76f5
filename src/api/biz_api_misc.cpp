// Bots, favorites, folders, preferences, reports, announcements, support,
// link previews and note deletion.
#include "api/biz_api.h"
#include "util/detach.h"
#include "api/biz_json.h"
#include "api/link_preview_memo.h"

#include <QCoroFuture>
#include <QPromise>
#include <memory>

namespace fenk::api {

using namespace biz_json;

// No shape check happens here: botPeerFrom gets the reply as it came and alone decides between a
// profile and none.
QCoro::Task<std::optional<BotProfile>> BizApi::botPeer(QString userID) {
    auto job = _req("GET", "/bots/peer?id=" + q(userID));
    const Json reply = co_await job;
    co_return bot::botPeerFrom(reply);
}

QCoro::Task<BotList> BizApi::botSquare(QString text) {
    auto job = _req("GET", "/bots/square?q=" + q(text));
    const Json reply = co_await job;
    co_return BotList::fromJson(reply);
}

QCoro::Task<BotList> BizApi::myBots() {
    auto job = _req("GET", "/bots/mine");
    const Json reply = co_await job;
    co_return BotList::fromJson(reply);
}

// Shares the _mine(botID) path with updateBot, deleteBot and resetBotToken; only the verb, the
// body and a suffix tell the calls apart. updateBot parses the same shape, so its result can
// replace the one from here.
QCoro::Task<BotSettings> BizApi::botSettings(QString botID) {
    auto job = _req("GET", _mine(botID));
    const Json reply = co_await job;
    co_return BotSettings::fromJson(needObject(reply));
}

QCoro::Task<BotCreated> BizApi::createBot(QString name, QString username) {
    auto job = _send("POST", "/bots/mine", {{"name", sstr(name)}, {"username", sstr(username)}});
    const Json reply = co_await job;
    co_return BotCreated::fromJson(needObject(reply));
}

// The body goes out as the caller built it. The settings returned are read from the reply, not
// from the body, so they show what the server answered.
QCoro::Task<BotSettings> BizApi::updateBot(QString botID, Json body) {
    auto job = _send("PUT", _mine(botID), std::move(body));
    const Json reply = co_await job;
    co_return BotSettings::fromJson(needObject(reply));
}

// Not a coroutine: the task from _req is handed straight to the caller, who gets the reply as it
// is, null included, with no shape check. The other methods that use a plain return work the same
// way; adding a co_await to one means turning its return into co_return.
QCoro::Task<Json> BizApi::deleteBot(QString botID) {
    return _req("DELETE", _mine(botID));
}

// Nothing here keeps the token from the reply, so the caller has to hold on to the returned
// string.
QCoro::Task<QString> BizApi::resetBotToken(QString botID) {
    auto job = _send("POST", _mine(botID) + "/token", Json::object());
    const Json reply = co_await job;
    co_return str(needObject(reply), "token");
}

QCoro::Task<Json> BizApi::addBotToChat(QString bot, QString groupID, QString start) {
    Json body = {{"bot", sstr(bot)}, {"groupID", sstr(groupID)}};
    // An empty start leaves the key out altogether, so the server sees no start rather than a
    // blank one.
    if (!start.isEmpty()) body["start"] = sstr(start);
    return _send("POST", "/bots/add-to-chat", std::move(body));
}

QCoro::Task<Json> BizApi::addChannelBot(QString channelGroupID, QString botUsername) {
    return _send("POST", _c(channelGroupID) + "/bots", {{"username", sstr(botUsername)}});
}

QCoro::Task<BotCallbackResult> BizApi::botCallback(QString conversationID, QString clientMsgID,
                                                   QString data) {
    auto job = _send("POST", "/bots/callback",
                     {{"conversationID", sstr(conversationID)},
                      {"clientMsgID", sstr(clientMsgID)},
                      {"data", sstr(data)}});
    const Json reply = co_await job;
    co_return BotCallbackResult::fromJson(reply);
}

// The offset is fixed at 0, so this returns just what the server sends from the start of the list;
// reading further needs a new parameter.
QCoro::Task<QList<Favorite>> BizApi::favorites(QString kind, QString text) {
    auto job = _req("GET", "/favorites?q=" + q(text) + "&kind=" + q(kind) + "&offset=0");
    const Json reply = co_await job;
    QList<Favorite> out;
    // Entries that are not objects are skipped without failing the call, so an items list of two
    // objects and a null gives two favorites.
    for (const Json& item : list(reply, "items"))
        if (item.is_object()) out.append(Favorite::fromJson(item));
    co_return out;
}

QCoro::Task<Json> BizApi::addFavorite(Json body) {
    return _send("POST", "/favorites", std::move(body));
}

QCoro::Task<Json> BizApi::deleteFavorite(QString id) {
    return _req("DELETE", "/favorites/" + seg(id));
}

QCoro::Task<Json> BizApi::folders() {
    auto job = _req("GET", "/folders");
    const Json reply = co_await job;
    co_return list(reply, "folders");
}

// Sends the whole list and returns the list from the reply, so a caller should go on with the
// result rather than with what it sent.
QCoro::Task<Json> BizApi::saveFolders(Json folders) {
    // The double braces make an object with one key, {"folders": ...}, not a bare array.
    auto job = _send("PUT", "/folders", {{"folders", std::move(folders)}});
    const Json reply = co_await job;
    co_return list(reply, "folders");
}

QCoro::Task<Json> BizApi::tabPrefs() {
    return _req("GET", "/tab-prefs");
}

QCoro::Task<Json> BizApi::saveTabPrefs(Json body) {
    return _send("PUT", "/tab-prefs", std::move(body));
}

// Unlike tabPrefs, which passes on whatever arrives, this puts the reply through needObject first.
QCoro::Task<Json> BizApi::getPrefs() {
    auto job = _req("GET", "/me/prefs");
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<Json> BizApi::putPrefs(Json body) {
    return _send("PUT", "/me/prefs", std::move(body));
}

// Personalization counts as on unless the server plainly says otherwise.
QCoro::Task<bool> BizApi::feedPersonalized() {
    auto job = _req("GET", "/moments/feed/settings");
    const Json reply = co_await job;
    // Has to come before needObject: a null reply means nothing was set and reads as on, not as a
    // malformed answer.
    if (reply.is_null()) co_return true;
    const Json& settings = needObject(reply);
    const auto it = settings.find("personalized");
    // Only a boolean false turns the result to false. A missing key, a null, or a 0 or "false" of
    // another type all give true.
    co_return !(it != settings.end() && it->is_boolean() && !it->get<bool>());
}

QCoro::Task<Json> BizApi::setFeedPersonalized(bool on) {
    return _send("PUT", "/moments/feed/settings", {{"personalized", on}});
}

QCoro::Task<Json> BizApi::getTranslate() {
    auto job = _req("GET", "/me/translate");
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<Json> BizApi::putTranslate(Json body) {
    return _send("PUT", "/me/translate", std::move(body));
}

QCoro::Task<Json> BizApi::putTranslateAuto(QString conversationID, bool on) {
    return _send("PUT", "/me/translate/auto",
                 {{"conversationID", sstr(conversationID)}, {"on", on}});
}

QCoro::Task<Json> BizApi::report(Json body) {
    return _send("POST", "/reports", std::move(body));
}

// A reply without an id, or with a null one, means there is nothing to announce, so the id is
// tested before the record is parsed.
QCoro::Task<std::optional<Announcement>> BizApi::currentAnnouncement() {
    auto job = _req("GET", "/announcements/current");
    const Json reply = co_await job;
    if (member(reply, "id").is_null()) co_return std::nullopt;
    co_return Announcement::fromJson(reply);
}

QCoro::Task<Json> BizApi::startSupport(QString topic, QString client) {
    return _send("POST", "/support/start", {{"topic", sstr(topic)}, {"client", sstr(client)}});
}

namespace {
// Turns the reply into a preview, and every failure into none.
QCoro::Task<> settlePreview(QCoro::Task<Json> job,
                            std::shared_ptr<QPromise<std::optional<LinkPreview>>> promise) {
    // Stays empty unless the reply is an object, so a null or a list ends the same way as a failed
    // request.
    std::optional<LinkPreview> result;
    try {
        const Json reply = co_await job;
        if (reply.is_object()) result = LinkPreview::fromJson(reply);
    } catch (const std::exception&) {
        result.reset();
    }
    // Runs after success and failure alike, because everyone waiting in linkPreview hangs on this
    // promise. The result must be added before finish, which wakes the waiters, and they read it
    // at once.
    promise->addResult(result);
    promise->finish();
}
}  // namespace

// Looks for a future under the exact url text and starts a request only when there is none. Later
// callers await the same future, finished or not. A failure is stored as an empty preview too, so
// the url is not asked for again while the memo holds that entry.
QCoro::Task<std::optional<LinkPreview>> BizApi::linkPreview(QString url) {
    auto& memo = LinkPreviewMemo::I();
    std::optional<LinkPreviewMemo::Result> found = memo.find(url);
    if (!found) {
        auto promise = std::make_shared<QPromise<std::optional<LinkPreview>>>();
        // Marks the future as running before anyone can get hold of it.
        promise->start();
        found = promise->future();
        // Stored before the request completes, so a second ask shares it.
        memo.put(url, *found);
        // The detached task owns the promise and outlives this call, so the preview still reaches
        // the other waiters if this caller goes away.
        fenk::detach(settlePreview(_req("GET", "/link/preview?url=" + q(url)), std::move(promise)));
    }
    LinkPreviewMemo::Result result = *found;
    // Found and freshly made futures both pass here. Once the await returns the future is
    // finished, so result() below does not block.
    co_await result;
    co_return result.result();
}

// The flag travels as a query on the DELETE: true appends "?forever=1", false leaves the path
// bare.
QCoro::Task<Json> BizApi::deleteNote(QString noteID, bool deleteForever) {
    return _req("DELETE", _n(noteID) + (deleteForever ? "?forever=1" : ""));
}

}  // namespace fenk::api
