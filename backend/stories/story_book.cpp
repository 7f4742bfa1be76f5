/*
 * Answers the requests about stories that expire: publishing, reading, viewing, commenting,
 * reporting, and the square feed open to strangers. Stories come from a StoryTable reached through
 * table(), while views, comments, square settings and blocks are JSON members of data_. A request
 * on one story looks it up and puts it to admits(), the rule for who may see it; shown() then
 * builds the copy that this viewer gets. A refusal is an Outcome with an error text and a status.
 * The feeds, story() and publish() call seedOnce() first, so the seed stories are in the table
 * before they read it.
 */
#include "backend/stories/story_book.h"

#include "backend/media/media_origin.h"
#include "util/json_string.h"

#include "util/json_safe.h"

#include <QSet>

#include <unordered_map>
#include <unordered_set>

#include <algorithm>

namespace fenk::backend {
namespace {

// Views and comments are keyed by story id, square settings and blocks by user id. The meta kind
// holds two members, "seq" for nextID() and "seeded" for seedOnce().
constexpr const char* kStories = "stories";
constexpr const char* kViews = "storyViews";
constexpr const char* kComments = "storyComments";
constexpr const char* kBlocks = "squareBlocks";
constexpr const char* kSquare = "squareState";
constexpr const char* kMeta = "storiesMeta";
// Matched exactly when likes are counted, so any other reaction, a heart without the U+FE0F
// selector included, is kept but is not a like.
const std::string kHeart = "\u2764\uFE0F";

// A member only when it is a string.
std::string stText(const Json& j, std::string_view key) {
    const Json& v = jsafe::member(j, key);
    return jsafe::stringOnly(v);
}

QString stQText(const Json& j, std::string_view key) {
    return QString::fromStdString(stText(j, key));
}

const Json& stKind(const Json& data, const char* kind) {
    return jsafe::object(data, kind);
}

StoryBook::Outcome stRefused(int status, const char* why) {
    return {Json{{"error", why}}, status};
}

// Given both for an id that does not exist and for a story the caller may not see, so the answer
// does not tell the two apart.
StoryBook::Outcome stMissing() {
    return stRefused(404, "no such story");
}

bool stHolds(const Json& list, const std::string& id) {
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(), [&](const Json& v) { return v.is_string() && v == id; });
}

// An absent filter reads as empty text and passes as "no filter"; with the six names that makes
// seven.
bool stKnownFilter(const QString& name) {
    if (name.isEmpty()) return true;
    // The seven filters the clients draw.
    static const QSet<QString> names = {"mono", "warm", "cool", "vintage", "vivid", "fade"};
    return names.contains(name);
}

// A story's picture, video or thumbnail is always a file of this server (a
// demo picture, or an upload checked at publish).
std::string stOnOrigin(const std::string& stored, const QString& origin) {
    return mediaOnOrigin(stored, origin, {"/media/story/", "/im-api/third/files/"});
}

}  // namespace

// With no table in env, own_ gives table() one to return, so the other methods need not ask which
// it is.
StoryBook::StoryBook(Json& data, Env env) : data_(data), env_(std::move(env)) {
    if (!env_.table) own_ = std::make_shared<StoryTable>(nullptr, nullptr);
}

// Go through here for every access, not to env_.table: the call also moves in stories found in
// data_. It is const but does change data_, which is a reference. The kind is left as an empty
// object, so later calls skip the move until someone puts stories there again.
StoryTable& StoryBook::table() const {
    StoryTable& t = env_.table ? *env_.table : *own_;
    const auto it = data_.find(kStories);
    if (it != data_.end() && it->is_object() && !it->empty()) {
        // Stories put in the data (a state file, an earlier store): moved
        // in, and their document rows dropped.
        Json kept = std::move(*it);
        *it = Json::object();
        for (auto m = kept.begin(); m != kept.end(); ++m)
            if (env_.erase) env_.erase(kStories, m.key());
        t.adopt(kept);
    }
    return t;
}

std::optional<Json> StoryBook::storyOf(const QString& id) const {
    return table().find(id.toStdString());
}

