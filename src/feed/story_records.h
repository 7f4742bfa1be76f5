#pragma once
// Stories as the back end sends them: one story (its medium, colour filter,
// overlays, music and audience), one user's group of stories, the feed of
// own stories and friends' groups, and the square's pages and comments.
// Readers never fail: wrong types read as the defaults, odd list members are
// skipped. Also the group order, the relative-time text, the overlay
// geometry every story view shares, and the process-wide set of stories the
// back end reported gone.
#include "feed/feed_records.h"
#include "util/json.h"
#include "util/observable.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace fenk::stories {

struct StoryMedia {
    QString type = QStringLiteral("img");  // "video" or "img"
    QString url{};
    QString thumb{};
    qint64 w = 0, h = 0, dur = 0;

    static StoryMedia fromJson(const Json& j);
    Json toJson() const;
    bool isVideo() const { return type == QLatin1String("video"); }
    // The picture that stands for the medium: a video's still, else the picture.
    QString preview() const { return isVideo() ? thumb : url; }
    bool operator==(const StoryMedia&) const = default;
};

struct StoryOverlay {
    QString kind = QStringLiteral("text");  // "text" or "emoji"
    QString text{};
    double x = 0.5, y = 0.5;  // centre, fractions of the media box (0..1)
    double scale = 1.0;       // 0.2..6
    double rot = 0;           // radians
    QString color{};          // "#RRGGBB" for text; never for emoji

    static StoryOverlay fromJson(const Json& j);
    Json toJson() const;
    bool isEmoji() const { return kind == QLatin1String("emoji"); }
    bool operator==(const StoryOverlay&) const = default;
};

struct StoryVisibility {
    QString mode = QStringLiteral("public");  // public, square, include, exclude
    QStringList users{};

    static StoryVisibility fromJson(const Json& j);
    Json toJson() const;
    bool restricted() const { return mode == QLatin1String("include") || mode == QLatin1String("exclude"); }
    bool complete() const { return !(mode == QLatin1String("include") && users.isEmpty()); }
    bool operator==(const StoryVisibility&) const = default;
};

struct Story {
    QString id{}, owner{};
    StoryMedia media{};
    QString filter{};
    QList<StoryOverlay> overlays{};
    StoryVisibility visibility{};
    qint64 at = 0, expires = 0;
    bool seen = false;
    qint64 views = 0, likes = 0, comments = 0;
    std::optional<feed::NoteMusic> music{};

    static Story fromJson(const Json& j);
    // How long the viewer shows it, in ms: a picture 5 s (15 s with music), a
    // video its length up to 60 s (60 s when unknown).
    qint64 showForMs() const;
    bool operator==(const Story&) const = default;
};

struct StoryGroup {
    QString userID{};
    QList<Story> stories{};  // oldest first
    bool unseen = false;
    qint64 latest = 0;
    // A followed square user's group: it holds their newest story only, so an
    // older one missing from it is not gone.
    bool latestOnly = false;

    static StoryGroup fromJson(const Json& j);
    // The later of latest and the last story's time.
    qint64 newest() const;
    // The first story not seen; 0 when all are.
    int startIndex() const;
    StoryGroup copyWith(QList<Story> list) const;
    bool operator==(const StoryGroup&) const = default;
};

struct StoryFeed {
    QList<Story> mine{};
    QList<StoryGroup> groups{};

    static StoryFeed fromJson(const Json& j);
    bool operator==(const StoryFeed&) const = default;
};

// What the viewer asks when the stories it shows come from the square: a
// user's whole list of square stories (groups may start with one story),
// further users once the last one ends, and whose avatar opens no profile.
struct SquareSource {
    std::function<QCoro::Task<QList<Story>>(QString user)> person{};
    std::function<QCoro::Task<QList<StoryGroup>>()> morePeople{};
    std::function<bool(const QString& user)> noProfile{};
};

// One viewer of an own story.
struct StoryViewer {
    QString user{};
    qint64 at = 0;
    QString reaction{};
    // Entries whose "user" is not a text are skipped.
    static QList<StoryViewer> listFrom(const Json& reply);
};

// Square records.
struct SquareItem {
    QString user{};
    Story latest{};
    bool unseen = false;
};
// Items of a square page (learns each item's name and face); items without a
// user or whose latest story has no id are dropped.
QList<SquareItem> squarePageFrom(const Json& reply);

struct SquareMe {
    bool enabled = true;  // false only for JSON false
    bool banned = false;  // true only for JSON true
    static SquareMe fromJson(const Json& j);
    bool mayPost() const { return enabled && !banned; }
    bool operator==(const SquareMe&) const = default;
};

// One user hidden on the square: elements that are not objects or have no
// text "user" are skipped; "at" a number truncated, else 0.
struct SquareBlock {
    QString user{};
    qint64 at = 0;
    static QList<SquareBlock> listFrom(const Json& reply);
};

struct StoryComment {
    QString id{}, user{}, text{};
    qint64 at = 0;
    static StoryComment fromJson(const Json& j);
};

// Unseen groups first, then the newest first.
QList<StoryGroup> sortStoryGroups(QList<StoryGroup> groups);
// The friends' feed with followed square users who have no group appended
// (one story each, in group order); the same feed when none is added.
StoryFeed withFollowing(const StoryFeed& feed, const QList<SquareItem>& items);

// "story.ago.now" / "story.ago.minutes" {n} / "story.ago.hours" {n}.
QString storyAgo(qint64 at, qint64 nowMs);

// The stories the back end answered as gone; never cleared in a process.
Observable<QSet<QString>>& goneStories();
void markStoryGone(const QString& id);

// Overlay geometry: the medium fitted and centred in the area (the whole
// area when the medium's size is unknown), an overlay's centre in the box,
// a point as box fractions (0.5 for an empty box), the font size, the colour.
QRectF mediaBox(QSizeF media, QSizeF area);
QPointF overlayCenter(const StoryOverlay& o, QSizeF box);
QPointF overlayFraction(QPointF point, QSizeF box);
double overlayFontSize(const StoryOverlay& o, double boxWidth);
QColor overlayColor(const QString& text);

bool isVideoPath(const QString& path);

}  // namespace fenk::stories
