/*
 * Turns each story and square operation into one HTTP request and, where the caller wants records,
 * parses the reply into them. Those calls are coroutines that wait for the reply; the deletes, the
 * view report and the hide calls hand back the request's own task with its raw JSON. Ids pass
 * through BizApi::seg before they join a path. Nothing here catches, so a failed request surfaces
 * at the caller's co_await.
 */
#include "feed/story_requests.h"

#include "api/biz_text_request.h"
#include "feed/story_feed_text.h"

#include "api/records/square_profiles.h"

namespace fenk::stories::requests {
namespace {

using api::BizApi;

QString path(const QString& id) {
    return QStringLiteral("/stories/") + BizApi::seg(id);
}

// A missing reply reads as {}; any other non-object fails.
const Json& objectOrEmpty(const Json& reply) {
    // Static because a reference is returned: a local object would be gone before the caller's
    // fromJson could read it.
    static const Json empty = Json::object();
    if (reply.is_null()) return empty;
    return api::needObject(reply);
}

}  // namespace

QCoro::Task<StoryFeed> stories(BizApi& biz) {
    // Read from the text in one pass: the largest reply of the stories screens.
    auto job = api::bizText(biz, "GET", QStringLiteral("/stories"));
    const QByteArray reply = co_await std::move(job);
    co_return storyFeedFromText(reply);
}

QCoro::Task<Story> story(BizApi& biz, QString id) {
    auto job = biz._req("GET", path(id));
    const Json reply = co_await job;
    co_return Story::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Story> postStory(BizApi& biz, Json body) {
    auto job = biz._req("POST", QStringLiteral("/stories"), {.body = std::move(body)});
    const Json reply = co_await job;
    co_return Story::fromJson(objectOrEmpty(reply));
}

// Not a coroutine: the path is built before the call returns, and the caller awaits the request's
// task directly.
QCoro::Task<Json> deleteStory(BizApi& biz, QString id) {
    return biz._req("DELETE", path(id));
}

QCoro::Task<Json> viewStory(BizApi& biz, QString id, QString reaction) {
    Json body = Json::object();
    // An empty reaction leaves the body as {}, which reports a plain view.
    if (!reaction.isEmpty()) body["reaction"] = reaction.toStdString();
    return biz._req("POST", path(id) + QStringLiteral("/view"), {.body = body});
}

QCoro::Task<QList<StoryViewer>> storyViewers(BizApi& biz, QString id) {
    auto job = biz._req("GET", path(id) + QStringLiteral("/viewers"));
    const Json reply = co_await job;
    co_return StoryViewer::listFrom(reply);
}

QCoro::Task<QList<StoryComment>> storyComments(BizApi& biz, QString id) {
    auto job = biz._req("GET", path(id) + QStringLiteral("/comments"));
    const Json reply = co_await job;
    QList<StoryComment> out;
    // An element that is not an object is skipped, so one odd entry does not cost the whole list.
    for (const Json& e : api::list(reply, "comments"))
        if (e.is_object()) out << StoryComment::fromJson(e);
    co_return out;
}

QCoro::Task<StoryComment> addStoryComment(BizApi& biz, QString id, QString text) {
    // The nested braces build an object, not an array: a single pair whose first part is a string
    // becomes {"text": ...}.
    auto job = biz._req("POST", path(id) + QStringLiteral("/comments"), {.body = Json{{"text", text.toStdString()}}});
    const Json reply = co_await job;
    co_return StoryComment::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Json> deleteStoryComment(BizApi& biz, QString id, QString commentID) {
    return biz._req("DELETE", path(id) + QStringLiteral("/comments/") + BizApi::seg(commentID));
}

// With limit 60 and following set, the path ends in "?sort=fresh&limit=60&following=1"; without
// following the last parameter is left out altogether.
QCoro::Task<QList<SquareItem>> squareStoriesBy(BizApi& biz, int limit, bool following) {
    QString p = QStringLiteral("/stories/square?sort=fresh&limit=") + QString::number(limit);
    if (following) p += QStringLiteral("&following=1");
    auto job = biz._req("GET", p);
    const Json reply = co_await job;
    co_return squarePageFrom(objectOrEmpty(reply));
}

QCoro::Task<QList<Story>> squareUser(BizApi& biz, QString user) {
    auto job = biz._req("GET", QStringLiteral("/stories/square/user/") + BizApi::seg(user));
    const Json reply = co_await job;
    // The same reply also feeds the square profiles, before the caller gets the stories; a reply
    // that is not an object is not passed on.
    if (reply.is_object()) square::learnSquareProfile(reply);
    QList<Story> out;
    for (const Json& e : api::list(reply, "stories"))
        if (e.is_object()) out << Story::fromJson(e);
    co_return out;
}

QCoro::Task<SquareMe> squareMe(BizApi& biz) {
    auto job = biz._req("GET", QStringLiteral("/square/me"));
    const Json reply = co_await job;
    co_return SquareMe::fromJson(objectOrEmpty(reply));
}

QCoro::Task<QList<SquareBlock>> squareBlocks(BizApi& biz) {
    auto job = biz._req("GET", QStringLiteral("/square/blocks"));
    const Json reply = co_await job;
    co_return SquareBlock::listFrom(reply);
}

// The user travels in the body here, but as a path segment in squareUnblock.
QCoro::Task<Json> squareBlock(BizApi& biz, QString user) {
    return biz._req("POST", QStringLiteral("/square/blocks"), {.body = Json{{"user", user.toStdString()}}});
}

QCoro::Task<Json> squareUnblock(BizApi& biz, QString user) {
    return biz._req("DELETE", QStringLiteral("/square/blocks/") + BizApi::seg(user));
}

}  // namespace fenk::stories::requests