// Takes the list by value so that admitted stories can be moved out instead of copied; their order
// is kept. squareOnly drops friends-only stories even when the viewer is a friend who may see
// them.
std::vector<Json> StoryBook::admittedAmong(std::vector<Json> stories, const QString& viewer, bool squareOnly) const {
    std::vector<Json> out;
    for (Json& s : stories) {
        if (squareOnly && stText(jsafe::object(s, "visibility"), "mode") != "square") continue;
        if (admits(s, viewer)) out.push_back(std::move(s));
    }
    return out;
}

std::vector<Json> StoryBook::admittedOf(const QString& owner, const QString& viewer, bool squareOnly) const {
    return admittedAmong(table().ofOwners({owner.toStdString()}, env_.now()), viewer, squareOnly);
}

// The ids are read before anything is removed, because the views and comments of a story can be
// found only by its id. Returns how many stories went, 0 when none were due.
int StoryBook::expire(qint64 now) {
    StoryTable& t = table();
    const std::vector<std::string> gone = t.expiredBy(now);
    if (gone.empty()) return 0;
    if (gone.size() <= size_t(kEraseOneByOne)) {
        for (const std::string& id : gone) {
            t.remove(id);
            for (const char* kind : {kViews, kComments}) env_.erase(kind, id);
        }
    } else {
        // Uses the same now as expiredBy() above, so the rows removed match the ids in gone, whose
        // views and comments are dropped below.
        t.removeExpired(now);
        // Erasing one member moves every member after it: many at once go in
        // one pass over each kind.
        const std::unordered_set<std::string> drop(gone.begin(), gone.end());
        for (const char* kind : {kViews, kComments}) {
            const auto it = data_.find(kind);
            if (it == data_.end() || !it->is_object()) continue;
            Json kept = Json::object();
            auto& members = kept.get_ref<Json::object_t&>();
            // The keys are unique already: appended, not looked up.
            for (auto m = it->begin(); m != it->end(); ++m)
                if (!drop.count(m.key())) members.emplace_back(m.key(), std::move(m.value()));
            *it = std::move(kept);
        }
        // The store is told of each.
        for (const std::string& id : gone)
            for (const char* kind : {kViews, kComments}) env_.erase(kind, id);
    }
    return int(gone.size());
}

// A user with no stored setting has the square on; only a stored "enabled" of false turns it off.
bool StoryBook::squareOn(const QString& user) const {
    const Json& s = jsafe::object(stKind(data_, kSquare), user.toStdString());
    return jsafe::flag(s, "enabled", true);
}

// A block works both ways: if a blocked b, neither sees the other's square stories, though only
// a's list holds the entry.
bool StoryBook::squareBlocked(const QString& a, const QString& b) const {
    const auto hides = [&](const QString& owner, const QString& other) {
        for (const Json& e : jsafe::list(stKind(data_, kBlocks), owner.toStdString()))
            if (stText(e, "user") == other.toStdString()) return true;
        return false;
    };
    return hides(a, b) || hides(b, a);
}

// The order of the checks is the rule: expiry comes before ownership, and the blacklist before any
// audience. Callers pass each story through here before showing it or acting on it, so a new
// audience mode needs its case here and in refusalOf().
bool StoryBook::admits(const Json& story, const QString& viewer) const {
    const QString owner = stQText(story, "owner");
    if (owner.isEmpty() || viewer.isEmpty()) return false;
    // Holds for the owner too: a story that is past its time but not yet removed by expire() is
    // already gone for everyone. At exactly "expires" it is over.
    if (jsafe::integer(story, "expires") <= env_.now()) return false;
    if (owner == viewer) return true;
    if (env_.blacklisted(owner, viewer)) return false;
    const Json& vis = jsafe::object(story, "visibility");
    const std::string mode = stText(vis, "mode");
    // The one mode that does not need friendship. The owner's switch is read at each look, so
    // turning the square off hides stories already posted there.
    if (mode == "square") return squareOn(owner) && !squareBlocked(owner, viewer);
    // From here on only friends pass. With friends B and C and users [B], "include" admits B alone
    // and "exclude" admits C alone.
    if (!env_.friends(owner, viewer)) return false;
    const bool listed = stHolds(jsafe::list(vis, "users"), viewer.toStdString());
    if (mode == "include") return listed;
    if (mode == "exclude") return !listed;
    // What remains is "public", which therefore means all friends of the owner, not strangers.
    return true;
}

