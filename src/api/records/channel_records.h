#pragma once
// Records of the channel replies (settings, post counters, comments, the
// directory, scheduled posts, invitations), read leniently: a missing or
// mistyped key gives the field's default, never an error.
#include "api/records/reactions.h"
#include "imsdk/im_types.h"
#include "util/json.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace fenk::channels {

struct ChannelInfo {
    QString username{};
    bool isPublic = false, sign = false, comments = false, commentFold = false;
    qint64 convertedSeq = 0;
    qint64 role = 0;  // 20 member, 60 admin, 100 owner
    static ChannelInfo fromJson(const Json& j);
};

struct QuotedFloor {
    QString name{}, text{};
    bool deleted = false;
    static QuotedFloor fromJson(const Json& j);
};

struct ChannelComment {
    QString id{}, userID{}, name{}, face{}, text{};
    qint64 seq = 0, floor = 0;
    std::optional<QDateTime> at{};
    QList<QuotedFloor> chain{};
    Reactions reactions{};
    static ChannelComment fromJson(const Json& j);
    ChannelComment withReactions(Reactions r) const;
};

struct ChannelStat {
    qint64 views = 0, comments = 0;
    Reactions reactions{};
    QList<ChannelComment> latest{};
    static ChannelStat fromJson(const Json& j);
    // Post seq -> counters, from the reply's "stats" object.
    static QMap<qint64, ChannelStat> mapFrom(const Json& reply);
    ChannelStat copyWith(std::optional<Reactions> r, std::optional<QList<ChannelComment>> latest = std::nullopt) const;
};

struct CommentPage {
    QList<ChannelComment> comments{};
    bool open = false;
    qint64 role = 0;
    static CommentPage fromJson(const Json& j);
};

struct ChannelCard {
    QString id{}, name{}, faceURL{}, intro{}, username{};
    qint64 members = 0;
    bool subscribed = false;
    static ChannelCard fromJson(const Json& j);
    // The reply's "channels"; rows without a non-empty text id skipped.
    static QList<ChannelCard> listFrom(const Json& reply);
};

struct ScheduledPost {
    QString id{}, status{}, err{};
    std::optional<QDateTime> at{};
    qint64 contentType = 0;
    Json content = Json::object();
    // A file's name, else the text content; "" when not a text.
    QString text() const;
    static ScheduledPost fromJson(const Json& j);
    static QList<ScheduledPost> listFrom(const Json& reply);
};

struct ChannelInviteRequest {
    QString id{}, inviterName{}, inviteeName{}, invitee{};
    static ChannelInviteRequest fromJson(const Json& j);
    static QList<ChannelInviteRequest> listFrom(const Json& reply);
};

// The outcome of inviting users: each count a list's length or a number.
struct ChannelInviteResult {
    qint64 joined = 0, pending = 0, waiting = 0;
    static ChannelInviteResult fromJson(const Json& j);
};

// The reply's "members" as IM group members of the channel: groupID is the
// channel's, entries without a text userID are skipped.
std::vector<imsdk::ImGroupMember> channelMembersFrom(const Json& reply, const QString& channelID);

// ---- Reading rules shared by the channel records ----
qint64 intField(const Json& j, std::string_view key);
QString stringField(const Json& j, std::string_view key);
bool boolField(const Json& j, std::string_view key);
std::optional<QDateTime> timeField(const Json& j, std::string_view key);
// The object elements of a list member, in order.
QList<Json> rows(const Json& j, std::string_view key);

}  // namespace fenk::channels
