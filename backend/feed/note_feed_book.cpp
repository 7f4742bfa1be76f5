/*
 * Adds notes to the moments posts: feeds, topics, search, saves, follows and collections. The
 * posts themselves stay in MomentsBook; check() tests a new note's body, accept() writes the
 * note's fields onto the stored post, and decorate() adds them to what a viewer is shown. The
 * methods that answer an Outcome first run seedOnce(), which makes the kinds and loads the seed
 * notes. The kinds share one data object, so adding one may move the others and break references
 * into them. Changes are reported through touch().
 */
#include "backend/feed/note_feed_book.h"

#include "backend/media/media_origin.h"
#include "util/json_safe.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace fenk::backend {
namespace {

// The kinds and their rows: saves hold user -> [{id, at}], savers hold post id -> [user], follows
// hold user -> [user] with the oldest first, collections hold id -> {id, owner, name, items, at},
// and the feed kind holds the "seq" counter and the "seeded" flag. Saves and savers state the same
// fact from both sides and must change together.
constexpr const char* nfKSaves = "noteSaves";
constexpr const char* nfKSavers = "noteSavers";
constexpr const char* nfKFollows = "noteFollows";
constexpr const char* nfKColls = "noteColls";
constexpr const char* nfKFeed = "noteFeed";
constexpr const char* nfKPosts = MomentsBook::kPostsKind;

std::string nfS8(const QString& t) {
    return t.toStdString();
}

QString nfQtext(const Json& j, std::string_view key) {
    return QString::fromStdString(jsafe::text(j, key));
}

QStringList nfStrings(const Json& list) {
    QStringList out;
    if (!list.is_array()) return out;
    for (const Json& v : list)
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    return out;
}

Json nfStringsJson(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(nfS8(s));
    return out;
}

// Notes show the demo files and uploads of this server.
std::string nfOnOrigin(const std::string& stored, const QString& origin) {
    return mediaOnOrigin(stored, origin, {"/media/story/", "/media/demo/", "/im-api/third/files/"});
}

MomentsBook::Outcome nfRefused(int status, const char* why) {
    return {status, {{"error", why}}, {}};
}

MomentsBook::Outcome nfOk(Json body) {
    return {200, std::move(body), {}};
}

// Gives one spelling for a topic however it was typed: " ##tea " becomes "tea", and "##" becomes
// empty, which callers refuse or skip.
QString nfCleanTopic(const QString& raw) {
    QString t = raw.trimmed();
    while (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
    return t.trimmed();
}

// "limit" of a feed: absent is the full page, anything else a whole number in 1..20.
std::optional<int> nfFeedLimit(const QString& raw) {
    if (raw.isEmpty()) return NoteFeedBook::kFeedLimit;
    bool okNumber = false;
    const int n = raw.toInt(&okNumber);
    if (!okNumber || n < 1 || n > NoteFeedBook::kFeedLimit) return std::nullopt;
    return n;
}

bool nfHasVideo(const Json& post) {
    for (const Json& m : jsafe::list(post, "media"))
        if (jsafe::text(m, "type") == "video") return true;
    return false;
}

QString nfModeOf(const Json& post) {
    return nfQtext(jsafe::member(post, "visibility"), "mode");
}

// An entry saved at 5000 with id "p7" gives "5000_p7". saves() cuts at the first underscore, so an
// id may hold others.
QString nfSaveCursor(const Json& entry) {
    return QString::number(jsafe::integer(entry, "at")) + QLatin1Char('_') + nfQtext(entry, "id");
}

// Rows after the cursor in a list sorted by key: the key of the last row shown.
template <typename T, typename Key>
std::pair<QList<T>, Json> nfPageAfter(const QList<T>& sorted, const QString& cursor, Key key, int size) {
    // Keys a, b, c, d with size 2 give a, b and next "b"; the cursor "b" then gives c, d and a
    // null next, as no row is left. The cursor is compared, not searched for, so paging goes on
    // even if that row is gone. The list must ascend by the same key.
    QList<T> out;
    qsizetype i = 0;
    if (!cursor.isEmpty())
        while (i < sorted.size() && key(sorted[i]) <= cursor) ++i;
    for (; i < sorted.size() && out.size() < size; ++i) out << sorted[i];
    const bool more = i < sorted.size();
    return {out, more && !out.isEmpty() ? Json(nfS8(key(out.back()))) : Json()};
}

}  // namespace

NoteFeedBook::NoteFeedBook(Json& data, MomentsBook& moments, Env env)
    : data_(data), moments_(moments), env_(std::move(env)) {}

// Makes the kind when it is missing, which may move the other members of the data. Hold references
// into two kinds only once both exist.
Json& NoteFeedBook::rows(const char* kind) {
    Json& k = data_[kind];
    if (!k.is_object()) k = Json::object();
    return k;
}

// Read-only access that creates nothing. A missing row is not an object, so callers test
// is_object() or read it through nfStrings().
const Json& NoteFeedBook::row(const char* kind, const QString& key) const {
    return jsafe::member(jsafe::member(data_, kind), nfS8(key));
}

void NoteFeedBook::touch(const char* kind, const QString& key) {
    if (std::string_view(kind) == nfKPosts)
        moments_.postChanged(key);  // the posts' table writes it
    else if (env_.touch)
        env_.touch(kind, nfS8(key));
}

QString NoteFeedBook::nextID(const char* prefix) {
    Json& feed = rows(nfKFeed);
    // The counter is stored and only goes up, so a deleted collection's id is not given out again.
    // With seq 41 and prefix "c" the answer is "c00000042"; a number over eight digits is simply
    // longer.
    const qint64 n = jsafe::integer(feed, "seq") + 1;
    feed["seq"] = n;
    touch(nfKFeed, QStringLiteral("seq"));
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 8, 10, QChar('0'));
}

