/*
 * Reads the JSON of stories, viewers, comments and square pages into plain records, and writes
 * media, overlays and visibility back. A bad member does not fail the reading but gets a default,
 * and lists skip entries they cannot use. The feed readers put stories oldest first, which
 * StoryGroup::newest() relies on, and sortStoryGroups() orders the groups. The rest serves the
 * showing of a story: its duration, age, frame and overlay places, and one shared set of the ids
 * of stories that are gone.
 */
#include "feed/story_records.h"
#include "util/json_string.h"

#include "api/records/square_profiles.h"
#include "services/i18n.h"
#include "util/json_safe.h"

#include <QColor>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace fenk::stories {
namespace {

QString textAt(const Json& j, std::string_view key) {
    const Json& v = jsafe::member(j, key);
    return QString::fromStdString(jsafe::stringOnly(v));
}

qint64 intAt(const Json& j, std::string_view key) {
    return jsafe::asInteger(jsafe::member(j, key)).value_or(0);
}

// The finite check matters to callers that clamp the result: std::clamp hands a NaN straight
// through.
double numAt(const Json& j, std::string_view key, double fallback) {
    const Json& v = jsafe::member(j, key);
    if (!v.is_number()) return fallback;
    const double d = v.get<double>();
    return std::isfinite(d) ? d : fallback;
}

// Elements that are not objects are skipped, so the result may be shorter than the JSON list and
// its indexes may differ.
template <typename T>
QList<T> objectsAt(const Json& j, std::string_view key) {
    QList<T> out;
    for (const Json& e : jsafe::list(j, key))
        if (e.is_object()) out << T::fromJson(e);
    return out;
}

void byTime(QList<Story>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Story& a, const Story& b) { return a.at < b.at; });
}

}  // namespace

StoryMedia StoryMedia::fromJson(const Json& j) {
    StoryMedia m;
    // Comparing whole JSON values needs no type check: a number or null is simply unequal to
    // "video" and reads as an image.
    m.type = jsafe::member(j, "type") == Json("video") ? QStringLiteral("video") : QStringLiteral("img");
    m.url = textAt(j, "url");
    m.thumb = textAt(j, "thumb");
    m.w = intAt(j, "w");
    m.h = intAt(j, "h");
    m.dur = intAt(j, "dur");
    return m;
}

Json StoryMedia::toJson() const {
    Json j = {{"type", type.toStdString()}, {"url", url.toStdString()}};
    if (!thumb.isEmpty()) j["thumb"] = thumb.toStdString();
    j["w"] = w;
    j["h"] = h;
    if (isVideo()) j["dur"] = dur;
    return j;
}

StoryOverlay StoryOverlay::fromJson(const Json& j) {
    StoryOverlay o;
    o.kind = jsafe::member(j, "kind") == Json("emoji") ? QStringLiteral("emoji") : QStringLiteral("text");
    o.text = textAt(j, "text");
    // Positions are fractions of the media box, so 0.5 is the middle and the clamp keeps the
    // centre inside the picture.
    o.x = std::clamp(numAt(j, "x", 0.5), 0.0, 1.0);
    o.y = std::clamp(numAt(j, "y", 0.5), 0.0, 1.0);
    o.scale = std::clamp(numAt(j, "scale", 1.0), 0.2, 5.0);
    // Not clamped like the others; only a value that is not a finite number falls back to 0.
    o.rot = numAt(j, "rot", 0);
    o.color = textAt(j, "color");
    return o;
}

Json StoryOverlay::toJson() const {
    Json j = {{"kind", kind.toStdString()}, {"text", text.toStdString()}, {"x", x}, {"y", y}, {"scale", scale}, {"rot", rot}};
    if (!isEmoji() && !color.isEmpty()) j["color"] = color.toStdString();
    return j;
}

StoryVisibility StoryVisibility::fromJson(const Json& j) {
    StoryVisibility v;
    const QString mode = textAt(j, "mode");
    v.mode = mode.isEmpty() ? QStringLiteral("public") : mode;
    for (const Json& u : jsafe::list(j, "users"))
        if (u.is_string()) v.users << QString::fromStdString(jsafe::stringOnly(u));
    return v;
}

Json StoryVisibility::toJson() const {
    Json j = {{"mode", mode.toStdString()}};
    // Users are written only for a restricted mode, so a list still held under another mode does
    // not go out with it.
    if (restricted() && !users.isEmpty()) {
        Json list = Json::array();
        for (const QString& u : users) list.push_back(u.toStdString());
        j["users"] = list;
    }
    return j;
}

