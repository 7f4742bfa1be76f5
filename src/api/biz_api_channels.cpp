// Channel endpoints: finding, joining, settings, members, invitations, post
// counters, reactions, comments and scheduled posts.
#include "api/biz_api.h"
#include "api/biz_json.h"
#include "api/records/iso_time.h"

namespace fenk::api {

namespace {

// Turns {3, 5, 8} into "3,5,8" for use as one query value. Only digits, minus signs and commas can
// appear, so the caller adds the text to the URL without encoding. An empty list gives an empty
// string.
QString seqList(const QList<qint64>& seqs) {
    QStringList parts;
    for (qint64 s : seqs) parts << QString::number(s);
    return parts.join(',');
}

}  // namespace

QCoro::Task<Json> BizApi::channelInfo(QString channelID) {
    auto job = _req("GET", _c(channelID));
    const Json reply = co_await job;
    // The parentheses matter: with braces, the JSON library may take the object as an initializer
    // list and wrap it in an array. channelSettings reads its fields from this result and relies
    // on getting the object itself.
    co_return Json(needObject(reply));
}

QCoro::Task<Json> BizApi::reportChannelView(QString channelID, qint64 seq) {
    return _send("POST", _c(channelID) + QStringLiteral("/views"), {{"seq", seq}});
}

QCoro::Task<QList<channels::ChannelCard>> BizApi::publicChannels(QString query, int offset) {
    // No limit is sent, unlike in channelMembers, so the size of a page is up to the server.
    auto job = _req("GET", "/channels/public?q=" + BizApi::q(query) + "&offset=" + QString::number(offset));
    const Json reply = co_await job;
    co_return channels::ChannelCard::listFrom(reply);
}

// Turns just one failure, status 404, into an empty optional, so a caller can tell a name nobody
// holds from a request that went wrong. Other errors still arrive as exceptions.
QCoro::Task<std::optional<channels::ChannelCard>> BizApi::channelByName(QString username) {
    try {
        auto job = _req("GET", "/channel-names/" + seg(username));
        // The await has to stay inside the try block. A failed request throws when its result is
        // taken here, so handing the task straight back to the caller would bypass the 404 case
        // below.
        const Json reply = co_await job;
        co_return channels::ChannelCard::fromJson(needObject(reply));
    } catch (const BizException& e) {
        if (e.status == 404) co_return std::nullopt;
        // A bare throw passes on the same exception object, with its status and data intact, which
        // "throw e" would copy as a plain BizException.
        throw;
    }
}

QCoro::Task<QList<imsdk::ImMessage>> BizApi::channelPreview(QString username) {
    auto job = _req("GET", "/channel-names/" + seg(username) + "/preview");
    const Json reply = co_await job;
    // Only the messages of the page are kept; whatever else MsgPage read is dropped. No
    // conversation id is passed along, whereas searchMessages does give one.
    co_return MsgPage::fromJson(reply).messages;
}

QCoro::Task<Json> BizApi::subscribeChannel(QString channelID) {
    return _req("POST", _c(channelID) + "/subscribe");
}

// Face, intro and name are neighbouring strings in an order that differs from the body's, so a
// swapped argument compiles and only shows up in the created channel. The result is the new
// channel's id as text.
QCoro::Task<QString> BizApi::createChannel(QString faceURL, QString intro, QString name, bool isPublic,
                                           QString username) {
    auto job = _send("POST", "/channels",
                     {{"name", sstr(name)}, {"faceURL", sstr(faceURL)}, {"intro", sstr(intro)},
                      {"username", sstr(username)}, {"public", isPublic}});
    const Json reply = co_await job;
    co_return textOf(member(needObject(reply), "id"));
}

// Makes no request of its own: it awaits channelInfo and reads the same reply into a typed record.
// A change to the path or the object check there therefore affects both methods.
QCoro::Task<channels::ChannelInfo> BizApi::channelSettings(QString channelID) {
    auto job = channelInfo(std::move(channelID));
    co_return channels::ChannelInfo::fromJson(co_await std::move(job));
}

// Sends just the settings that are present in the update. Each test asks whether a value was
// given, not whether it is true: with comments set to false and nothing else given, the body is
// {"comments": false}. A username given as an empty text is sent too, which differs from leaving
// it out.
QCoro::Task<Json> BizApi::updateChannel(QString channelID, ChannelUpdate update) {
    // Starting from an object keeps the body {} when no setting is given; a default Json would go
    // out as null.
    Json body = Json::object();
    if (update.isPublic) body["public"] = *update.isPublic;
    if (update.sign) body["sign"] = *update.sign;
    if (update.comments) body["comments"] = *update.comments;
    if (update.commentFold) body["commentFold"] = *update.commentFold;
    if (update.username) body["username"] = sstr(*update.username);
    return _send("PUT", _c(channelID), std::move(body));
}

QCoro::Task<Json> BizApi::dissolveChannel(QString channelID) {
    return _send("POST", _c(channelID) + "/dissolve", Json::object());
}

QCoro::Task<std::vector<imsdk::ImGroupMember>> BizApi::channelMembers(QString channelID, int offset, QString query) {
    // The limit is fixed at 100 per request, so a larger channel needs further calls with a higher
    // offset.
    auto job = _req("GET", _c(channelID) + "/members?q=" + BizApi::q(query) + "&offset=" + QString::number(offset) +
                               "&limit=100");
    const Json reply = co_await job;
    // The id is needed again after the await. It is a by-value parameter and so lives in the
    // coroutine's frame; taken by reference, it could dangle once the caller's string is gone.
    co_return channels::channelMembersFrom(reply, channelID);
}

QCoro::Task<channels::ChannelInviteResult> BizApi::channelInvite(QString channelID, QStringList userIDs) {
    auto job = _send("POST", _c(channelID) + "/invite", {{"userIDs", biz_json::textsJson(userIDs)}});
    const Json reply = co_await job;
    co_return channels::ChannelInviteResult::fromJson(needObject(reply));
}

QCoro::Task<QList<channels::ChannelInviteRequest>> BizApi::channelInviteRequests(QString channelID) {
    auto job = _req("GET", _c(channelID) + "/invite-requests");
    const Json reply = co_await job;
    co_return channels::ChannelInviteRequest::listFrom(reply);
}

QCoro::Task<Json> BizApi::resolveChannelInvite(QString requestID, bool approve) {
    // Both answers are POST requests that differ only in the last path part: true gives
    // "/approve", false gives "/decline". The request id alone names the invitation, so no channel
    // id is passed.
    return _req("POST", "/channel-invite-requests/" + seg(requestID) + (approve ? "/approve" : "/decline"));
}

QCoro::Task<QMap<qint64, channels::ChannelStat>> BizApi::channelStats(QString channelID, QList<qint64> seqs) {
    // An empty list still makes a request, ending in "?seqs=" with nothing after it. A caller with
    // no posts to ask about can save the round trip by not calling.
    auto job = _req("GET", _c(channelID) + "/stats?seqs=" + seqList(seqs));
    const Json reply = co_await job;
    co_return channels::ChannelStat::mapFrom(reply);
}

QCoro::Task<channels::Reactions> BizApi::reactChannelPost(QString channelID, qint64 seq, QString emoji) {
    auto job = _send("POST", _c(channelID) + "/posts/" + QString::number(seq) + "/reaction", {{"emoji", sstr(emoji)}});
    const Json reply = co_await job;
    // The reply carries the reactions, so a caller can update the post from the result without
    // fetching its counters again.
    co_return channels::Reactions::fromJson(needObject(reply));
}

// Works like reactChannelPost, but a comment is named by its text id, which has to pass through
// seg, where a post is named by a number.
QCoro::Task<channels::Reactions> BizApi::reactChannelComment(QString channelID, QString commentID, QString emoji) {
    auto job = _send("POST", _c(channelID) + "/comments/" + seg(commentID) + "/reaction", {{"emoji", sstr(emoji)}});
    const Json reply = co_await job;
    co_return channels::Reactions::fromJson(needObject(reply));
}

QCoro::Task<channels::CommentPage> BizApi::channelComments(QString channelID, qint64 seq, qint64 before) {
    QString path = _c(channelID) + "/posts/" + QString::number(seq) + "/comments";
    // Zero or a negative value means no starting point, and the parameter is left out. For seq 12,
    // before 0 asks for "/posts/12/comments", while before 40 adds "?before=40".
    if (before > 0) path += "?before=" + QString::number(before);
    auto job = _req("GET", path);
    const Json reply = co_await job;
    co_return channels::CommentPage::fromJson(needObject(reply));
}

QCoro::Task<channels::ChannelComment> BizApi::addChannelComment(QString channelID, qint64 seq, QString text,
                                                                QString replyTo) {
    Json body = {{"text", sstr(text)}};
    // A top-level comment has no replyTo key at all, so the server never receives an empty id to
    // look up.
    if (!replyTo.isEmpty()) body["replyTo"] = sstr(replyTo);
    auto job = _send("POST", _c(channelID) + "/posts/" + QString::number(seq) + "/comments", std::move(body));
    const Json reply = co_await job;
    co_return channels::ChannelComment::fromJson(needObject(reply));
}

QCoro::Task<Json> BizApi::deleteChannelComment(QString channelID, QString commentID) {
    return _req("DELETE", _c(channelID) + "/comments/" + seg(commentID));
}

QCoro::Task<Json> BizApi::setChannelCommentBan(QString channelID, QString userID) {
    return _req("POST", _c(channelID) + "/comment-bans/" + seg(userID));
}

QCoro::Task<QList<channels::ScheduledPost>> BizApi::channelScheduled(QString channelID) {
    auto job = _req("GET", _c(channelID) + "/scheduled");
    const Json reply = co_await job;
    co_return channels::ScheduledPost::listFrom(reply);
}

QCoro::Task<Json> BizApi::addChannelScheduled(QString channelID, QDateTime at, Json content, int contentType,
                                              QString pushText) {
    // The time passes through utcIsoText, as it does in rescheduleMsg, so both kinds of scheduled
    // item send it in one form. The content is nested as JSON, not as quoted text, and is moved,
    // so it must not be read after this statement.
    return _send("POST", _c(channelID) + "/scheduled",
                 {{"at", sstr(utcIsoText(at))}, {"contentType", contentType}, {"content", std::move(content)},
                  {"pushText", sstr(pushText)}});
}

QCoro::Task<Json> BizApi::deleteChannelScheduled(QString channelID, QString scheduledID) {
    return _req("DELETE", _c(channelID) + "/scheduled/" + seg(scheduledID));
}

}  // namespace fenk::api