void NoteFeedBook::seedOnce() {
    // Kinds first: adding members to the data may move the others.
    for (const char* k : {nfKSaves, nfKSavers, nfKFollows, nfKColls, nfKFeed}) rows(k);
    moments_.eachNewestFirst([](const Json&) { return false; });  // the moments' own seed goes first
    // The flag is kept in the data and not in the object, so a new book over the same data does
    // not seed again. It is set even when there are no seed notes, so notes added to the seed
    // later are not loaded.
    if (jsafe::flag(rows(nfKFeed), "seeded")) return;
    rows(nfKFeed)["seeded"] = true;
    touch(nfKFeed, QStringLiteral("seeded"));
    // The seed's media stay paths: answers put today's origin in front.
    const qint64 now = env_.now();
    for (const Json& n : jsafe::list(jsafe::member(data_, "momentsSeed"), "notes")) {
        const QString author = nfQtext(n, "author");
        if (author.isEmpty() || !n.is_object()) continue;
        Json body = n;
        body["note"] = true;
        body["media"] = jsafe::list(n, "media");
        moments_.seedPost(author, body, now - jsafe::integer(n, "minutesAgo") * 60'000);
    }
}

bool NoteFeedBook::isNote(const Json& post) const {
    return jsafe::flag(post, "note");
}

// Answers why the note cannot be taken, or nullopt, and changes nothing. accept() has no way to
// report an error, so bad input must be refused here. Sizes are QString units, so an emoji outside
// the basic plane counts as two.
std::optional<QString> NoteFeedBook::check(const QString& me, const Json& body) const {
    const Json& title = jsafe::member(body, "title");
    if (!title.is_null() && (!title.is_string() || QString::fromStdString(title.get<std::string>()).size() > kMaxTitleUnits))
        return QStringLiteral("bad title");
    const Json& topics = jsafe::member(body, "topics");
    if (!topics.is_null()) {
        if (!topics.is_array() || int(topics.size()) > kMaxTopics) return QStringLiteral("bad topics");
        for (const Json& t : topics) {
            if (!t.is_string()) return QStringLiteral("bad topics");
            const QString clean = nfCleanTopic(QString::fromStdString(t.get<std::string>()));
            if (clean.isEmpty() || clean.size() > kMaxTopicUnits) return QStringLiteral("bad topics");
        }
    }
    const Json& music = jsafe::member(body, "music");
    if (!music.is_null() && (!music.is_object() || jsafe::text(music, "id").empty())) return QStringLiteral("bad music");
    const Json& coll = jsafe::member(body, "collection");
    if (!coll.is_null()) {
        if (!coll.is_object()) return QStringLiteral("bad collection");
        // With an id the collection must exist, be the caller's own and have room; without one the
        // name decides, and accept() finds or makes the collection of that name. An unknown id has
        // no owner and gives the same answer as someone else's.
        const QString id = nfQtext(coll, "id");
        if (!id.isEmpty()) {
            if (nfQtext(row(nfKColls, id), "owner") != me) return QStringLiteral("not your collection");
            if (int(jsafe::list(row(nfKColls, id), "items").size()) >= kMaxCollItems)
                return QStringLiteral("collection full");
        } else {
            const QString name = nfQtext(coll, "name").trimmed();
            if (name.isEmpty() || name.size() > kMaxCollNameUnits) return QStringLiteral("bad collection name");
        }
    }
    return std::nullopt;
}

// Turns a stored post into a note: files it in its collection, then writes the title, topics and
// music onto it. Only the id is read from given.
void NoteFeedBook::accept(const QString& me, const Json& body, Json& given) {
    // The client need not send the flag: a title, a topic or music makes the post a note as well,
    // but a collection alone does not. Other posts are left as they are.
    const bool note = jsafe::flag(body, "note") || !jsafe::text(body, "title").empty() ||
                      !jsafe::list(body, "topics").empty() || jsafe::member(body, "music").is_object();
    if (!note) return;
    // Making a kind or a collection may move the data's members: the post is
    // found again by its id before it is written.
    const QString postID = nfQtext(given, "id");
    for (const char* k : {nfKSaves, nfKSavers, nfKFollows, nfKColls, nfKFeed}) rows(k);
    QString collID;
    const Json& coll = jsafe::member(body, "collection");
    if (coll.is_object()) {
        collID = nfQtext(coll, "id");
        if (collID.isEmpty()) {
            const QString name = nfQtext(coll, "name").trimmed();
            // A new name joins the author's collection of that name when there is one.
            for (auto it = rows(nfKColls).begin(); it != rows(nfKColls).end(); ++it)
                if (nfQtext(*it, "owner") == me && nfQtext(*it, "name") == name) collID = nfQtext(*it, "id");
            if (collID.isEmpty()) {
                collID = nextID("c");
                rows(nfKColls)[nfS8(collID)] = {{"id", nfS8(collID)}, {"owner", nfS8(me)}, {"name", nfS8(name)},
                                                {"items", Json::array()}, {"at", env_.now()}};
            }
        }
        Json& c = rows(nfKColls)[nfS8(collID)];
        // A collection that is not the author's gets no item, and collID is cleared so that the
        // post does not point to it either; the note itself is still kept.
        if (nfQtext(c, "owner") == me) {
            if (!c["items"].is_array()) c["items"] = Json::array();
            c["items"].push_back(nfS8(postID));
            touch(nfKColls, collID);
        } else {
            collID.clear();
        }
    }
    Json* found = moments_.stored(postID);
    if (!found) return;
    Json& stored = *found;
    stored["note"] = true;
    stored["title"] = jsafe::text(body, "title");
    QStringList topics;
    for (const Json& t : jsafe::list(body, "topics"))
        if (t.is_string()) {
            const QString clean = nfCleanTopic(QString::fromStdString(t.get<std::string>()));
            // Compared with case, so "Tea" and "tea" are two topics here, although topic() finds
            // both with either spelling.
            if (!clean.isEmpty() && clean.size() <= kMaxTopicUnits && !topics.contains(clean)) topics << clean;
        }
    // "#topics" written in the text count too.
    static const QRegularExpression kTag(QStringLiteral("#([^\\s#，。！？、,.!?；;：:]+)"));
    // "#tea, #cake!" gives "tea" and "cake": a tag ends at a space, another # or one of the listed
    // marks. These only fill the places the given topics left under kMaxTopics.
    for (auto it = kTag.globalMatch(nfQtext(body, "text")); it.hasNext();) {
        const QString t = it.next().captured(1);
        if (t.size() <= kMaxTopicUnits && !topics.contains(t) && topics.size() < kMaxTopics) topics << t;
    }
    stored["topics"] = nfStringsJson(topics.mid(0, kMaxTopics));
    const Json& music = jsafe::member(body, "music");
    // Only these five fields are kept. Numbers out of range are pulled in, not refused: start -5
    // becomes 0, vol 130 becomes 100, and a missing volume is 100.
    if (music.is_object())
        stored["music"] = {{"id", jsafe::text(music, "id")},
                           {"title", jsafe::text(music, "title")},
                           {"start", std::max<std::int64_t>(0, jsafe::integer(music, "start"))},
                           {"vol", std::clamp<std::int64_t>(jsafe::integer(music, "vol", 100), 0, 100)},
                           {"mvol", std::clamp<std::int64_t>(jsafe::integer(music, "mvol", 100), 0, 100)}};
    if (!collID.isEmpty()) stored["coll"] = nfS8(collID);
}

// Adds the note's fields to view, the answer for one viewer; the stored post is const and keeps
// its media paths as they are. A post that is not a note passes unchanged.
void NoteFeedBook::decorate(const QString& viewer, const Json& post, Json& view) const {
    if (!isNote(post)) return;
    const QString id = nfQtext(post, "id");
    view["note"] = true;
    if (env_.origin) {
        const QString origin = env_.origin();
        if (auto media = view.find("media"); media != view.end() && media->is_array())
            for (Json& m : *media)
                for (const char* key : {"url", "thumb"})
                    if (const std::string stored = jsafe::text(m, key); !stored.empty())
                        m[key] = nfOnOrigin(stored, origin);
    }
    view["title"] = jsafe::text(post, "title");
    view["topics"] = jsafe::list(post, "topics");
    if (jsafe::member(post, "music").is_object()) view["music"] = jsafe::member(post, "music");
    const QStringList savers = nfStrings(row(nfKSavers, id));
    view["saves"] = savers.size();
    view["saved"] = savers.contains(viewer);
    const QString collID = nfQtext(post, "coll");
    const Json& coll = row(nfKColls, collID);
    if (collID.isEmpty() || !coll.is_object()) return;
    // The position counts from 1 among items whose post still exists: for p1, p2 and p3 with p2
    // deleted, p3 is shown as 2 of 2.
    qint64 index = 0, total = 0;
    // Each item by the posts' index: a lookup by name in the posts is a scan of all of them.
    for (const Json& item : jsafe::list(coll, "items")) {
        if (!item.is_string() || !moments_.stored(QString::fromStdString(item.get<std::string>()))) continue;
        ++total;
        if (QString::fromStdString(item.get<std::string>()) == id) index = total;
    }
    // Still 0 when the note names a collection that does not list it; then no collection is shown.
    if (index == 0) return;
    view["collection"] = nfS8(collID);
    view["coll"] = {{"id", nfS8(collID)}, {"name", jsafe::text(coll, "name")}, {"index", index}, {"total", total}};
}

// The shared body of videos() and discover(): notes of mode "square", with the caller's own let
// through before the block test. A bad limit is refused, not clamped.
NoteFeedBook::Outcome NoteFeedBook::feedPage(const QString& me, const QString& cursor, const QString& limit,
                                             bool videosOnly) {
    seedOnce();
    const auto n = nfFeedLimit(limit);
    if (!n) return nfRefused(400, "limit must be 1..20");
    return moments_.pageWhere(me, cursor, *n, [&](const Json& p) {
        const QString author = nfQtext(p, "author");
        return isNote(p) && nfModeOf(p) == "square" && (!videosOnly || nfHasVideo(p)) &&
               (author == me || !env_.blocked(me, author));
    });
}

NoteFeedBook::Outcome NoteFeedBook::videos(const QString& me, const QString& cursor, const QString& limit) {
    return feedPage(me, cursor, limit, true);
}

NoteFeedBook::Outcome NoteFeedBook::discover(const QString& me, const QString& cursor, const QString& limit) {
    return feedPage(me, cursor, limit, false);
}

NoteFeedBook::Outcome NoteFeedBook::friends(const QString& me, const QString& before) {
    seedOnce();
    const QStringList list = env_.friendIDs(me);
    const QSet<QString> mine(list.begin(), list.end());
    return moments_.pageWhere(me, before, kListPage, [&](const Json& p) {
        const QString author = nfQtext(p, "author");
        return isNote(p) && (author == me || mine.contains(author));
    });
}

NoteFeedBook::Outcome NoteFeedBook::topic(const QString& me, const QString& raw, const QString& before) {
    seedOnce();
    // Cleaned the way accept() cleans, so "#tea" and "tea" ask for the same topic. The match below
    // ignores case but needs the whole name: "tea" does not find "teapot".
    const QString wanted = nfCleanTopic(raw);
    if (wanted.isEmpty() || wanted.size() > kMaxTopicUnits) return nfRefused(400, "bad topic");
    return moments_.pageWhere(me, before, kListPage, [&](const Json& p) {
        return isNote(p) && nfStrings(jsafe::member(p, "topics")).contains(wanted, Qt::CaseInsensitive) &&
               !env_.blocked(me, nfQtext(p, "author"));
    });
}

NoteFeedBook::Outcome NoteFeedBook::saves(const QString& me, const QString& before) {
    seedOnce();
    QList<Json> entries;
    for (const Json& e : jsafe::list(jsafe::member(data_, nfKSaves), nfS8(me))) entries << e;
    // newest first by (at, id); the cursor is the last entry shown
    std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
        const qint64 x = jsafe::integer(a, "at"), y = jsafe::integer(b, "at");
        return x != y ? x > y : jsafe::text(a, "id") > jsafe::text(b, "id");
    });
    qsizetype i = 0;
    if (!before.isEmpty()) {
        // The cursor "5000_p7" splits into time 5000 and id "p7". Without an underscore, or with
        // nothing in front of it, okNumber stays false and the cursor is refused.
        const qsizetype cut = before.indexOf('_');
        bool okNumber = false;
        const qint64 at = cut > 0 ? before.left(cut).toLongLong(&okNumber) : 0;
        if (!okNumber) return nfRefused(400, "bad cursor");
        const QString id = before.mid(cut + 1);
        // Skips everything down to and including the cursor's place by comparing, not by finding
        // the entry, so the next page is right even if that save was removed meanwhile. The
        // comparison has to follow the sort order above.
        while (i < entries.size()) {
            const qint64 a = jsafe::integer(entries[i], "at");
            if (a < at || (a == at && nfQtext(entries[i], "id") < id)) break;
            ++i;
        }
    }
    Json posts = Json::array();
    QString last;
    bool more = false;
    for (; i < entries.size(); ++i) {
        const Json* p = moments_.stored(nfQtext(entries[i], "id"));
        if (!p || !moments_.canSee(me, *p)) continue;
        // There is a next page only when a visible note turns up past the full one, so next is
        // null if just deleted or hidden notes follow.
        if (int(posts.size()) == kListPage) {
            more = true;
            break;
        }
        posts.push_back(moments_.view(me, *p));
        last = nfSaveCursor(entries[i]);
    }
    return nfOk({{"posts", std::move(posts)}, {"next", more ? Json(nfS8(last)) : Json()}});
}