Story Story::fromJson(const Json& j) {
    Story s;
    s.id = textAt(j, "id");
    s.owner = textAt(j, "owner");
    s.media = StoryMedia::fromJson(jsafe::object(j, "media"));
    s.filter = textAt(j, "filter");
    s.overlays = objectsAt<StoryOverlay>(j, "overlays");
    s.visibility = StoryVisibility::fromJson(jsafe::object(j, "visibility"));
    s.at = intAt(j, "at");
    s.expires = intAt(j, "expires");
    s.seen = jsafe::member(j, "seen") == Json(true);
    s.views = intAt(j, "views");
    s.likes = intAt(j, "likes");
    s.comments = intAt(j, "comments");
    if (const Json& m = jsafe::member(j, "music"); m.is_object()) s.music = feed::NoteMusic::fromJson(m);
    return s;
}

// How long the story stays on screen. Video length is in seconds and capped at a minute: 12 gives
// 12000, 90 gives 60000, and an unknown length (0 or less) also gives 60000. Images get 5 seconds,
// or 15 with music.
qint64 Story::showForMs() const {
    if (!media.isVideo()) return music ? 15000 : 5000;
    return media.dur <= 0 ? 60000 : std::min<qint64>(media.dur, 60) * 1000;
}

StoryGroup StoryGroup::fromJson(const Json& j) {
    StoryGroup g;
    g.userID = textAt(j, "user");
    g.stories = objectsAt<Story>(j, "stories");
    byTime(g.stories);
    g.unseen = jsafe::member(j, "unseen") == Json(true) ||
               std::any_of(g.stories.begin(), g.stories.end(), [](const Story& s) { return !s.seen; });
    g.latest = intAt(j, "latest");
    return g;
}

// Takes the last story as the newest, which holds only while the list is sorted by time. latest
// can be greater when the reply names a later time than the listed stories have.
qint64 StoryGroup::newest() const {
    return stories.isEmpty() ? latest : std::max(latest, stories.last().at);
}

int StoryGroup::startIndex() const {
    for (int i = 0; i < stories.size(); ++i)
        if (!stories[i].seen) return i;
    return 0;
}

// A copy with another story list, its flags worked out anew. unseen comes from the list alone, so
// a flag once set by the reply is not carried over. latest follows the list too: dropping the
// story at 200 from 100 and 200 gives 100. An empty list keeps the old latest and counts as seen.
StoryGroup StoryGroup::copyWith(QList<Story> list) const {
    StoryGroup g;
    g.userID = userID;
    g.unseen = std::any_of(list.begin(), list.end(), [](const Story& s) { return !s.seen; });
    g.latest = latest;
    g.latestOnly = latestOnly;
    if (!list.isEmpty()) {
        g.latest = 0;
        for (const Story& s : list) g.latest = std::max(g.latest, s.at);
    }
    // Moved last, because the lines above still read the list.
    g.stories = std::move(list);
    return g;
}

StoryFeed StoryFeed::fromJson(const Json& j) {
    StoryFeed f;
    f.mine = objectsAt<Story>(j, "mine");
    byTime(f.mine);
    QList<StoryGroup> groups;
    for (const StoryGroup& g : objectsAt<StoryGroup>(j, "friends"))
        if (!g.userID.isEmpty() && !g.stories.isEmpty()) groups << g;
    f.groups = sortStoryGroups(std::move(groups));
    return f;
}

QList<StoryViewer> StoryViewer::listFrom(const Json& reply) {
    QList<StoryViewer> out;
    for (const Json& e : jsafe::list(reply, "viewers")) {
        if (!e.is_object() || !jsafe::member(e, "user").is_string()) continue;
        out << StoryViewer{textAt(e, "user"), intAt(e, "at"), textAt(e, "reaction")};
    }
    return out;
}

QList<SquareItem> squarePageFrom(const Json& reply) {
    QList<SquareItem> out;
    for (const Json& e : jsafe::list(reply, "items")) {
        if (!e.is_object()) continue;
        // Comes before the test below, so it also gets items that the page then leaves out.
        square::learnSquareProfile(e);
        SquareItem item{textAt(e, "user"), Story::fromJson(jsafe::object(e, "latest")),
                        jsafe::member(e, "unseen") == Json(true)};
        if (!item.user.isEmpty() && !item.latest.id.isEmpty()) out << item;
    }
    return out;
}

SquareMe SquareMe::fromJson(const Json& j) {
    // The defaults lean towards access: with both members missing the square is enabled and the
    // user not banned. Only a JSON false disables and only a JSON true bans.
    return {jsafe::member(j, "enabled") != Json(false), jsafe::member(j, "banned") == Json(true)};
}

StoryComment StoryComment::fromJson(const Json& j) {
    square::learnSquareProfile(j);
    return {textAt(j, "id"), textAt(j, "user"), textAt(j, "text"), intAt(j, "at")};
}