// Works on a copy, so the counts and the full media addresses never reach the stored story. Views
// and likes are counted from the view records at each call: three viewers of whom one left a heart
// give views 3 and likes 1.
Json StoryBook::shown(const Json& story, const QString& viewer) const {
    Json out = story;
    const QString owner = stQText(story, "owner");
    const Json& views = jsafe::object(stKind(data_, kViews), stText(story, "id"));
    int likes = 0;
    for (auto it = views.begin(); it != views.end(); ++it)
        if (stText(*it, "reaction") == kHeart) ++likes;
    out["views"] = views.size();
    out["likes"] = likes;
    out["comments"] = jsafe::list(stKind(data_, kComments), stText(story, "id")).size();
    // Owners count as having seen their own stories, since view() keeps no record for them.
    out["seen"] = owner == viewer || views.contains(viewer.toStdString());
    // Who else may see it is the owner's business.
    if (owner != viewer) out["visibility"] = Json{{"mode", stText(jsafe::object(story, "visibility"), "mode")}};
    // The stored address is only rewritten in the copy, so a change of origin needs no change to
    // stored stories. Without env_.origin the stored text goes out as it is.
    if (const auto media = out.find("media"); media != out.end() && media->is_object() && env_.origin)
        for (const char* key : {"url", "thumb"})
            if (const std::string stored = stText(*media, key); !stored.empty())
                (*media)[key] = stOnOrigin(stored, env_.origin());
    return out;
}

// One rising counter serves stories and comments, so a number is not used twice even after
// deletions. A missing or non-integer "seq" counts as 0, which makes the first id "st1".
QString StoryBook::nextID() {
    Json& seq = env_.edit(kMeta, "seq");
    const qint64 n = jsafe::asInteger(seq).value_or(0) + 1;
    seq = n;
    return QStringLiteral("st%1").arg(n);
}

// Adds the stories listed under "storiesSeed" a single time; the flag is kept in the data, so
// deleted or expired seeds do not come back on a later call.
void StoryBook::seedOnce() {
    Json& seeded = env_.edit(kMeta, "seeded");
    if (seeded.is_boolean() && seeded.get<bool>()) return;
    // Set before the loop, because nextID() edits the same meta object and may move its members;
    // the reference is not used after this.
    seeded = true;
    const qint64 now = env_.now();
    for (const Json& s : jsafe::list(data_, "storiesSeed")) {
        if (!s.is_object() || stText(s, "owner").empty()) continue;
        const QString id = nextID();
        // A seed with minutesAgo 90 is dated 5,400,000 ms before now, and its expiry counts from
        // that date, so one older than kLifeMs is expired from the start.
        const qint64 at = now - jsafe::integer(s, "minutesAgo") * 60000;
        Json media = jsafe::object(s, "media");
        const std::string file = stText(media, "file");
        // The path only: answers put today's origin in front of it.
        if (!file.empty()) media["url"] = "/media/story/" + file;
        media.erase("file");
        Json story = {{"id", id.toStdString()},   {"owner", stText(s, "owner")},
                      {"media", media},           {"filter", stText(s, "filter")},
                      {"overlays", jsafe::list(s, "overlays")},
                      {"visibility", jsafe::object(s, "visibility")},
                      {"at", at},                 {"expires", at + kLifeMs}};
        if (jsafe::member(s, "music").is_object()) story["music"] = jsafe::member(s, "music");
        table().add(id.toStdString(), story);
    }
}

