/*
 * Converts channel replies into typed records. The field readers at the top decide what a missing
 * or mistyped value becomes, and the fromJson() functions are built on them, so a change to one
 * reader reaches many records. Larger records nest smaller ones: a counter record reads its latest
 * comments through ChannelComment::fromJson(), which reads its quoted chain through
 * QuotedFloor::fromJson(). Lists of records go through rows(), which drops entries that are not
 * objects.
 */
#include "api/records/channel_records.h"

#include "api/records/iso_time.h"
#include "api/reply_reader.h"

namespace fenk::channels {

qint64 intField(const Json& j, std::string_view key) {
    return api::asInteger(api::member(j, key)).value_or(0);
}

QString stringField(const Json& j, std::string_view key) {
    const Json& v = api::member(j, key);
    // The type is checked first because get<std::string>() throws on another kind; a numeric id
    // therefore reads as empty.
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

bool boolField(const Json& j, std::string_view key) {
    const Json& v = api::member(j, key);
    // The number 1 and the text "true" both read as false.
    return v.is_boolean() && v.get<bool>();
}

std::optional<QDateTime> timeField(const Json& j, std::string_view key) {
    return api::localTimeOf(api::member(j, key));
}

QList<Json> rows(const Json& j, std::string_view key) {
    QList<Json> out;
    for (const Json& item : api::list(j, key))
        if (item.is_object()) out << item;
    return out;
}

ChannelInfo ChannelInfo::fromJson(const Json& j) {
    // The values are matched to the fields by position, so their order must stay that of the
    // struct's declaration.
    return {stringField(j, "username"), boolField(j, "public"),        boolField(j, "sign"),
            boolField(j, "comments"),   boolField(j, "commentFold"),   intField(j, "convertedSeq"),
            intField(j, "role")};
}

QuotedFloor QuotedFloor::fromJson(const Json& j) {
    return {stringField(j, "name"), stringField(j, "text"), boolField(j, "deleted")};
}

ChannelComment ChannelComment::fromJson(const Json& j) {
    ChannelComment c;
    c.id = stringField(j, "id");
    c.userID = stringField(j, "userID");
    c.name = stringField(j, "name");
    c.face = stringField(j, "face");
    c.text = stringField(j, "text");
    c.seq = intField(j, "seq");
    c.floor = intField(j, "floor");
    c.at = timeField(j, "at");
    for (const Json& row : rows(j, "chain")) c.chain << QuotedFloor::fromJson(row);
    // Reactions are read from the whole comment object, not from a member of it.
    c.reactions = Reactions::fromJson(j);
    return c;
}

// Works on a copy; the comment it is called on stays unchanged.
ChannelComment ChannelComment::withReactions(Reactions r) const {
    ChannelComment c = *this;
    c.reactions = std::move(r);
    return c;
}

ChannelStat ChannelStat::fromJson(const Json& j) {
    ChannelStat s;
    s.views = intField(j, "views");
    s.comments = intField(j, "comments");
    s.reactions = Reactions::fromJson(j);
    for (const Json& row : rows(j, "latest")) s.latest << ChannelComment::fromJson(row);
    return s;
}

QMap<qint64, ChannelStat> ChannelStat::mapFrom(const Json& reply) {
    QMap<qint64, ChannelStat> out;
    const Json& stats = api::member(reply, "stats");
    if (!stats.is_object()) return out;
    for (auto it = stats.begin(); it != stats.end(); ++it) {
        bool ok = false;
        // JSON object keys are text, so the post seq is parsed back into a number: "12" becomes
        // 12, while "abc" leaves ok false and is skipped.
        const qint64 seq = QString::fromStdString(it.key()).toLongLong(&ok);
        if (!ok || !it->is_object()) continue;
        // If two keys parse to the same number, such as "7" and "07", the later one replaces the
        // earlier.
        out.insert(seq, fromJson(*it));
    }
    return out;
}

// An argument without a value keeps the present content; an empty list is a value and clears
// latest.
ChannelStat ChannelStat::copyWith(std::optional<Reactions> r, std::optional<QList<ChannelComment>> l) const {
    ChannelStat s = *this;
    if (r) s.reactions = std::move(*r);
    if (l) s.latest = std::move(*l);
    return s;
}

CommentPage CommentPage::fromJson(const Json& j) {
    CommentPage p;
    for (const Json& row : rows(j, "comments")) p.comments << ChannelComment::fromJson(row);
    p.open = boolField(j, "open");
    p.role = intField(j, "role");
    return p;
}

ChannelCard ChannelCard::fromJson(const Json& j) {
    return {stringField(j, "id"),       stringField(j, "name"),     stringField(j, "faceURL"),
            stringField(j, "intro"),    stringField(j, "username"), intField(j, "members"),
            boolField(j, "subscribed")};
}

QList<ChannelCard> ChannelCard::listFrom(const Json& reply) {
    QList<ChannelCard> out;
    for (const Json& row : rows(reply, "channels")) {
        ChannelCard c = fromJson(row);
        // A card without an id is left out here, though fromJson() alone would return it.
        if (!c.id.isEmpty()) out << c;
    }
    return out;
}

QString ScheduledPost::text() const {
    // Content type 105 takes its text from "fileName", any other type from "content".
    const Json& v = api::member(content, contentType == 105 ? "fileName" : "content");
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

ScheduledPost ScheduledPost::fromJson(const Json& j) {
    ScheduledPost p;
    p.id = stringField(j, "id");
    p.status = stringField(j, "status");
    p.err = stringField(j, "err");
    p.at = timeField(j, "at");
    p.contentType = intField(j, "contentType");
    const Json& content = api::member(j, "content");
    // Anything but an object leaves the default empty object in place, so text() has an object to
    // look into.
    if (content.is_object()) p.content = content;
    return p;
}

QList<ScheduledPost> ScheduledPost::listFrom(const Json& reply) {
    QList<ScheduledPost> out;
    for (const Json& row : rows(reply, "scheduled")) out << fromJson(row);
    return out;
}

ChannelInviteRequest ChannelInviteRequest::fromJson(const Json& j) {
    return {stringField(j, "id"), stringField(j, "inviterName"), stringField(j, "inviteeName"),
            stringField(j, "invitee")};
}

QList<ChannelInviteRequest> ChannelInviteRequest::listFrom(const Json& reply) {
    QList<ChannelInviteRequest> out;
    for (const Json& row : rows(reply, "requests")) out << fromJson(row);
    return out;
}

namespace {

// An array counts by its length and a number by its value: ["a", "b"] and 2 both give 2, and a
// missing key gives 0.
qint64 countOf(const Json& j, std::string_view key) {
    const Json& v = api::member(j, key);
    if (v.is_array()) return qint64(v.size());
    return api::asInteger(v).value_or(0);
}

}  // namespace

ChannelInviteResult ChannelInviteResult::fromJson(const Json& j) {
    return {countOf(j, "joined"), countOf(j, "pending"), countOf(j, "waiting")};
}

// groupID comes from the argument, not from the row, so the caller must pass the channel that the
// reply belongs to.
std::vector<imsdk::ImGroupMember> channelMembersFrom(const Json& reply, const QString& channelID) {
    std::vector<imsdk::ImGroupMember> out;
    for (const Json& row : rows(reply, "members")) {
        const QString userID = stringField(row, "userID");
        if (userID.isEmpty()) continue;
        out.emplace_back(Json{{"groupID", channelID.toStdString()},
                              {"userID", userID.toStdString()},
                              {"nickname", stringField(row, "nickname").toStdString()},
                              {"faceURL", stringField(row, "faceURL").toStdString()},
                              {"roleLevel", intField(row, "roleLevel")},
                              {"joinTime", intField(row, "joinTime")}});
    }
    return out;
}

}  // namespace fenk::channels
