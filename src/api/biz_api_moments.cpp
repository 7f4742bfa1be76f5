// Moments, the notes feed under "/moments/notes", collections and music.
#include "api/biz_api.h"
#include "api/biz_json.h"
#include "api/records/square_profiles.h"

namespace fenk::api {

using namespace biz_json;

namespace {

// Callers append fixed suffixes to this path, so id m1 becomes /moments/m1, /moments/m1/like or
// /moments/m1/comments. The id is encoded as one segment and cannot add path levels of its own.
QString momentPath(const QString& id) {
    return QStringLiteral("/moments/") + BizApi::seg(id);
}

// The reply's list under key; a missing reply or key is an empty list, any
// other shape fails the call.
QList<Json> listUnder(const Json& reply, std::string_view key) {
    QList<Json> out;
    const Json whole = objectOrEmpty(reply);
    // The null test has to come before needList, which would reject a missing key. Under the key
    // "notes", {} and {"notes": null} give an empty list, while {"notes": 5} fails.
    if (member(whole, key).is_null()) return out;
    for (const Json& item : needList(whole, key)) out << item;
    return out;
}

// A missing reply reads as an empty object; another shape fails.
Json objectReply(const Json& reply) {
    return objectOrEmpty(reply);
}

// More lenient than listUnder: an entry that is not an object is dropped instead of being passed
// on.
QList<CollSummary> colls(const Json& reply) {
    QList<CollSummary> out;
    for (const Json& item : list(reply, "collections"))
        if (item.is_object()) out << CollSummary::fromJson(item);
    return out;
}

// Brings its own question mark, so it must follow a path that has no query yet. The cursor
// parameter is written even when the cursor is empty, and the page size is fixed at 20.
QString cursorQuery(const QString& cursor) {
    return QStringLiteral("?cursor=") + BizApi::seg(cursor) + QStringLiteral("&limit=20");
}

}  // namespace

// ---- Moments ----

QCoro::Task<Json> BizApi::momentsFeed(std::optional<QString> before) {
    // _page supplies the whole query, question mark included, so the path before it must not end
    // in one. The page size is fixed at 20 here, while momentsOf and momentsInbox leave it to the
    // caller.
    auto job = _req("GET", QStringLiteral("/moments/feed") + _page(before, 20));
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::momentsOf(QString userID, std::optional<QString> before, int limit) {
    auto job = _req("GET", QStringLiteral("/moments/user/") + seg(userID) + _page(before, limit));
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::moment(QString momentID) {
    auto job = _req("GET", momentPath(momentID));
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

// Returns the object from the reply, not the body that was sent, so the caller sees the moment as
// the server answered it.
QCoro::Task<Json> BizApi::postMoment(Json body) {
    auto job = _send("POST", QStringLiteral("/moments"), std::move(body));
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::deleteMoment(QString momentID) {
    return _req("DELETE", momentPath(momentID));
}

// One endpoint serves both directions: the wanted state is in the body, so repeating a call asks
// for the same state instead of toggling it.
QCoro::Task<Json> BizApi::likeMoment(QString momentID, bool on) {
    auto job = _send("POST", momentPath(momentID) + QStringLiteral("/like"), {{"on", on}});
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::commentMoment(QString momentID, QString text, QString replyTo) {
    Json body = {{"text", sstr(text)}};
    // The key is left out for a comment on the moment itself; it is present only when another
    // comment is being answered.
    if (!replyTo.isEmpty()) body["replyTo"] = sstr(replyTo);
    auto job = _send("POST", momentPath(momentID) + QStringLiteral("/comments"), std::move(body));
    const Json reply = co_await job;
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::deleteMomentComment(QString momentID, QString commentID) {
    return _req("DELETE", momentPath(momentID) + QStringLiteral("/comments/") + seg(commentID));
}

// A missing reply or a missing "notes" key reads as an empty inbox, so the caller cannot tell the
// two apart.
QCoro::Task<QList<Json>> BizApi::momentsInbox(std::optional<QString> before, int limit) {
    auto job = _req("GET", QStringLiteral("/moments/inbox") + _page(before, limit));
    const Json reply = co_await job;
    co_return listUnder(reply, "notes");
}

// Covers the inbox as a whole: no ids are sent, so single entries cannot be marked here.
QCoro::Task<Json> BizApi::readMomentsInbox() {
    return _req("POST", QStringLiteral("/moments/inbox/read"));
}

QCoro::Task<Json> BizApi::momentsBadge() {
    return _req("GET", QStringLiteral("/moments/badge"));
}

QCoro::Task<Json> BizApi::momentSettings() {
    return _req("GET", QStringLiteral("/moments/settings"));
}

QCoro::Task<Json> BizApi::saveMomentSettings(Json settings) {
    return _send("PUT", QStringLiteral("/moments/settings"), std::move(settings));
}

QCoro::Task<QList<Json>> BizApi::momentTags() {
    auto job = _req("GET", QStringLiteral("/moments/tags"));
    const Json reply = co_await job;
    co_return listUnder(reply, "tags");
}

// Sends the complete list of tags and returns the list found in the reply, which is the one to
// keep.
QCoro::Task<QList<Json>> BizApi::saveMomentTags(QList<Json> tags) {
    // Starting from an array makes an empty input go out as [] rather than null. The local name
    // hides the helper function list for the rest of this body.
    Json list = Json::array();
    // tags is this call's own copy of the list, so its elements can be moved out.
    for (Json& t : tags) list.push_back(std::move(t));
    auto job = _send("PUT", QStringLiteral("/moments/tags"), {{"tags", std::move(list)}});
    const Json reply = co_await job;
    co_return listUnder(reply, "tags");
}

// ---- Notes feed ----

QCoro::Task<Json> BizApi::notesVideos(QString cursor) {
    // The feeds come in two paging styles: this one and notesDiscover take a cursor through
    // cursorQuery, while notesFriends, notesTopic and savedNotes take a before value through _b.
    // The two are not interchangeable.
    auto job = _req("GET", QStringLiteral("/moments/notes/videos") + cursorQuery(cursor));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

QCoro::Task<Json> BizApi::notesDiscover(QString cursor) {
    auto job = _req("GET", QStringLiteral("/moments/notes/discover") + cursorQuery(cursor));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

QCoro::Task<Json> BizApi::notesFriends(std::optional<QString> before) {
    // Unlike _page, _b adds only parameters, so the question mark has to be part of the path here.
    auto job = _req("GET", QStringLiteral("/moments/notes/friends?") + _b(before));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

// The topic is free text inside the path, so seg must encode it; a slash or question mark in it
// would otherwise change the address.
QCoro::Task<Json> BizApi::notesTopic(QString topic, std::optional<QString> before) {
    auto job = _req("GET", QStringLiteral("/moments/notes/topic/") + seg(topic) + "?" + _b(before));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

QCoro::Task<Json> BizApi::notesSearch(QString type, QString text, std::optional<QString> cursor) {
    // The type is one of "notes", "users", "topics"; encoding leaves those as
    // they are and keeps anything else from changing the query.
    QString path = QStringLiteral("/moments/notes/search?type=") + q(type) + QStringLiteral("&q=") + q(text);
    // An absent cursor and an empty one both mean the first page, and the parameter is then left
    // out, unlike in cursorQuery.
    if (cursor && !cursor->isEmpty()) path += QStringLiteral("&cursor=") + q(*cursor);
    auto job = _req("GET", path);
    const Json reply = co_await job;
    co_return objectReply(reply);
}

QCoro::Task<QList<TopicCount>> BizApi::hotTopics() {
    auto job = _req("GET", QStringLiteral("/moments/notes/hot-topics"));
    const Json reply = co_await job;
    co_return TopicCount::listFrom(member(reply, "topics"));
}

QCoro::Task<Json> BizApi::savedNotes(std::optional<QString> before) {
    auto job = _req("GET", QStringLiteral("/moments/notes/saves?") + _b(before));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

// The verb carries the choice: POST saves the note and DELETE takes it back, both on the same path
// and without a body.
QCoro::Task<Json> BizApi::saveNote(QString postID, bool on) {
    return _req(on ? "POST" : "DELETE", QStringLiteral("/moments/notes/saves/") + seg(postID));
}

QCoro::Task<bool> BizApi::followState(QString userID) {
    auto job = _req("GET", QStringLiteral("/moments/notes/follow/") + seg(userID));
    const Json reply = co_await job;
    co_return flag(reply, "following");
}

// Returns the state the server reports, not the one asked for. The two can differ, so callers
// should show the result rather than assume on.
QCoro::Task<bool> BizApi::setFollow(QString userID, bool on) {
    auto job = _req(on ? "POST" : "DELETE", QStringLiteral("/moments/notes/follow/") + seg(userID));
    const Json reply = co_await job;
    co_return flag(reply, "following");
}

// Returns just the user ids, but on the way hands the profiles that came along to
// learnSquareProfile, so names and faces can be known without another request.
QCoro::Task<QStringList> BizApi::followingList() {
    auto job = _req("GET", QStringLiteral("/moments/notes/following"));
    const Json reply = co_await job;
    // The server's "nickname" is renamed to "name". An entry "u1" with nickname Ann is learned as
    // user u1, name Ann. Values that are not objects are skipped, and a profile is learned even if
    // its user is not in the "users" list.
    for (const auto& [user, value] : object(reply, "profiles").items())
        if (value.is_object())
            square::learnSquareProfile(
                Json{{"user", user}, {"name", member(value, "nickname")}, {"face", member(value, "face")}});
    QStringList users;
    // Entries that are not strings are skipped, so one bad id does not cost the caller the whole
    // list.
    for (const Json& item : list(reply, "users"))
        if (item.is_string()) users << QString::fromStdString(item.get<std::string>());
    co_return users;
}

QCoro::Task<QList<CollSummary>> BizApi::myCollections() {
    auto job = _req("GET", QStringLiteral("/moments/notes/collections"));
    const Json reply = co_await job;
    co_return colls(reply);
}

QCoro::Task<QList<CollSummary>> BizApi::userCollections(QString userID) {
    auto job = _req("GET", QStringLiteral("/moments/notes/collections/user/") + seg(userID));
    const Json reply = co_await job;
    co_return colls(reply);
}

QCoro::Task<Json> BizApi::collection(QString collectionID) {
    auto job = _req("GET", QStringLiteral("/moments/notes/collections/") + seg(collectionID));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

// Changes only what is given. An absent name or items leaves its key out, while a present but
// empty one is sent: an empty items list goes out as a list with nothing in it, which is not the
// same as no change.
QCoro::Task<Json> BizApi::putCollection(QString collectionID, std::optional<QString> name,
                                        std::optional<QStringList> items) {
    // Starts as an object so that a call with neither value sends {} and not null.
    Json body = Json::object();
    if (name) body["name"] = sstr(*name);
    if (items) body["items"] = textsJson(*items);
    auto job = _send("PUT", QStringLiteral("/moments/notes/collections/") + seg(collectionID), std::move(body));
    const Json reply = co_await job;
    co_return objectReply(reply);
}

QCoro::Task<Json> BizApi::deleteCollection(QString collectionID) {
    return _req("DELETE", QStringLiteral("/moments/notes/collections/") + seg(collectionID));
}

// Names the collection and the post as two separate path segments, each encoded on its own;
// deleteCollection uses the same path without the items part, so a lost suffix would aim at the
// whole collection.
QCoro::Task<Json> BizApi::removeFromCollection(QString collectionID, QString postID) {
    return _req("DELETE", QStringLiteral("/moments/notes/collections/") + seg(collectionID) +
                              QStringLiteral("/items/") + seg(postID));
}

// Sends the events as one batch in the order given. Nothing is kept here, so after a failure the
// caller needs its own copy to try again.
QCoro::Task<Json> BizApi::feedEvents(QList<Json> events) {
    Json list = Json::array();
    for (Json& e : events) list.push_back(std::move(e));
    return _send("POST", QStringLiteral("/moments/feed/events"), {{"events", std::move(list)}});
}

// ---- Music ----

QCoro::Task<QList<Track>> BizApi::musicTracks() {
    // Asks for the tracks in one request without paging. Entries that are not objects are skipped,
    // so the result may be shorter than the server's list.
    auto job = _req("GET", QStringLiteral("/music"));
    const Json reply = co_await job;
    QList<Track> out;
    for (const Json& item : list(reply, "tracks"))
        if (item.is_object()) out << Track::fromJson(item);
    co_return out;
}

}  // namespace fenk::api