NoteFeedBook::Outcome NoteFeedBook::save(const QString& me, const QString& id, bool on) {
    seedOnce();
    const Json* p = moments_.stored(id);
    // Only a note the user may see can be saved; a hidden one answers as missing.
    if (!p || !isNote(*p) || !moments_.canSee(me, *p)) return nfRefused(404, "no such note");
    // seedOnce() has made both kinds, so fetching the second row does not move the first
    // reference.
    Json& savers = rows(nfKSavers)[nfS8(id)];
    if (!savers.is_array()) savers = Json::array();
    Json& list = rows(nfKSaves)[nfS8(me)];
    if (!list.is_array()) list = Json::array();
    const auto had = std::find(savers.begin(), savers.end(), Json(nfS8(me)));
    // Saving twice, or removing what was not saved, changes neither list, so the count does not
    // drift and the first time is kept.
    if (on && had == savers.end()) {
        savers.push_back(nfS8(me));
        list.push_back({{"id", nfS8(id)}, {"at", env_.now()}});
    } else if (!on && had != savers.end()) {
        savers.erase(had);
        for (auto it = list.begin(); it != list.end();)
            it = jsafe::text(*it, "id") == nfS8(id) ? list.erase(it) : it + 1;
    }
    touch(nfKSavers, id);
    touch(nfKSaves, me);
    return nfOk({{"saved", on}, {"saves", savers.size()}});
}