// Builds the caller's own stories and one entry per friend with a visible story. The table is
// asked once for all friends together, then the result is split by owner and filtered through
// admits().
StoryBook::Outcome StoryBook::feed(const QString& me) {
    seedOnce();
    Json mine = Json::array();
    for (const Json& s : admittedOf(me, me, false)) mine.push_back(shown(s, me));
    // Friends' stories only; square stories of strangers come by the square feed.
    // Every friend's stories are read in one pass over the owner index,
    // friends in the order of their first story.
    std::vector<std::string> friendOwners;
    // A friend listed twice by friendIDs() would otherwise get two entries; the second would find
    // its stories already moved out.
    QSet<QString> asked;
    for (const QString& owner : env_.friendIDs(me))
        if (owner != me && !asked.contains(owner) && env_.friends(owner, me)) {
            asked.insert(owner);
            friendOwners.push_back(owner.toStdString());
        }
    std::unordered_map<std::string, std::vector<Json>> storiesOf;
    for (Json& s : table().ofOwners(friendOwners, env_.now())) storiesOf[stText(s, "owner")].push_back(std::move(s));
    QHash<QString, Json> byOwner;
    QStringList order;
    std::vector<std::pair<StoryTable::Key, QString>> firsts;
    for (const std::string& ownerText : friendOwners) {
        const QString owner = QString::fromStdString(ownerText);
        Json list = Json::array();
        for (const Json& s : admittedAmong(std::move(storiesOf[ownerText]), me, false)) list.push_back(shown(s, me));
        // A friend whose stories are all expired or hidden gets no entry, and so front() below has
        // something to read.
        if (list.empty()) continue;
        // Sorting by time and then id keeps the order fixed when two friends' first stories share
        // the same millisecond.
        firsts.push_back({{jsafe::integer(list.front(), "at"), stText(list.front(), "id")}, owner});
        byOwner.insert(owner, std::move(list));
    }
    std::sort(firsts.begin(), firsts.end());
    for (const auto& f : firsts) order << f.second;
    // Moved, not copied, into the answer: the lists are most of its size.
    Json friends = Json::array();
    for (const QString& owner : order) {
        Json entry = {{"user", owner.toStdString()}};
        Json& list = entry["stories"] = std::move(byOwner[owner]);
        bool unseen = false;
        qint64 latest = 0;
        for (const Json& s : list) {
            // One unseen story marks the whole entry, while "latest" takes the newest time:
            // stories at 100 and 200 with only the first seen give unseen true and latest 200.
            unseen = unseen || !jsafe::flag(s, "seen");
            latest = std::max<qint64>(latest, jsafe::integer(s, "at"));
        }
        entry["unseen"] = unseen;
        entry["latest"] = latest;
        friends.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["mine"] = std::move(mine);
    out["friends"] = std::move(friends);
    return {std::move(out)};
}

StoryBook::Outcome StoryBook::story(const QString& me, const QString& id) {
    seedOnce();
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    return {shown(*s, me)};
}

// Returns the first reason to refuse the body, or an empty string when it can be published.
// publish() relies on the types checked here when it copies the fields.
QString StoryBook::refusalOf(const QString& me, const Json& body) const {
    if (!body.is_object()) return QStringLiteral("the body is not an object");
    const Json& media = jsafe::member(body, "media");
    if (!media.is_object()) return QStringLiteral("media is missing");
    const std::string type = stText(media, "type");
    if (type != "img" && type != "video") return QStringLiteral("unknown media type");
    const QString url = stQText(media, "url");
    if (url.isEmpty() || !env_.ownUpload(url, me)) return QStringLiteral("media must be your own upload here");
    const QString thumb = stQText(media, "thumb");
    if (!thumb.isEmpty() && !env_.ownUpload(thumb, me)) return QStringLiteral("media must be your own upload here");
    // The size is asked of the server's own upload record through env_, not read from the body;
    // without uploadBytes there is no size check.
    if (type == "video" && env_.uploadBytes && env_.uploadBytes(url) > kMaxVideoBytes)
        return QStringLiteral("a story video is at most 100 MiB");
    if (!stKnownFilter(stQText(body, "filter"))) return QStringLiteral("unknown filter");
    const Json& overlays = jsafe::member(body, "overlays");
    if (!overlays.is_null() && !overlays.is_array()) return QStringLiteral("overlays must be a list");
    if (overlays.is_array()) {
        if (overlays.size() > size_t(kMaxOverlays)) return QStringLiteral("too many overlays");
        // The limit on overlay text counts UTF-8 bytes, so text outside ASCII reaches it with
        // fewer characters.
        for (const Json& o : overlays)
            if (!o.is_object() || stText(o, "text").size() > size_t(kMaxText))
                return QStringLiteral("a bad overlay");
    }
    const Json& vis = jsafe::member(body, "visibility");
    // No visibility at all means "public", but an object without a mode gives an empty text and is
    // refused as an unknown audience.
    const std::string mode = vis.is_object() ? stText(vis, "mode") : std::string("public");
    if (mode != "public" && mode != "square" && mode != "include" && mode != "exclude")
        return QStringLiteral("unknown audience");
    if (mode == "square" && !squareOn(me)) return QStringLiteral("your square is off");
    // An empty "include" would be a story nobody else could see, so it is refused; an empty
    // "exclude" is allowed and reaches all friends, like "public".
    if (mode == "include" || mode == "exclude") {
        const Json& users = jsafe::list(vis, "users");
        if (users.size() > size_t(kMaxAudience)) return QStringLiteral("the audience is too long");
        if (mode == "include" && users.empty()) return QStringLiteral("name who may see it");
        for (const Json& u : users)
            if (!u.is_string() || !env_.friends(me, QString::fromStdString(jsafe::stringOnly(u))))
                return QStringLiteral("an audience lists friends only");
    }
    const Json& music = jsafe::member(body, "music");
    if (!music.is_null() && !music.is_object()) return QStringLiteral("music must be an object");
    return {};
}

// Checks the body, then that the upload is unused, then the daily count, and takes an id only
// after all three, so a refused request uses up no number.
StoryBook::Outcome StoryBook::publish(const QString& me, const Json& body) {
    seedOnce();
    if (const QString why = refusalOf(me, body); !why.isEmpty()) return {Json{{"error", why.toStdString()}}, 400};
    StoryTable& t = table();
    // A story with nothing but its media is enough for filesOf() to name the files; a match on
    // either the main file or the thumbnail gives 409.
    const Json story0 = {{"media", jsafe::member(body, "media")}};
    for (const QString& file : StoryTable::filesOf(story0))
        if (!t.storyOfFile(file).empty()) return stRefused(409, "this upload is already a story");
    // The window slides and is as long as a story's life, so room for a new story returns as the
    // older ones leave it.
    const qint64 dayAgo = env_.now() - kLifeMs;
    if (t.postedSince(me.toStdString(), dayAgo) >= kMaxPerDay) return stRefused(429, "at most 50 stories a day");
    const Json& media = jsafe::member(body, "media");
    // Media is rebuilt field by field, so unknown members of the body are not stored. Sizes are
    // clamped rather than refused: a width of -5 becomes 0 and 30000 becomes 20000. Overlays and
    // music are kept as they were sent.
    Json m = {{"type", stText(media, "type")}, {"url", stText(media, "url")}};
    if (!stText(media, "thumb").empty()) m["thumb"] = stText(media, "thumb");
    m["w"] = std::clamp<qint64>(jsafe::integer(media, "w"), 0, 20000);
    m["h"] = std::clamp<qint64>(jsafe::integer(media, "h"), 0, 20000);
    if (stText(media, "type") == "video") m["dur"] = std::clamp<qint64>(jsafe::integer(media, "dur"), 0, 600);
    const Json& vis = jsafe::member(body, "visibility");
    Json v = {{"mode", vis.is_object() ? stText(vis, "mode") : std::string("public")}};
    // A user list sent with another mode is dropped, since admits() would not read it.
    if (v["mode"] == "include" || v["mode"] == "exclude") v["users"] = jsafe::list(vis, "users");
    const QString id = nextID();
    const qint64 at = env_.now();
    Json story = {{"id", id.toStdString()},  {"owner", me.toStdString()},
                  {"media", m},              {"filter", stText(body, "filter")},
                  {"overlays", jsafe::list(body, "overlays")},
                  {"visibility", v},         {"at", at},
                  {"expires", at + kLifeMs}};
    if (jsafe::member(body, "music").is_object()) story["music"] = jsafe::member(body, "music");
    t.add(id.toStdString(), story);
    return {shown(story, me)};
}

// A viewer who may see the story but does not own it gets 403, anyone else 404. The views and
// comments are erased with it, as nothing else would lead to them once the story is gone.
StoryBook::Outcome StoryBook::remove(const QString& me, const QString& id) {
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    if (stQText(*s, "owner") != me) return stRefused(403, "only the owner deletes a story");
    const std::string key = id.toStdString();
    table().remove(key);
    env_.erase(kViews, key);
    env_.erase(kComments, key);
    return {Json{{"ok", true}}};
}

// Serves both the plain view mark and a reaction. The reaction is checked before the owner's early
// return, so a malformed one is refused for the owner as well.
StoryBook::Outcome StoryBook::view(const QString& me, const QString& id, const Json& body) {
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    const Json& r = jsafe::member(body, "reaction");
    if (!r.is_null() && !r.is_string()) return stRefused(400, "a reaction is a text");
    const std::string reaction = jsafe::stringOnly(r);
    // Counted in UTF-8 bytes, not characters, which leaves room for an emoji made of several code
    // points.
    if (reaction.size() > 32) return stRefused(400, "a reaction is one emoji");
    if (stQText(*s, "owner") == me) return {Json{{"ok", true}}};
    Json& views = env_.edit(kViews, id.toStdString());
    if (!views.is_object()) views = Json::object();
    Json& mine = views[me.toStdString()];
    // One record per viewer: the first view's time stays, a reaction replaces the last.
    if (!mine.is_object()) mine = {{"at", env_.now()}, {"reaction", ""}};
    // A later view without a reaction leaves the earlier one in place, so there is no way here to
    // take a reaction back, only to replace it.
    if (!reaction.empty()) mine["reaction"] = reaction;
    return {Json{{"ok", true}}};
}

StoryBook::Outcome StoryBook::viewers(const QString& me, const QString& id) {
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    if (stQText(*s, "owner") != me) return stRefused(403, "only the owner sees who viewed");
    Json list = Json::array();
    const Json& views = jsafe::object(stKind(data_, kViews), id.toStdString());
    for (auto it = views.begin(); it != views.end(); ++it)
        list.push_back({{"user", it.key()}, {"at", jsafe::integer(*it, "at")}, {"reaction", stText(*it, "reaction")}});
    // The views object is not ordered by time, so the newest viewers are brought to the front
    // here; equal times keep their stored order.
    std::stable_sort(list.begin(), list.end(),
                     [](const Json& a, const Json& b) { return jsafe::integer(a, "at") > jsafe::integer(b, "at"); });
    return {Json{{"viewers", list}}};
}

StoryBook::Outcome StoryBook::comments(const QString& me, const QString& id) {
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    Json list = Json::array();
    for (const Json& c : jsafe::list(stKind(data_, kComments), id.toStdString())) {
        const QString user = stQText(c, "user");
        // Hidden comments are left out of this answer only and stay stored, so they reappear when
        // the block ends. The caller's own comments skip the test.
        if (user != me && (env_.blacklisted(user, me) || squareBlocked(user, me))) continue;
        Json shownC = c;
        shownC["name"] = env_.nameOf(user).toStdString();
        shownC["face"] = "";
        list.push_back(std::move(shownC));
    }
    return {Json{{"comments", list}}};
}

// The stored comment has only the user id; name and face are added to the reply's copy after the
// push, so a changed name shows on old comments too.
StoryBook::Outcome StoryBook::addComment(const QString& me, const QString& id, const Json& body) {
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    const QString text = stQText(body, "text").trimmed();
    // Measured after trimming, so a comment of spaces is empty and refused. The length is in
    // UTF-16 units: most emoji count as two.
    if (text.isEmpty() || text.size() > kMaxCommentChars) return stRefused(400, "a comment has 1 to 200 characters");
    Json& list = env_.edit(kComments, id.toStdString());
    if (!list.is_array()) list = Json::array();
    if (list.size() >= size_t(kMaxComments)) return stRefused(429, "too many comments");
    // Comments draw from the story counter with another prefix: after story "st7" the next comment
    // is "sc8".
    const QString cid = nextID().replace(QLatin1String("st"), QLatin1String("sc"));
    Json c = {{"id", cid.toStdString()}, {"user", me.toStdString()}, {"text", text.toStdString()}, {"at", env_.now()}};
    list.push_back(c);
    c["name"] = env_.nameOf(me).toStdString();
    c["face"] = "";
    return {c};
}

// The story's owner may delete any comment on it, others only their own. The caller must still be
// admitted, so authors who can no longer see the story get 404 even for their own comment.
StoryBook::Outcome StoryBook::removeComment(const QString& me, const QString& id, const QString& commentID) {
    const auto s = storyOf(id);
    if (!s || !admits(*s, me)) return stMissing();
    const bool owner = stQText(*s, "owner") == me;
    Json& list = env_.edit(kComments, id.toStdString());
    if (!list.is_array()) list = Json::array();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (stText(*it, "id") != commentID.toStdString()) continue;
        if (!owner && stText(*it, "user") != me.toStdString())
            return stRefused(403, "only its author or the story's owner deletes a comment");
        // Erasing makes the iterator invalid, so the loop has to end here.
        list.erase(it);
        return {Json{{"ok", true}}};
    }
    return stRefused(404, "no such comment");
}

