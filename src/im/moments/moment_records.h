#pragma once
// The plain records of moments (friends' posts, feed notes and square posts),
// read from the back end's JSON and never failing: a missing or mistyped key
// reads as its default. Records are values; a change makes a new record, and
// lists inside are replaced whole, so one post can be swapped everywhere at once.
#include "util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fenk::moments {

struct MomentMedia {
    QString type = QStringLiteral("img");  // "img" or "video"
    QString url{}, thumb{};
    qint64 w = 0, h = 0, dur = 0;

    bool isVideo() const { return type == QLatin1String("video"); }
    // The poster of a video, the picture itself otherwise.
    const QString& cover() const { return isVideo() ? thumb : url; }
    static MomentMedia fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const MomentMedia&) const = default;
};

struct MomentVisibility {
    QString mode = QStringLiteral("public");  // square, public, private, include, exclude
    QStringList tags{}, users{};

    bool restricted() const;
    // A restricted visibility must name someone.
    bool complete() const;
    static MomentVisibility fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const MomentVisibility&) const = default;
};

struct MomentLike {
    QString user{};
    static MomentLike fromJson(const Json& j);
    bool operator==(const MomentLike&) const = default;
};

struct MomentComment {
    QString id{}, user{}, text{}, replyTo{};
    QDateTime at{};
    static MomentComment fromJson(const Json& j);
    bool operator==(const MomentComment&) const = default;
};

struct MomentPost {
    QString id{}, author{}, text{};
    QList<MomentMedia> media{};
    std::optional<MomentVisibility> visibility{};
    QStringList mentions{};
    QList<MomentLike> likes{};
    QList<MomentComment> comments{};
    QDateTime createdAt{};
    QString title{};
    QStringList topics{};
    std::optional<Json> music{};  // read by the feed's own record
    qint64 saves = 0;
    bool saved = false;
    QString authorName{}, authorFace{}, collection{};
    std::optional<Json> coll{};  // read by the feed's own record

    bool isPublic() const { return visibility && visibility->mode == QLatin1String("square"); }
    bool likedBy(const QString& userID) const;
    static MomentPost fromJson(const Json& j);

    struct Changes {
        std::optional<QList<MomentLike>> likes{};
        std::optional<QList<MomentComment>> comments{};
        std::optional<bool> saved{};
        std::optional<qint64> saves{};
    };
    MomentPost copyWith(Changes changes) const;
    bool operator==(const MomentPost&) const = default;
};

struct MomentNote {
    QString id{}, postID{}, actor{}, kind{}, text{};
    QDateTime at{};
    bool read = false;
    bool aboutStory() const { return kind == QLatin1String("story_comment"); }
    static MomentNote fromJson(const Json& j);
};

struct MomentPerson {
    QString name{}, face{};
};

struct MomentSettings {
    QStringList hideFrom{}, hideThem{};
    QString range{};  // "6m", "1m", "3d" or "" for no limit
    bool strangerTen = false;
    QString cover{};

    static const MomentSettings& defaults();
    static MomentSettings fromJson(const Json& j);
    Json toJson() const;
    struct Changes {
        std::optional<QStringList> hideFrom{}, hideThem{};
        std::optional<QString> range{};
        std::optional<bool> strangerTen{};
        std::optional<QString> cover{};
    };
    MomentSettings copyWith(Changes changes) const;
    bool operator==(const MomentSettings&) const = default;
};

struct MomentTag {
    QString id{}, name{};
    QStringList members{};
    static MomentTag fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const MomentTag&) const = default;
};

struct MomentBadge {
    qint64 unread = 0;
    std::optional<QString> author{};  // of the newest friend post
    std::optional<QDateTime> at{};
    static MomentBadge fromJson(const Json& j);
};

// ---- Reading helpers shared by the records ----
// The text form of a value: a string as is, a number or boolean printed, else "".
QString textField(const Json& record, std::string_view key);
// ISO-8601 with or without zone (none: local); the epoch when absent or unparsable.
QDateTime timeField(const Json& record, std::string_view key);
std::optional<QDateTime> parseIsoTime(const Json& value);
// The string elements of a list, in order.
QStringList idsField(const Json& record, std::string_view key);

// ---- Operations on records ----
MomentPost withLike(const MomentPost& post, const QString& userID, bool on);
MomentPost withComment(const MomentPost& post, const MomentComment& comment);
MomentPost withoutComment(const MomentPost& post, const QString& commentID);
bool canDeleteComment(const MomentPost& post, const MomentComment& comment,
                      const std::optional<QString>& me);
// Text length in UTF-16 units, as the server counts it.
inline constexpr int kMaxTextUnits = 2000;
bool canPublish(int mediaCount, const QString& text, bool busy);
QList<MomentTag> tagsOf(const QList<MomentTag>& tags, const QString& userID);
QList<MomentTag> withTagMember(const QList<MomentTag>& tags, const QString& tagID,
                               const QString& userID, bool add);
// "t" + the time in microseconds in base 36.
QString newTagID();
// The kind of a "tavro.moments" business notice (object or its text), or none.
std::optional<QString> parseMomentsNotice(const Json& notice);
std::optional<QString> parseMomentsNotice(const std::string& text);

}  // namespace fenk::moments
