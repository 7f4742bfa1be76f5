#include "backend/program/local_server.h"

#include "backend/notes/note_live_hub.h"

#include "backend/bots/bot_api.h"
#include "backend/bots/demo_bot.h"
#include "backend/bots/bot_routes.h"
#include "backend/calls/call_routes.h"
#include "backend/calls/gcall_routes.h"
#include "backend/accounts/profile_routes.h"

#include "backend/channels/article_routes.h"
#include "backend/pairs/vault_routes.h"
#include "backend/pairs/circle_routes.h"
#include "backend/messaging/live_share_routes.h"
#include "backend/moments/moments_book.h"
#include "backend/moments/moments_routes.h"
#include "backend/accounts/me_routes.h"
#include "backend/messaging/friend_index.h"
#include "backend/messaging/message_routes.h"
#include "backend/pairs/pair_routes.h"
#include "backend/media/tile_routes.h"
#include "backend/feed/home_routes.h"
#include "backend/messaging/chats_routes.h"
#include "backend/messaging/chat_extra_routes.h"
#include "backend/messaging/edit_routes.h"
#include "backend/feed/feed_media_routes.h"
#include "backend/accounts/privacy_prefs.h"
#include "backend/program/program_store.h"
#include "backend/accounts/settings_routes.h"
#include "backend/messaging/pin_routes.h"
#include "backend/messaging/scheduled_routes.h"
#include "backend/messaging/translate_routes.h"
#include "backend/messaging/preview_routes.h"
#include "backend/messaging/reaction_routes.h"
#include "backend/messaging/read_routes.h"

#include "backend/groups/group_join_routes.h"
#include "backend/groups/group_routes.h"
#include "backend/notes/note_live_routes.h"
#include "backend/channels/channel_routes.h"
#include "backend/channels/channel_post_routes.h"
#include "backend/stories/story_routes.h"
#include "backend/feed/note_feed_routes.h"

#include <QDateTime>