// An empty Outcome means there is nothing against the report. For a comment, kept also receives
// its author and text, read from the stored comment instead of taken from the reporter.
StoryBook::Outcome StoryBook::checkReport(const QString& me, const std::string& type, const std::string& target,
                                          Json& kept) const {
    const QString whole = QString::fromStdString(target);
    // A comment's target names both parts: "st7/sc8" gives story "st7" here and comment "sc8"
    // below. For a plain story the whole text is the id.
    const QString storyID = type == "story_comment" ? whole.section(QLatin1Char('/'), 0, 0) : whole;
    const auto s = storyOf(storyID);
    if (!s || !admits(*s, me)) return stMissing();
    if (type == "story") {
        if (stQText(*s, "owner") == me) return stRefused(400, "you cannot report your own story");
        return {};
    }
    const std::string commentID = whole.section(QLatin1Char('/'), 1).toStdString();
    for (const Json& c : jsafe::list(stKind(data_, kComments), storyID.toStdString())) {
        if (stText(c, "id") != commentID) continue;
        if (stQText(c, "user") == me) return stRefused(400, "you cannot report your own comment");
        kept["senderID"] = stText(c, "user");
        kept["summary"] = stText(c, "text");
        return {};
    }
    return stRefused(404, "no such comment");
}

// Walks square stories from the newest down; returning true from the callback goes on to the next
// story and false ends the walk. The first admitted story of an owner is therefore that owner's
// newest.
StoryBook::Outcome StoryBook::squareFeed(const QString& me, int limit, bool following) {
    seedOnce();
    limit = std::clamp(limit, 1, 100);
    // The newest admitted square story per owner; following lists those of
    // friends and followed users (the stories row merges them), the plain
    // feed everyone's.
    // Newest first through the square index, one item per owner, until the
    // page is full: only the square stories up to the page's end are read.
    QHash<QString, Json> latest;
    QHash<QString, bool> unseen;
    QList<QString> owners;
    QSet<QString> passed;
    table().squareNewestFirst([&](const Json& story) {
        if (int(owners.size()) >= limit) return false;
        const QString owner = stQText(story, "owner");
        // Owners already listed or already passed over are skipped before the costlier checks, so
        // an owner with ten stories is put to friends() and follows() once.
        if (owner == me || latest.contains(owner) || passed.contains(owner)) return true;
        if (!admits(story, me)) return true;
        if (following && !env_.friends(owner, me) && !(env_.follows && env_.follows(me, owner))) {
            passed.insert(owner);
            return true;
        }
        latest.insert(owner, shown(story, me));
        owners << owner;
        // Looks at all of the owner's live square stories, not just the one listed: a seen newest
        // story with an unseen older one still gives unseen true.
        bool anyUnseen = false;
        for (const Json& s : admittedOf(owner, me, true)) {
            const Json& views = jsafe::object(stKind(data_, kViews), stText(s, "id"));
            anyUnseen = anyUnseen || !views.contains(me.toStdString());
        }
        unseen.insert(owner, anyUnseen);
        return int(owners.size()) < limit;
    });
    Json items = Json::array();
    for (const QString& owner : owners) {
        if (int(items.size()) >= limit) break;
        items.push_back({{"user", owner.toStdString()},
                         {"name", env_.nameOf(owner).toStdString()},
                         {"face", ""},
                         {"latest", latest[owner]},
                         {"unseen", unseen.value(owner)}});
    }
    return {Json{{"items", items}, {"next", nullptr}}};
}