NoteFeedBook::Outcome NoteFeedBook::search(const QString& me, const QString& type, const QString& raw,
                                           const QString& cursor) {
    seedOnce();
    if (type != "notes" && type != "users" && type != "topics") return nfRefused(400, "bad search type");
    const QString query = raw.simplified();
    if (query.isEmpty() || query.size() > kMaxQueryUnits) return nfRefused(400, "bad query");
    if (type == "notes")
        return moments_.pageWhere(me, cursor, kListPage, [&](const Json& p) {
            return isNote(p) && !env_.blocked(me, nfQtext(p, "author")) &&
                   (nfQtext(p, "title").contains(query, Qt::CaseInsensitive) ||
                    nfQtext(p, "text").contains(query, Qt::CaseInsensitive) ||
                    nfStrings(jsafe::member(p, "topics")).contains(query, Qt::CaseInsensitive));
        });
    if (type == "users") {
        QStringList found;
        for (const QString& u : env_.usersNamed(query))
            if (u == me || !env_.blocked(me, u)) found << u;
        found.sort();
        const auto [page, next] = nfPageAfter(found, cursor, [](const QString& u) { return u; }, kListPage);
        Json users = Json::array();
        for (const QString& u : page) {
            const auto [name, face] = env_.profile(u);
            users.push_back({{"id", nfS8(u)}, {"nickname", nfS8(name)}, {"face", nfS8(face)},
                             {"exact", u == query || name.compare(query, Qt::CaseInsensitive) == 0}});
        }
        return nfOk({{"users", std::move(users)}, {"next", next}});
    }
    // Topics are counted over the newest kTopicWindow posts, and posts that are not notes use up
    // that window too. This bounds the work, so the counts describe recent use and not the total.
    // Here a part of the name is enough, and each spelling has its own count.
    QHash<QString, int> counts;
    int examined = 0;
    moments_.eachNewestFirst([&](const Json& p) {
        if (isNote(p) && moments_.canSee(me, p))
            for (const QString& t : nfStrings(jsafe::member(p, "topics")))
                if (t.contains(query, Qt::CaseInsensitive)) ++counts[t];
        return ++examined < kTopicWindow;
    });
    QStringList names = counts.keys();
    names.sort();
    const auto [page, next] = nfPageAfter(names, cursor, [](const QString& t) { return t; }, kListPage);
    Json topics = Json::array();
    for (const QString& t : page) topics.push_back({{"name", nfS8(t)}, {"count", counts.value(t)}});
    return nfOk({{"topics", std::move(topics)}, {"next", next}});
}