namespace fenk::backend {

namespace {

HttpReply refused(const char* why) {
    return HttpReply::json({{"error", why}}, 401).header("WWW-Authenticate", "Bearer");
}

std::string serverText(const QString& s) {
    return s.toStdString();
}

}  // namespace

LocalServer::LocalServer(QObject* parent) : QObject(parent) {
    // The kinds whose rows moved to tables of their own (moment posts,
    // stories): left empty, keyed so no commit compares them.
    for (const char* kind : {"momentPosts", "stories"}) store.keepKeyed(kind);
    keepAccountsInStore();
    // Unknown "/biz" paths first, so every route added later wins over it;
    // the token is checked before telling whether the operation exists.
    addAuthed("*", QStringLiteral("/biz/*"), [](const HttpRequest&, const QString&) {
        return HttpReply::json({{"error", "no such operation"}}, 404);
    });
    pub.install(http.routes());
    accounts.guesses = &guesses;
    accounts.install(http.routes());
    im.install(http.routes());
    files.config = [this] { return pub.config; };
    files.install(http.routes(), [this] { return http.origin().toString(); });
    relay.install(http);
    installBiz();
    security.install();
    // A signed-out device loses its IM link at once.
    accounts.onSignedOut = [this](const QStringList& tokens) { relay.dropTokens(tokens); };
    installHomeRoutes(*this);
    installChatsRoutes(*this);
    installPreviewRoutes(*this);
    read_routes::install(*this);
    reaction_routes::install(*this);
    installArticleRoutes(*this);
    vault_routes::install(*this);
    demo_bot::install(*this);
    bot_api::install(*this);  // after the demo bot: it listens beside it
    pin_routes::install(*this);
    message_routes::install(*this);
    chat_extra_routes::install(*this);
    edit_routes::install(*this);
    settings_routes::install(*this);
    translate_routes::install(*this);
    scheduled_routes::install(*this);
    installPairRoutes(*this);
    installCircleRoutes(*this);
    installLiveShareRoutes(*this);
    installMomentsRoutes(*this);
    installCallRoutes(*this);
    installGcallRoutes(*this);  // after the one-to-one calls: it asks their book
    feed_media_routes::install(*this);  // after the moments routes: its /biz/music wins
    installTileRoutes(*this);
    bot_routes::install(*this);
    profile_routes::install(*this);
    me_routes::install(*this);
    // Group invite links, invitations and the public group directory.
    group_join_routes::install(*this);
    // Group settings and admins.
    group_routes::install(*this);
    // Notes and their live editing (event streams, edits, presence).
    note_live_routes::install(*this);
    // Broadcast channels: directory, names, settings, subscribers, invitations.
    channel_routes::install(*this);
    story_routes::install(*this);
    // The notes feed: feeds, saves, follows, search, collections (after the moments routes).
    note_feed_routes::install(*this);
    // Channel posts: views, reactions, comments, comment bans, scheduled posts.
    channel_post_routes::install(*this);
    qr.install(http.routes(), [this](const HttpRequest& r) { return userOf(r); });
    // A request's changes are committed before its reply is written; any
    // method but GET may have changed any record, unless its route said it
    // touched all it changed.
    http.beforeReply = [this](const HttpRequest& r) {
        const bool exact = store.takeTouchesComplete();
        if (r.method != "GET" && r.method != "HEAD" && !exact) store.touchAll();
        store.commit();
    };
    // A reply that stored something is sent once it is on disk; one that
    // stored nothing goes at once.
    http.replyWhenStored = [this](std::function<void()> send) {
        if (store.lastCommitWrote())
            store.afterCommit(std::move(send));
        else
            send();
    };
    program_store::follow(*this);
}

void LocalServer::keepAccountsInStore() {
    accounts.keepIn(store.db(), [this] { store.begin(); });
}

void LocalServer::loadData() {
    // Made before the relay binds to data: a key added later moves the others.
    if (!data.contains("groupJoin")) data["groupJoin"] = Json::object();
    for (const char* key : {"guessLimits", "readTimes", "moments", "channels", "feedEvents",
                            "notes", "noteOps", "momentPosts", "momentInbox", "momentSettings",
                            "momentTags", "pinsVersion"})
        if (!data.contains(key) || !data[key].is_object()) data[key] = Json::object();
    for (const char* key : {"noteFolders", "noteShares", "notePublinks", "noteVersions", "noteLog"})
        if (!data.contains(key) || !data[key].is_object()) data[key] = Json::object();
    for (const char* key : {"stories", "storyViews", "storyComments", "squareBlocks", "squareState", "storiesMeta"})
        if (!data.contains(key) || !data[key].is_object()) data[key] = Json::object();
    for (const char* key : {"channelViews", "channelReactions", "channelComments", "channelBans", "channelScheduled"})
        if (!data.contains(key) || !data[key].is_object()) data[key] = Json::object();
    // Edits of notes logged after their records were last written.
    if (NoteLiveHub* hub = NoteLiveHub::of(*this)) hub->recover();
    // The ordered object keeps its members in a vector that copies them all
    // when it grows, freeing every reference a book holds; room ahead keeps a
    // kind added later from moving the others.
    reserveMoving(data, data.size() + 256);
    guesses.setStore(std::make_shared<ProgramGuessStore>(data));
    const bool first = !store.initialized();
    Json history;
    // Messages go to their table, never into the documents.
    if (const auto it = data.find("history"); it != data.end()) {
        history = std::move(*it);
        data.erase("history");
    }
    im.load(data);
    relay.load(data);
    // Made before listening: indexing every post, or every friend pair,
    // would stall the first feed or the first send.
    momentsBookOf(*this).prepare();
    story_routes::prepare(*this);
    friend_index::friendsOf(data, {});
    if (!first) return;
    if (history.is_object())
        relay.importHistory(history);
    else
        relay.seedHistory(data);
    store.markInitialized();
    store.touchAll();
    store.commit();
}

std::variant<QString, HttpReply> LocalServer::userOf(const HttpRequest& request) const {
    const QByteArray header = request.header("Authorization").trimmed();
    // "Bearer" with nothing after it is what a signed-out client sends.
    if (header.isEmpty() || header.compare("Bearer", Qt::CaseInsensitive) == 0)
        return refused("missing bearer token");
    if (!header.left(7).toLower().startsWith("bearer "))
        return refused("the Authorization header is not a bearer token");
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    if (auto user = accounts.userOfImToken(token)) return *user;
    return refused("invalid or expired token");
}

void LocalServer::addAuthed(const QByteArray& method, const QString& pattern,
                            AuthedHandler handler) {
    http.routes().add(method, pattern, [this, handler](const HttpRequest& r) {
        auto who = userOf(r);
        if (auto* reply = std::get_if<HttpReply>(&who)) return *reply;
        return handler(r, std::get<QString>(who));
    });
}

void LocalServer::installBiz() {
    addAuthed("GET", QStringLiteral("/biz/me/session"), [](const HttpRequest&, const QString&) {
        return HttpReply::json({{"revoked", false}});
    });
    addAuthed("GET", QStringLiteral("/biz/me/username"),
              [this](const HttpRequest&, const QString& me) {
                  const auto* a = accounts.byUserID(me);
                  return HttpReply::json({{"username", a ? serverText(a->username) : std::string()}});
              });
    // Presence: a user counts as online for 90 s after their last ping.
    addAuthed("POST", QStringLiteral("/biz/presence/active"),
              [this](const HttpRequest&, const QString& me) {
                  lastActive_.insert(me, QDateTime::currentMSecsSinceEpoch());
                  return HttpReply::json(Json::object());
              });
    addAuthed("GET", QStringLiteral("/biz/presence/{userID}"),
              [this](const HttpRequest& r, const QString& me) {
                  const QString user = r.params.value(QStringLiteral("userID"));
                  if (!accounts.byUserID(user))
                      return HttpReply::json({{"error", "no such user"}}, 404);
                  // A user who hides their presence shows to others as neither online nor seen.
                  if (user != me && privacy_prefs::flagOn(data, user, "hidePresence"))
                      return HttpReply::json({{"online", false}, {"hidden", true}, {"lastSeen", 0}});
                  const qint64 last = lastActive_.value(user, 0);
                  const bool online = last > 0 && QDateTime::currentMSecsSinceEpoch() - last < 90'000;
                  return HttpReply::json({{"online", online}, {"hidden", false}, {"lastSeen", last}});
              });
}

}  // namespace fenk::backend