// Oldest first, the reverse of the square feed. Stories for friends only are left out even when
// the caller is a friend, and a user with nothing to show gives an empty list, not a 404.
StoryBook::Outcome StoryBook::squareUser(const QString& me, const QString& user) {
    seedOnce();
    Json list = Json::array();
    for (const Json& s : admittedOf(user, me, true)) list.push_back(shown(s, me));
    std::stable_sort(list.begin(), list.end(),
                     [](const Json& a, const Json& b) { return jsafe::integer(a, "at") < jsafe::integer(b, "at"); });
    return {Json{{"user", user.toStdString()}, {"name", env_.nameOf(user).toStdString()}, {"face", ""}, {"stories", list}}};
}

// A ban shows as active only while its end lies ahead; without a stored "bannedUntil" the time is
// 0 and banned is false.
StoryBook::Outcome StoryBook::squareMe(const QString& me) {
    const Json& s = jsafe::object(stKind(data_, kSquare), me.toStdString());
    const qint64 until = jsafe::integer(s, "bannedUntil");
    return {Json{{"enabled", squareOn(me)}, {"banned", until > env_.now()}, {"bannedUntil", until}}};
}

// Only "enabled" is replaced, so other members of the setting, such as "bannedUntil", survive the
// switch. The answer is read back through squareMe().
StoryBook::Outcome StoryBook::setSquare(const QString& me, const Json& body) {
    const Json& on = jsafe::member(body, "enabled");
    if (!on.is_boolean()) return stRefused(400, "enabled is true or false");
    Json& s = env_.edit(kSquare, me.toStdString());
    if (!s.is_object()) s = Json::object();
    s["enabled"] = on;
    return squareMe(me);
}