NoteFeedBook::Outcome NoteFeedBook::hotTopics(const QString& me) {
    seedOnce();
    QHash<QString, int> counts;
    int examined = 0;
    moments_.eachNewestFirst([&](const Json& p) {
        if (isNote(p) && moments_.canSee(me, p))
            for (const QString& t : nfStrings(jsafe::member(p, "topics"))) ++counts[t];
        return ++examined < kTopicWindow;
    });
    QStringList names = counts.keys();
    // Equal counts are ordered by name, because the hash gives its keys in no fixed order: jam 5,
    // tea 3 and cake 3 come out as jam, cake, tea.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return counts.value(a) != counts.value(b) ? counts.value(a) > counts.value(b) : a < b;
    });
    Json topics = Json::array();
    for (const QString& t : names.mid(0, 10)) topics.push_back({{"name", nfS8(t)}, {"count", counts.value(t)}});
    return nfOk({{"topics", std::move(topics)}});
}

NoteFeedBook::Outcome NoteFeedBook::followState(const QString& me, const QString& user) {
    seedOnce();
    return nfOk({{"following", nfStrings(row(nfKFollows, me)).contains(user)}});
}

NoteFeedBook::Outcome NoteFeedBook::follow(const QString& me, const QString& user, bool on) {
    seedOnce();
    if (user == me) return nfRefused(400, "you cannot follow yourself");
    if (!env_.userExists(user)) return nfRefused(404, "no such user");
    // A block stops a new follow but not an unfollow, so the caller can still leave an author
    // after a block.
    if (on && env_.blocked(me, user)) return nfRefused(403, "blocked");
    QStringList list = nfStrings(row(nfKFollows, me));
    // Following again keeps the first time (the list reads newest first).
    if (on == list.contains(user)) return nfOk({{"following", on}});
    if (on && list.size() >= kMaxFollows) return nfRefused(409, "following too many authors");
    // New authors go to the end, which is what lets following() read newest first by reversing.
    if (on) list << user;
    else list.removeAll(user);
    rows(nfKFollows)[nfS8(me)] = nfStringsJson(list);
    touch(nfKFollows, me);
    return nfOk({{"following", on}});
}