QList<StoryGroup> sortStoryGroups(QList<StoryGroup> groups) {
    // Groups with something unseen come first, and within each half the newest leads: an unseen
    // group at 100 stands before a seen one at 200. Full ties keep their order.
    std::stable_sort(groups.begin(), groups.end(), [](const StoryGroup& a, const StoryGroup& b) {
        if (a.unseen != b.unseen) return a.unseen;
        return a.newest() > b.newest();
    });
    return groups;
}

// Adds followed users who are not yet among the feed's groups, each as a group of one story marked
// latestOnly. They are sorted among themselves and put behind the existing groups, so an unseen
// one still comes after a friend whose stories are all seen.
StoryFeed withFollowing(const StoryFeed& feed, const QList<SquareItem>& items) {
    QSet<QString> known;
    for (const StoryGroup& g : feed.groups) known.insert(g.userID);
    QList<StoryGroup> added;
    for (const SquareItem& item : items) {
        if (known.contains(item.user)) continue;
        added << StoryGroup{item.user, {item.latest}, item.unseen, item.latest.at, true};
    }
    if (added.isEmpty()) return feed;
    StoryFeed out{feed.mine, feed.groups};
    out.groups << sortStoryGroups(std::move(added));
    return out;
}

// Times are in milliseconds and the division drops the rest: 119000 gives 1 minute and 3599999
// gives 59. Hours are not turned into days, so 25 hours stay 25. A story dated ahead of nowMs has
// a negative age and counts as now.
QString storyAgo(qint64 at, qint64 nowMs) {
    const qint64 d = nowMs - at;
    if (d < 60000) return i18n::t(QStringLiteral("story.ago.now"));
    if (d < 3600000) return i18n::t(QStringLiteral("story.ago.minutes"), {{"n", d / 60000}});
    return i18n::t(QStringLiteral("story.ago.hours"), {{"n", d / 3600000}});
}

Observable<QSet<QString>>& goneStories() {
    static Observable<QSet<QString>> gone;
    return gone;
}

void markStoryGone(const QString& id) {
    // An id already in the set returns early, so set() is called only when the set really grows.
    if (goneStories().get().contains(id)) return;
    QSet<QString> next = goneStories().get();
    next.insert(id);
    goneStories().set(std::move(next));
}

// Fits the whole media into the area, centred and with its proportions kept. Media of 1000 x 500
// in an area of 400 x 800 is scaled by 0.4 to 400 x 200 and starts at (0, 300). Without a usable
// size the media gets the full area.
QRectF mediaBox(QSizeF media, QSizeF area) {
    if (media.width() <= 0 || media.height() <= 0) return QRectF(QPointF(0, 0), area);
    const double s = std::min(area.width() / media.width(), area.height() / media.height());
    const double w = media.width() * s, h = media.height() * s;
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

QPointF overlayCenter(const StoryOverlay& o, QSizeF box) {
    return {o.x * box.width(), o.y * box.height()};
}

// The reverse of overlayCenter(), except that points outside the box are pulled to its edge. A box
// side of 0 gives the middle, which avoids a division by zero.
QPointF overlayFraction(QPointF point, QSizeF box) {
    const double x = box.width() > 0 ? std::clamp(point.x() / box.width(), 0.0, 1.0) : 0.5;
    const double y = box.height() > 0 ? std::clamp(point.y() / box.height(), 0.0, 1.0) : 0.5;
    return {x, y};
}

// Grows with the box width, so an overlay covers the same share of the picture at every size: at
// width 360 and scale 1, text gets 28.8 and an emoji 43.2.
double overlayFontSize(const StoryOverlay& o, double boxWidth) {
    return boxWidth * (o.isEmoji() ? 0.12 : 0.08) * o.scale;
}

// Only the six-digit form is taken. Names such as "red", which QColor itself would accept, come
// out white.
QColor overlayColor(const QString& text) {
    static const QRegularExpression kHex(QStringLiteral("^#([0-9a-fA-F]{6})$"));
    return kHex.match(text).hasMatch() ? QColor(text) : QColor(Qt::white);
}

bool isVideoPath(const QString& path) {
    static const QStringList kinds = {"mp4", "mov", "3gp", "mkv", "webm", "avi", "m4v"};
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // Without a dot the whole path is compared, so a bare "mp4" counts as video, just as
    // "clip.MP4" does.
    return kinds.contains((dot < 0 ? path : path.mid(dot + 1)).toLower());
}

QList<SquareBlock> SquareBlock::listFrom(const Json& reply) {
    QList<SquareBlock> out;
    for (const Json& e : jsafe::list(reply, "blocks")) {
        const Json& user = jsafe::member(e, "user");
        if (!e.is_object() || !user.is_string()) continue;
        out << SquareBlock{QString::fromStdString(jsafe::stringOnly(user)), jsafe::integer(e, "at")};
    }
    return out;
}

}  // namespace fenk::stories