StoryBook::Outcome StoryBook::squareBlocks(const QString& me) {
    return {Json{{"blocks", jsafe::list(stKind(data_, kBlocks), me.toStdString())}}};
}

StoryBook::Outcome StoryBook::squareBlock(const QString& me, const Json& body) {
    const QString user = stQText(body, "user");
    if (user.isEmpty() || user == me) return stRefused(400, "name another user");
    Json& list = env_.edit(kBlocks, me.toStdString());
    if (!list.is_array()) list = Json::array();
    // Blocking someone twice answers ok and keeps the first entry with its time. This comes before
    // the size limit, so a repeat succeeds even on a full list.
    for (const Json& e : list)
        if (stText(e, "user") == user.toStdString()) return {Json{{"ok", true}}};
    if (list.size() >= 5000) return stRefused(429, "too many blocks");
    list.push_back({{"user", user.toStdString()}, {"at", env_.now()}});
    return {Json{{"ok", true}}};
}

StoryBook::Outcome StoryBook::squareUnblock(const QString& me, const QString& user) {
    Json& list = env_.edit(kBlocks, me.toStdString());
    if (!list.is_array()) list = Json::array();
    // Removing nobody is still ok, so the call can be repeated.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Json& e) { return stText(e, "user") == user.toStdString(); }),
               list.end());
    return {Json{{"ok", true}}};
}

}  // namespace fenk::backend