NoteFeedBook::Outcome NoteFeedBook::following(const QString& me) {
    seedOnce();
    QStringList list = nfStrings(row(nfKFollows, me));
    std::reverse(list.begin(), list.end());  // newest first
    Json profiles = Json::object();
    for (const QString& u : list) {
        const auto [name, face] = env_.profile(u);
        profiles[nfS8(u)] = {{"nickname", nfS8(name)}, {"face", nfS8(face)}};
    }
    return nfOk({{"users", nfStringsJson(list)}, {"profiles", std::move(profiles)}});
}

QStringList NoteFeedBook::liveItems(const Json& coll) {
    QStringList out;
    for (const QString& id : nfStrings(jsafe::member(coll, "items")))
        if (moments_.stored(id)) out << id;
    return out;
}

Json NoteFeedBook::collSummary(const Json& coll) const {
    qint64 count = 0;
    std::string cover;
    for (const QString& id : nfStrings(jsafe::member(coll, "items"))) {
        const Json* found = moments_.stored(id);
        if (!found) continue;
        const Json& p = *found;
        // The first post that still exists gives the cover, a video by its thumb; when it has no
        // picture the cover stays empty and later notes are not tried. The count goes on over the
        // rest.
        if (++count == 1) {
            const Json& m = jsafe::firstObject(jsafe::list(p, "media"));
            cover = jsafe::text(m, "type") == "video" ? jsafe::text(m, "thumb") : jsafe::text(m, "url");
            if (!cover.empty() && env_.origin) cover = nfOnOrigin(cover, env_.origin());
        }
    }
    return {{"id", jsafe::member(coll, "id")}, {"name", jsafe::member(coll, "name")}, {"cover", cover}, {"count", count}};
}

NoteFeedBook::Outcome NoteFeedBook::collections(const QString& me, const QString& owner) {
    seedOnce();
    if (!env_.userExists(owner)) return nfRefused(404, "no such user");
    // A block is answered like an owner without collections, so the answer does not tell of it.
    if (owner != me && env_.blocked(me, owner)) return nfOk({{"collections", Json::array()}});
    QList<Json> mine;
    for (const Json& c : rows(nfKColls))
        if (nfQtext(c, "owner") == owner) mine << c;
    std::sort(mine.begin(), mine.end(),
              [](const Json& a, const Json& b) { return jsafe::integer(a, "at") > jsafe::integer(b, "at"); });
    Json out = Json::array();
    for (const Json& c : mine) out.push_back(collSummary(c));
    return nfOk({{"collections", std::move(out)}});
}

NoteFeedBook::Outcome NoteFeedBook::collection(const QString& me, const QString& id) {
    seedOnce();
    const Json& c = row(nfKColls, id);
    if (!c.is_object()) return nfRefused(404, "no such collection");
    const QString owner = nfQtext(c, "owner");
    if (owner != me && env_.blocked(me, owner)) return nfRefused(404, "no such collection");
    Json posts = Json::array();
    for (const QString& item : liveItems(c))
        if (const Json* p = moments_.stored(item); p && moments_.canSee(me, *p)) posts.push_back(moments_.view(me, *p));
    return nfOk({{"id", nfS8(id)}, {"owner", nfS8(owner)}, {"name", jsafe::member(c, "name")}, {"posts", std::move(posts)}});
}

// Changes the name, the items or both; what the body leaves out stays. The items given are the
// whole new list in its new order. A link is stored twice, as the post's "coll" and in the
// collection's "items", and both sides are updated here. The checks come before the first of these
// writes, so a refused request leaves names and links as they were.
NoteFeedBook::Outcome NoteFeedBook::putCollection(const QString& me, const QString& id, const Json& body) {
    seedOnce();
    if (!body.is_object()) return nfRefused(400, "body must be an object");
    const Json& c = row(nfKColls, id);
    if (!c.is_object()) return nfRefused(404, "no such collection");
    if (nfQtext(c, "owner") != me) return nfRefused(403, "only the owner changes a collection");
    const Json& name = jsafe::member(body, "name");
    QString newName = nfQtext(c, "name");
    if (!name.is_null()) {
        newName = name.is_string() ? QString::fromStdString(name.get<std::string>()).trimmed() : QString();
        if (newName.isEmpty() || newName.size() > kMaxCollNameUnits) return nfRefused(400, "bad name");
    }
    const Json& items = jsafe::member(body, "items");
    // Starting from the live items means that even a change of name drops ids of deleted posts
    // from the stored list.
    QStringList newItems = liveItems(c);
    if (!items.is_null()) {
        if (!items.is_array() || int(items.size()) > kMaxCollItems) return nfRefused(400, "bad items");
        QStringList asked;
        for (const Json& v : items) {
            if (!v.is_string()) return nfRefused(400, "bad items");
            const QString pid = QString::fromStdString(v.get<std::string>());
            const Json* p = moments_.stored(pid);
            // Items are the owner's own notes, each once.
            if (!p || nfQtext(*p, "author") != me || !isNote(*p)) return nfRefused(403, "not your note");
            if (asked.contains(pid)) return nfRefused(400, "an item twice");
            asked << pid;
        }
        newItems = asked;
    }
    Json& stored = rows(nfKColls)[nfS8(id)];
    const QStringList before = nfStrings(jsafe::member(stored, "items"));
    // Notes taken out lose their mark, but only if it still names this collection; one marked with
    // another collection keeps that mark.
    for (const QString& pid : before)
        if (!newItems.contains(pid))
            if (Json* p = moments_.stored(pid); p && nfQtext(*p, "coll") == id) {
                p->erase("coll");
                touch(nfKPosts, pid);
            }
    // For c1 with p1, p2 and c2 with p3, putting p1, p3 into c2 takes p1 out of c1, leaving p2,
    // and marks p1 with c2; p3 is already marked and is skipped.
    for (const QString& pid : newItems)
        if (Json* p = moments_.stored(pid); p && nfQtext(*p, "coll") != id) {
            // A note sits in one collection: taken out of its earlier one.
            const QString earlier = nfQtext(*p, "coll");
            // The contains() test keeps operator[] from making a new row for a deleted collection.
            // As the row exists, nothing is inserted and the reference named stored stays valid.
            if (!earlier.isEmpty() && rows(nfKColls).contains(nfS8(earlier))) {
                Json& other = rows(nfKColls)[nfS8(earlier)];
                QStringList left = nfStrings(jsafe::member(other, "items"));
                left.removeAll(pid);
                other["items"] = nfStringsJson(left);
                touch(nfKColls, earlier);
            }
            (*p)["coll"] = nfS8(id);
            touch(nfKPosts, pid);
        }
    stored["name"] = nfS8(newName);
    stored["items"] = nfStringsJson(newItems);
    touch(nfKColls, id);
    return collection(me, id);
}

NoteFeedBook::Outcome NoteFeedBook::deleteCollection(const QString& me, const QString& id) {
    seedOnce();
    const Json& c = row(nfKColls, id);
    if (!c.is_object()) return nfRefused(404, "no such collection");
    if (nfQtext(c, "owner") != me) return nfRefused(403, "only the owner deletes a collection");
    // The notes stay and only lose their mark. This must come before the erase, since c refers to
    // the row that is erased below.
    for (const QString& pid : nfStrings(jsafe::member(c, "items")))
        if (Json* p = moments_.stored(pid); p && nfQtext(*p, "coll") == id) {
            p->erase("coll");
            touch(nfKPosts, pid);
        }
    rows(nfKColls).erase(nfS8(id));
    touch(nfKColls, id);
    return nfOk({{"ok", true}});
}

NoteFeedBook::Outcome NoteFeedBook::removeFromCollection(const QString& me, const QString& id, const QString& postID) {
    seedOnce();
    const Json& c = row(nfKColls, id);
    if (!c.is_object()) return nfRefused(404, "no such collection");
    if (nfQtext(c, "owner") != me) return nfRefused(403, "only the owner changes a collection");
    QStringList items = nfStrings(jsafe::member(c, "items"));
    if (!items.removeOne(postID)) return nfRefused(404, "not in the collection");
    // putCollection() does the rest, and without a name in the body the name stays: removing p2
    // from p1, p2, p3 passes p1, p3. It refuses an id without a post, so the deleted ones are
    // filtered out first; otherwise one deleted note would block the removal of another.
    Json body = {{"items", nfStringsJson(liveItems(Json{{"items", nfStringsJson(items)}}))}};
    return putCollection(me, id, body);
}

}  // namespace fenk::backend
