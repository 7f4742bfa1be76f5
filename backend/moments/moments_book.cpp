/*
 * Keeps a social timeline: posts with likes and comments, per-user settings, tags that group
 * people, and an inbox of notes. Requests start with root(), which puts the data in its present
 * shape and seeds it once, then check their input, change rows and report them through touch().
 * Posts live in the table posts_, while the other kinds are JSON objects in data_ keyed by user
 * id. Reads walk posts newest first, pass them through canSee, which has the last word on
 * visibility, and are shaped by viewFor. An Outcome carries the status, the body, and the users to
 * notify.
 */
#include "backend/moments/moments_book.h"

#include "backend/media/media_origin.h"
#include "backend/store/store.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace fenk::backend {
namespace {

// Returns a reference to one shared object, so settingsOf can hand out a reference even for a user
// who has stored nothing.
const Json& kEmptyObject() {
    static const Json empty = Json::object();
    return empty;
}

std::string s8(const QString& t) {
    return t.toStdString();
}

// A missing key, a value of another type and a non-object all give an empty string. Callers that
// must tell a wrong type from an absent value also look at member().
QString textAt(const Json& j, const char* key) {
    if (!j.is_object()) return {};
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Counts integers only: 12 gives 12, while 12.5, "12" and a missing key all give 0.
qint64 intAt(const Json& j, const char* key) {
    if (!j.is_object()) return 0;
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Never inserts, unlike operator[], and gives a shared null when the key is absent. Calls can
// therefore be chained through missing levels, and a loop over the null result makes no passes.
// The reference points into j, so it is good only while j lives and is not changed.
const Json& member(const Json& j, const char* key) {
    static const Json none;
    if (!j.is_object()) return none;
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
}

// A list of user ids: strings only, at most max of them; none when the value is no such list.
std::optional<QStringList> idList(const Json& value, int max) {
    // An absent list counts as an empty one, so callers need no separate check for optional
    // fields.
    if (value.is_null()) return QStringList();
    if (!value.is_array() || int(value.size()) > max) return std::nullopt;
    QStringList out;
    for (const Json& v : value) {
        // One bad id refuses the whole list instead of being skipped. The 64 counts UTF-8 bytes,
        // since it is measured on the std::string.
        if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > 64) return std::nullopt;
        out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

Json idsJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(s8(id));
    return out;
}

// Times are stored as milliseconds and leave as UTC text: 0 becomes 1970-01-01T00:00:00.000Z.
QString isoOf(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Joins time and id, such as 1700000000000_m0000000012, because the time alone would not tell
// apart two posts made in the same millisecond.
QString cursorOf(const Json& post) {
    return QString::number(intAt(post, "at")) + QLatin1Char('_') + textAt(post, "id");
}

// (at, id) of a cursor; none when it is not one of ours.
std::optional<std::pair<qint64, QString>> parseCursor(const QString& cursor) {
    // Splits at the first underscore, so an id may itself contain more of them. A cursor with no
    // underscore, or with nothing before it, is refused.
    const qsizetype cut = cursor.indexOf('_');
    if (cut <= 0) return std::nullopt;
    bool ok = false;
    const qint64 at = cursor.left(cut).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::pair{at, cursor.mid(cut + 1)};
}

MomentsBook::Outcome refused(int status, const char* why) {
    return {status, {{"error", why}}, {}};
}

// The modes a request may name; canSee and modesShown must each handle a mode added here, or its
// posts show to the author alone.
const QStringList& modes() {
    static const QStringList all = {"square", "public", "private", "include", "exclude"};
    return all;
}

}  // namespace

// The flusher captures this, so the book must stay at its address for as long as the store may
// call it.
MomentsBook::MomentsBook(Json& data, Store& store, Env env)
    : data_(data), store_(store), env_(std::move(env)), posts_(store) {
    // The changed posts are written with the turn's other changes.
    store.addFlusher([this](bool) { posts_.flush(); });
}

// Takes post documents out of the store and gives them to the table. root() calls it again
// whenever posts turn up in data_.
void MomentsBook::prepare() {
    rowsOf(kPostsKind);
    Json kept = store_.takeKind(kPostsKind);
    if (kept.is_object() && !kept.empty()) posts_.adopt(kept);
}

// Creates the kind when missing and replaces anything that is not an object with an empty one. The
// insertion can move other members of data_, so take references to them only after the kinds
// exist.
Json& MomentsBook::rowsOf(const char* name) {
    Json& k = data_[name];
    if (!k.is_object()) k = Json::object();
    return k;
}

// To be called for each row that is written or erased, as the change is reported nowhere else. The
// names are compared as text through string_view, since comparing two char pointers would compare
// addresses.
void MomentsBook::touch(const char* kindName, const std::string& key) {
    // A post is written by the table's flush, which compares it.
    if (std::string_view(kindName) == kPostsKind)
        posts_.changed(key);
    else if (env_.touch)
        env_.touch(kindName, key);
}

Json& MomentsBook::root() {
    // The kinds first: adding a member to the data may move the others.
    for (const char* k : {kPostsKind, kInboxKind, kSettingsKind, kTagsKind}) rowsOf(k);
    // Posts put in the data as documents (an older store, a state file).
    if (!data_[kPostsKind].empty()) prepare();
    // Taken after the kinds are in place, so that the reference handed back is not moved by
    // creating them.
    Json& r = data_["moments"];
    if (!r.is_object()) r = Json::object();
    moveEarlierData(r);
    // The flag is set before seeding because seed() creates posts, and create() comes back through
    // root(). With the flag still unset, that inner call would seed again without end.
    if (r["seeded"] != Json(true)) {
        r["seeded"] = true;
        touch("moments", "seeded");
        seed(member(data_, "momentsSeed"));
    }
    return r;
}

// Runs on each root() call but has work only while an old member is still there, as each one is
// erased when it has been moved.
void MomentsBook::moveEarlierData(Json& r) {
    // Earlier versions kept everything as members of "moments".
    if (r.contains("posts")) {
        // Moved out before the erase, which would otherwise destroy the rows still to be copied.
        // Entries without an id are dropped, since the table is keyed by it.
        const Json earlier = std::move(r["posts"]);
        r.erase("posts");
        touch("moments", "posts");
        if (earlier.is_array())
            for (const Json& p : earlier) {
                const std::string id = s8(textAt(p, "id"));
                if (id.empty() || !p.is_object()) continue;
                posts_.add(id, p);
            }
    }
    // Each old member becomes rows of its own kind, and each row is touched by its key. An earlier
    // row overwrites one already stored under the same key.
    for (const auto& [old, now] : {std::pair{"settings", kSettingsKind}, {"tags", kTagsKind}, {"inbox", kInboxKind}}) {
        if (!r.contains(old)) continue;
        const Json earlier = std::move(r[old]);
        r.erase(old);
        touch("moments", old);
        if (!earlier.is_object()) continue;
        for (auto it = earlier.begin(); it != earlier.end(); ++it) {
            rowsOf(now)[it.key()] = it.value();
            touch(now, it.key());
        }
    }
}

// Fills a new book from the seed document. Tags go in before the posts, because creating a post
// asks canSee about friends and mentioned users, and that looks up the author's tags.
void MomentsBook::seed(const Json& seed) {
    const qint64 now = env_.now();
    const Json& tags = member(seed, "tags");
    if (tags.is_object())
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (it->is_array()) {
                rowsOf(kTagsKind)[it.key()] = *it;
                touch(kTagsKind, it.key());
            }
    // Ages are relative to now: minutesAgo 90 puts the post 90 * 60,000 = 5,400,000 ms back.
    // Entries without an author are skipped.
    for (const Json& p : member(seed, "posts"))
        if (p.is_object() && !textAt(p, "author").isEmpty())
            seedPost(textAt(p, "author"), p, now - intAt(p, "minutesAgo") * 60'000);
}

qsizetype MomentsBook::postCount() const {
    return qsizetype(posts_.count());
}

void MomentsBook::walk(const std::optional<MomentPostTable::Key>& before, const QStringList* authors,
                       const std::function<bool(const Json&)>& visit) const {
    posts_.walk(before, authors, visit);
}

// Calls root() first so that moved and seeded posts are in the table. The visitor returns true to
// go on and false to stop, and no visibility check is made here.
void MomentsBook::eachNewestFirst(const std::function<bool(const Json&)>& visit) {
    root();
    walk(std::nullopt, nullptr, visit);
}

// Gives an empty object for a user without settings and does not create a row, so reading leaves
// the data unchanged.
const Json& MomentsBook::settingsOf(const QString& user) const {
    const Json& s = member(member(data_, kSettingsKind), s8(user).c_str());
    return s.is_object() ? s : kEmptyObject();
}

// Joins the members of the owner's tags named in tagIDs; someone in two of them appears once.
// Posts keep only tag ids, so membership is looked up at the time of reading, and editing a tag
// changes who sees older posts.
QSet<QString> MomentsBook::tagMembers(const QString& owner, const Json& tagIDs) const {
    QSet<QString> out;
    if (!tagIDs.is_array() || tagIDs.empty()) return out;
    const Json& tags = member(member(data_, kTagsKind), s8(owner).c_str());
    if (!tags.is_array()) return out;
    for (const Json& t : tags) {
        const Json id = member(t, "id");
        if (std::find(tagIDs.begin(), tagIDs.end(), id) == tagIDs.end()) continue;
        for (const Json& m : member(t, "members"))
            if (m.is_string()) out.insert(QString::fromStdString(m.get<std::string>()));
    }
    return out;
}

// The oldest time the author lets friends see, or none for no limit, which is also the result for
// an unset range. Months are calendar months in UTC: on 31 March, "1m" starts at the last day of
// February, at the same time of day.
std::optional<qint64> MomentsBook::rangeStart(const QString& author) const {
    const QString range = textAt(settingsOf(author), "range");
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(env_.now(), Qt::UTC);
    if (range == "6m") return now.addMonths(-6).toMSecsSinceEpoch();
    if (range == "1m") return now.addMonths(-1).toMSecsSinceEpoch();
    if (range == "3d") return now.addDays(-3).toMSecsSinceEpoch();
    return std::nullopt;
}

// The boundary is included: a post made exactly at the start of the range still shows.
bool MomentsBook::withinRange(const QString& author, qint64 at) const {
    const auto from = rangeStart(author);
    return !from || at >= *from;
}

// Tells whether a non-friend may see this post under the author's strangerTen setting, which must
// be stored as true.
bool MomentsBook::inStrangerTen(const Json& post) const {
    const QString author = textAt(post, "author");
    if (member(settingsOf(author), "strangerTen") != Json(true)) return false;
    // Square posts show to everyone anyway: they take none of the ten.
    if (textAt(member(post, "visibility"), "mode") != "public") return false;
    // No tenth post means the author has fewer public ones, so all of them show. With twelve, the
    // two oldest fall below the tenth key and stay hidden.
    const auto tenth = posts_.nthNewest(s8(author), "public", kStrangerPosts);
    return !tenth || MomentPostTable::Key{intAt(post, "at"), s8(textAt(post, "id"))} >= *tenth;
}

// Tells the table which rows are worth reading for one author. None means no restriction, while an
// empty list means nothing is visible. It may let through more than canSee does but never less: a
// post left out here is not read, so canSee cannot bring it back.
std::optional<std::vector<MomentPostTable::ModeRange>> MomentsBook::modesShown(const QString& viewer,
                                                                               const QString& author) const {
    using Range = MomentPostTable::ModeRange;
    if (viewer == author) return std::nullopt;
    std::vector<Range> out;
    // As canSee decides, mode by mode; it still decides each post read.
    if (env_.blocks(author, viewer) || env_.blocks(viewer, author)) return out;
    out.push_back({"square", std::nullopt});
    for (const Json& h : member(settingsOf(author), "hideFrom"))
        if (h.is_string() && QString::fromStdString(h.get<std::string>()) == viewer) return out;
    // A stranger gets no include or exclude rows, even when named in them, just as canSee sends
    // non-friends to inStrangerTen, which accepts public posts only.
    if (!env_.friends(author, viewer)) {
        if (member(settingsOf(author), "strangerTen") == Json(true)) {
            // Down to the tenth newest public post (all of them when fewer).
            const auto tenth = posts_.nthNewest(s8(author), "public", kStrangerPosts);
            out.push_back({"public", tenth ? tenth : std::nullopt});
        }
        return out;
    }
    // A friend's range setting: no older post than it allows.
    std::optional<MomentPostTable::Key> oldest;
    // The key pairs the start time with an empty id, which sorts before any real one, so posts
    // made in that very millisecond are kept, as in withinRange.
    if (const auto from = rangeStart(author)) oldest = MomentPostTable::Key{*from, std::string()};
    for (const char* mode : {"public", "include", "exclude"}) out.push_back({mode, oldest});
    return out;
}

// The order of the checks is the rule. The author sees everything, and a block in either direction
// comes next, ahead of the square. Square posts then pass before hideFrom, friendship and range
// are looked at, so those settings do not limit them.
bool MomentsBook::canSee(const QString& viewer, const Json& post) const {
    const QString author = textAt(post, "author");
    if (viewer == author) return true;
    if (env_.blocks(author, viewer) || env_.blocks(viewer, author)) return false;
    const Json& vis = member(post, "visibility");
    const QString mode = textAt(vis, "mode");
    if (mode == "square") return true;
    if (mode == "private") return false;
    // Whom the author hides their moments from sees none, friend or not.
    for (const Json& h : member(settingsOf(author), "hideFrom"))
        if (h.is_string() && QString::fromStdString(h.get<std::string>()) == viewer) return false;
    // Strangers are settled here, so the range and the include and exclude lists below apply to
    // friends only.
    if (!env_.friends(author, viewer)) return inStrangerTen(post);
    if (!withinRange(author, intAt(post, "at"))) return false;
    if (mode == "public") return true;
    const Json& users = member(vis, "users");
    // A viewer is listed by id or through a tag. With users [a] and a tag holding b, include shows
    // the post to a and b but not c, and exclude does the reverse.
    bool listed = users.is_array() && std::find(users.begin(), users.end(), Json(s8(viewer))) != users.end();
    if (!listed) listed = tagMembers(author, member(vis, "tags")).contains(viewer);
    if (mode == "include") return listed;
    if (mode == "exclude") return !listed;
    // A stored mode that is none of the known ones hides the post from all but its author.
    return false;
}

// Builds the JSON a viewer receives. It does not ask canSee, so callers must have done so.
Json MomentsBook::viewFor(const QString& viewer, const Json& post) const {
    const QString author = textAt(post, "author");
    const QString mode = textAt(member(post, "visibility"), "mode");
    // Likes and comments show from the viewer's own circle only (all of them on the square).
    const auto shows = [&](const QString& user) {
        return mode == "square" || user == viewer || user == author || env_.friends(viewer, user);
    };
    // A copy, because the addresses are rewritten for display below and the stored post must keep
    // its own form.
    Json media = member(post, "media").is_array() ? member(post, "media") : Json::array();
    for (Json& m : media) {
        if (!m.is_object()) continue;
        for (const char* key : {"url", "thumb"})
            if (const QString stored = textAt(m, key); !stored.isEmpty()) m[key] = shownMedia(s8(stored));
    }
    Json out = {{"id", member(post, "id")}, {"author", member(post, "author")}, {"text", member(post, "text")},
                {"media", std::move(media)}};
    // Who a post is kept from is the author's business.
    out["visibility"] = viewer == author ? member(post, "visibility") : Json{{"mode", s8(mode)}};
    out["mentions"] = member(post, "mentions");
    Json likes = Json::array(), comments = Json::array();
    for (const Json& l : member(post, "likes"))
        if (shows(textAt(l, "user"))) likes.push_back({{"user", member(l, "user")}, {"at", s8(isoOf(intAt(l, "at")))}});
    for (const Json& c : member(post, "comments"))
        if (shows(textAt(c, "user"))) {
            Json one = c;
            one["at"] = s8(isoOf(intAt(c, "at")));
            comments.push_back(std::move(one));
        }
    out["likes"] = std::move(likes);
    out["comments"] = std::move(comments);
    out["createdAt"] = s8(isoOf(intAt(post, "at")));
    // The hook gets the nearly finished view and may change it; the author's name and face for
    // square posts are set after it.
    if (noteHooks_.decorate) noteHooks_.decorate(viewer, post, out);
    if (mode == "square" && env_.profile) {
        const auto [name, face] = env_.profile(author);
        out["authorName"] = s8(name);
        out["authorFace"] = s8(face);
    }
    return out;
}

// The stored form of a media address. Only addresses that ownMedia accepts are converted; others,
// and all of them when no origin is set, are kept as they came.
std::string MomentsBook::storedMedia(const Json& url) const {
    const std::string text = url.is_string() ? url.get<std::string>() : std::string();
    if (!env_.origin || !env_.ownMedia || !env_.ownMedia(QString::fromStdString(text))) return text;
    return mediaPathOf(text);
}

// The counterpart of storedMedia, applied on the way out. An empty address stays empty, so a
// missing picture is not given an origin.
std::string MomentsBook::shownMedia(const std::string& stored) const {
    if (!env_.origin || stored.empty()) return stored;
    return mediaOnOrigin(stored, env_.origin(), {"/media/story/", "/media/demo/", "/im-api/third/files/"});
}

// Gives null for an unknown id. A caller that changes the post through the pointer must then call
// touch(kPostsKind, id).
Json* MomentsBook::find(const QString& id, qsizetype*) {
    return posts_.find(s8(id));
}

// One counter serves posts, comments and notes alike: after m0000000001 the next note is
// n0000000002. The new value is stored before the id is handed out, so a number is not given
// twice.
QString MomentsBook::nextID(const char* prefix) {
    Json& seq = root()["seq"];
    const qint64 n = (seq.is_number_integer() ? seq.get<qint64>() : 0) + 1;
    seq = n;
    touch("moments", "seq");
    // Zero-padded, so the text order of ids is their order of making.
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 10, 10, QChar('0'));
}

// Shared paging for feed and userPosts, which call root() beforehand. The filter wanted picks the
// posts that belong to the list, and canSee then decides on each.
MomentsBook::Outcome MomentsBook::page(const QString& me, const QString& beforeCursor, int limit,
                                       const std::function<bool(const Json&)>& wanted, const QStringList* authors,
                                       const std::vector<MomentPostTable::ModeRange>* modes) {
    // A limit out of range falls back to 20 and is not cut to the maximum.
    if (limit <= 0 || limit > kMaxPage) limit = 20;
    std::optional<MomentPostTable::Key> from;
    if (!beforeCursor.isEmpty()) {
        const auto cursor = parseCursor(beforeCursor);
        if (!cursor) return refused(400, "bad cursor");
        from = MomentPostTable::Key{cursor->first, s8(cursor->second)};
    }
    Json out = {{"posts", Json::array()}};
    int shown = 0;
    QString last;
    bool more = false;
    const auto visit = [&](const Json& p) {
        if (!wanted(p) || !canSee(me, p)) return true;
        if (shown == limit) {
            more = true;  // a further page exists only when one more visible post was found
            return false;
        }
        // Viewed at once: the post visited is good for this call only.
        out["posts"].push_back(viewFor(me, p));
        last = cursorOf(p);
        ++shown;
        return true;
    };
    // Reading by mode works for a single author only; otherwise the plain walk is used and canSee
    // does all the filtering.
    if (modes && authors && authors->size() == 1)
        posts_.walkModes(from, s8(authors->first()), *modes, visit);
    else
        walk(from, authors, visit);
    // The cursor names the last post shown. With limit 20 and 21 visible posts, the page holds 20
    // and next points at the 20th; with exactly 20, next is null.
    out["next"] = more ? Json(s8(last)) : Json();
    return {200, out, {}};
}

// The user's own posts and those of friends. The hideThem setting is the reader's choice of whom
// to leave out, whereas hideFrom is the author's and is applied in canSee.
MomentsBook::Outcome MomentsBook::feed(const QString& me, const QString& before, int limit) {
    root();
    const QStringList friendList = env_.friendIDs(me);
    const QSet<QString> mine(friendList.begin(), friendList.end());
    const Json& hideThem = member(settingsOf(me), "hideThem");
    QSet<QString> hidden;
    for (const Json& h : hideThem)
        if (h.is_string()) hidden.insert(QString::fromStdString(h.get<std::string>()));
    // Limits the walk to authors who can appear, so posts by others need not be visited.
    QStringList authors{me};
    for (const QString& f : friendList)
        if (!hidden.contains(f)) authors << f;
    return page(me, before, limit, [&](const Json& p) {
        const QString author = textAt(p, "author");
        // Feed notes have their own lists; the timeline keeps to moments.
        if (member(p, "note") == Json(true)) return false;
        return author == me || (mine.contains(author) && !hidden.contains(author));
    }, &authors);
}

MomentsBook::Outcome MomentsBook::userPosts(const QString& me, const QString& user, const QString& before,
                                            int limit) {
    root();
    if (!env_.userExists(user)) return refused(404, "no such user");
    const QStringList authors{user};
    // Only the rows of modes the viewer may see are read (a stranger skips
    // every private post without reading it).
    const auto modes = modesShown(me, user);
    // When modes is none, a null pointer selects the plain walk, as for one's own posts. An empty
    // list is still passed on, so a blocked viewer gets an empty page and no error.
    Outcome o = page(me, before, limit,
                     [&](const Json& p) { return textAt(p, "author") == user && member(p, "note") != Json(true); },
                     &authors, modes ? &*modes : nullptr);
    if (o.status == 200) o.body["cover"] = shownMedia(s8(textAt(settingsOf(user), "cover")));
    return o;
}

// A missing post and a hidden one give the same 404, so the answer does not tell that a hidden
// post exists.
MomentsBook::Outcome MomentsBook::post(const QString& me, const QString& id) {
    root();
    const Json* p = find(id);
    if (!p || !canSee(me, *p)) return refused(404, "no such post");
    return {200, viewFor(me, *p), {}};
}

// Gives the reason for refusing, or none when the media is acceptable. No media at all is
// acceptable here; create() decides whether the post is then empty.
std::optional<QString> MomentsBook::refuseMedia(const Json& media) const {
    if (media.is_null()) return std::nullopt;
    if (!media.is_array()) return QStringLiteral("media must be a list");
    int pictures = 0, videos = 0;
    for (const Json& m : media) {
        if (!m.is_object()) return QStringLiteral("bad media item");
        // An item without a type counts as a picture, and create() stores it as "img" by the same
        // rule.
        const QString type = textAt(m, "type").isEmpty() ? QStringLiteral("img") : textAt(m, "type");
        if (type == "video")
            ++videos;
        else if (type == "img")
            ++pictures;
        else
            return QStringLiteral("bad media type");
        const QString url = textAt(m, "url");
        if (url.isEmpty() || !env_.ownMedia(url)) return QStringLiteral("media must be uploaded here");
        const QString thumb = textAt(m, "thumb");
        if (!thumb.isEmpty() && !env_.ownMedia(thumb)) return QStringLiteral("media must be uploaded here");
    }
    // Checked after the loop, when both totals are known: one video passes, while two videos, or a
    // video with a picture, do not.
    if (videos > 1 || (videos == 1 && pictures > 0)) return QStringLiteral("one video, alone");
    if (pictures > kMaxPictures) return QStringLiteral("too many pictures");
    return std::nullopt;
}

// The form of the lists is checked for every mode, but only include and exclude need someone named
// and tags that exist. For the other modes create() does not store the lists.
std::optional<QString> MomentsBook::refuseVisibility(const QString& me, const Json& vis) const {
    if (!vis.is_object()) return QStringLiteral("visibility must be an object");
    const QString mode = textAt(vis, "mode");
    if (!modes().contains(mode)) return QStringLiteral("bad visibility mode");
    const auto users = idList(member(vis, "users"), kMaxListedUsers);
    const auto tags = idList(member(vis, "tags"), kMaxTags);
    if (!users || !tags) return QStringLiteral("bad visibility lists");
    if (mode == "include" || mode == "exclude") {
        if (users->isEmpty() && tags->isEmpty()) return QStringLiteral("name who may see it");
        const Json& mine = member(member(data_, kTagsKind), s8(me).c_str());
        // Tags are looked up among the user's own, so another user's tag id is refused. A user
        // without tags has nothing to loop over, and any tag is then unknown.
        for (const QString& t : *tags) {
            bool found = false;
            for (const Json& tag : mine)
                if (textAt(tag, "id") == t) found = true;
            if (!found) return QStringLiteral("no such tag");
        }
    }
    return std::nullopt;
}

// Puts a note in the inbox of a user and adds the matching notice to o, so that the caller's
// Outcome tells whom to alert.
void MomentsBook::note(Outcome& o, const QString& to, const QString& actor, const QString& postID,
                       const QString& kind, const QString& text, const QString& commentID) {
    // Nobody is told about their own action, and an empty receiver is ignored, so callers need not
    // test for either.
    if (to.isEmpty() || to == actor) return;
    root();
    // Held across nextID() below, which calls root() again. That is possible because the root()
    // call above has already created the kinds, so the inner one adds no member that could move
    // this box.
    Json& box = rowsOf(kInboxKind)[s8(to)];
    if (!box.is_array()) box = Json::array();
    touch(kInboxKind, s8(to));
    box.push_back({{"id", s8(nextID("n"))},
                   {"postID", s8(postID)},
                   {"actor", s8(actor)},
                   {"kind", s8(kind)},
                   {"text", s8(text)},
                   {"commentID", s8(commentID)},
                   {"at", env_.now()},
                   {"read", false}});
    // An inbox keeps its newest 500 notes.
    while (box.size() > 500) box.erase(box.begin());
    o.notices.append({to, kind});
}

// Checks a request in full before anything is stored, so a refused post leaves no trace and uses
// up no id.
MomentsBook::Outcome MomentsBook::create(const QString& me, const Json& body) {
    root();
    if (!body.is_object()) return refused(400, "body must be an object");
    const Json& textValue = member(body, "text");
    if (!textValue.is_null() && !textValue.is_string()) return refused(400, "text must be text");
    const QString text = textAt(body, "text");
    if (text.size() > kMaxTextUnits) return refused(413, "text too long");
    if (auto why = refuseMedia(member(body, "media"))) return refused(400, qPrintable(*why));
    const Json& media = member(body, "media");
    // Blank text is allowed when there is media. The text is trimmed for this test only and stored
    // as it was sent.
    if (text.trimmed().isEmpty() && (!media.is_array() || media.empty())) return refused(400, "empty post");
    // A post that names no visibility is public.
    const Json vis = member(body, "visibility").is_null() ? Json{{"mode", "public"}} : member(body, "visibility");
    if (auto why = refuseVisibility(me, vis)) return refused(400, qPrintable(*why));
    const auto mentions = idList(member(body, "mentions"), kMaxMentions);
    if (!mentions) return refused(400, "bad mentions");
    // Asked before the post is made, since its refusal must come while nothing is stored; accept
    // runs later, on the finished row.
    if (noteHooks_.check)
        if (auto why = noteHooks_.check(me, body)) return refused(400, qPrintable(*why));
    Outcome o = create(me, text, media.is_array() ? media : Json::array(), vis, *mentions, env_.now());
    const QString id = textAt(o.body, "id");
    if (o.status == 200 && noteHooks_.accept)
        if (Json* p = find(id)) {
            noteHooks_.accept(me, body, *p);  // may move the data: found again below
            touch(kPostsKind, s8(id));
            if (const Json* again = find(id)) o.body = viewFor(me, *again);
        }
    return o;
}

// Stores the post and tells those concerned. It refuses nothing itself: requests are checked by
// the other create(), and seeded posts come here directly with a time of their own.
MomentsBook::Outcome MomentsBook::create(const QString& me, const QString& text, const Json& media,
                                         const Json& vis, const QStringList& mentions, qint64 at) {
    root();
    const QString mode = textAt(vis, "mode");
    // Only include and exclude keep their lists; for any other mode the names sent along are
    // dropped.
    Json stored = {{"mode", s8(mode)}};
    if (mode == "include" || mode == "exclude") {
        stored["tags"] = member(vis, "tags").is_array() ? member(vis, "tags") : Json::array();
        stored["users"] = member(vis, "users").is_array() ? member(vis, "users") : Json::array();
    }
    // Each item is rebuilt from known fields, so extra members sent by a client are not stored.
    Json cleanMedia = Json::array();
    for (const Json& m : media) {
        Json one = {{"type", textAt(m, "type").isEmpty() ? "img" : s8(textAt(m, "type"))},
                    {"url", storedMedia(member(m, "url"))}};
        if (!textAt(m, "thumb").isEmpty()) one["thumb"] = storedMedia(member(m, "thumb"));
        // Sizes and duration are kept only as positive integers; a zero, a fraction or a text
        // leaves the field out.
        for (const char* key : {"w", "h", "dur"})
            if (const qint64 v = intAt(m, key); v > 0) one[key] = v;
        cleanMedia.push_back(std::move(one));
    }
    Json post = {{"id", s8(nextID("m"))}, {"author", s8(me)},   {"text", s8(text)},         {"media", cleanMedia},
                 {"visibility", stored},  {"mentions", idsJson(mentions)}, {"likes", Json::array()},
                 {"comments", Json::array()}, {"at", at}};
    const std::string postKey = s8(textAt(post, "id"));
    posts_.add(postKey, post);
    Outcome o{200, viewFor(me, post), {}};
    // The author's other screens and every friend who may see it refresh their dot.
    o.notices.append({me, QStringLiteral("post")});
    for (const QString& f : env_.friendIDs(me))
        if (canSee(f, post)) o.notices.append({f, QStringLiteral("post")});
    const QString postID = textAt(post, "id");
    // A mention of someone who may not see the post makes no note, as its text would show them
    // part of it. The note carries at most the first 100 characters of the text.
    for (const QString& m : mentions)
        if (canSee(m, post)) note(o, m, me, postID, QStringLiteral("mention"), text.left(100), {});
    return o;
}

// Goes past the request checks and past the check hook, but runs accept as a normal post does.
// Without a visibility object the post is public.
QString MomentsBook::seedPost(const QString& author, const Json& body, qint64 at) {
    QStringList mentions;
    for (const Json& m : member(body, "mentions"))
        if (m.is_string()) mentions << QString::fromStdString(m.get<std::string>());
    const Outcome o =
        create(author, textAt(body, "text"), member(body, "media").is_array() ? member(body, "media") : Json::array(),
               member(body, "visibility").is_object() ? member(body, "visibility") : Json{{"mode", "public"}}, mentions, at);
    const QString id = textAt(o.body, "id");
    if (noteHooks_.accept)
        if (Json* p = find(id)) {
            noteHooks_.accept(author, body, *p);  // may move the data
            touch(kPostsKind, s8(id));
        }
    return id;
}

// The visibility test comes first, so 403 is given only to someone who can see the post. Inbox
// notes about it stay, and opening one then gets the 404 of post().
MomentsBook::Outcome MomentsBook::remove(const QString& me, const QString& id) {
    root();
    Json* p = find(id);
    if (!p || !canSee(me, *p)) return refused(404, "no such post");
    if (textAt(*p, "author") != me) return refused(403, "only the author deletes a post");
    posts_.remove(s8(id));
    return {200, {{"ok", true}}, {}};
}

// Sets a state and does not toggle it: sending on twice leaves one like and one note, and sending
// off without a like changes nothing.
MomentsBook::Outcome MomentsBook::like(const QString& me, const QString& id, const Json& body) {
    root();
    Json* p = find(id);
    if (!p || !canSee(me, *p)) return refused(404, "no such post");
    const Json& on = member(body, "on");
    if (!on.is_boolean()) return refused(400, "on must be true or false");
    // Seeing a post is not enough to like it. A stranger who sees it through strangerTen gets 403,
    // while on the square anyone who can see it may like it.
    const QString author = textAt(*p, "author");
    if (textAt(member(*p, "visibility"), "mode") != "square" && author != me && !env_.friends(author, me))
        return refused(403, "not a friend");
    Json& likes = (*p)["likes"];
    if (!likes.is_array()) likes = Json::array();
    const bool had = std::any_of(likes.begin(), likes.end(), [&](const Json& l) { return textAt(l, "user") == me; });
    Outcome o;
    if (on.get<bool>() && !had) {
        likes.push_back({{"user", s8(me)}, {"at", env_.now()}});
        // Sent only for a new like. Taking the like back leaves the note in the author's inbox.
        note(o, author, me, id, QStringLiteral("like"), {}, {});
    } else if (!on.get<bool>()) {
        likes.erase(std::remove_if(likes.begin(), likes.end(), [&](const Json& l) { return textAt(l, "user") == me; }),
                    likes.end());
    }
    touch(kPostsKind, s8(id));
    o.body = viewFor(me, *p);
    return o;
}

// Follows the same access rule as like().
MomentsBook::Outcome MomentsBook::comment(const QString& me, const QString& id, const Json& body) {
    root();
    Json* p = find(id);
    if (!p || !canSee(me, *p)) return refused(404, "no such post");
    const QString author = textAt(*p, "author");
    if (textAt(member(*p, "visibility"), "mode") != "square" && author != me && !env_.friends(author, me))
        return refused(403, "not a friend");
    if (!member(body, "text").is_string()) return refused(400, "text must be text");
    const QString text = textAt(body, "text");
    if (text.trimmed().isEmpty()) return refused(400, "empty comment");
    if (text.size() > kMaxCommentUnits) return refused(413, "comment too long");
    const Json& replyValue = member(body, "replyTo");
    if (!replyValue.is_null() && (!replyValue.is_string() || replyValue.get<std::string>().size() > 64))
        return refused(400, "bad replyTo");
    // This is the id of a user and not of a comment, which is why it is looked up with userExists.
    const QString replyTo = textAt(body, "replyTo");
    if (!replyTo.isEmpty() && !env_.userExists(replyTo)) return refused(400, "bad replyTo");
    Json& comments = (*p)["comments"];
    if (!comments.is_array()) comments = Json::array();
    if (comments.size() >= 1000) return refused(429, "too many comments");
    const QString commentID = nextID("c");
    // The stored copy keeps the time in milliseconds. After it has been pushed, c serves as the
    // reply, and only there is the time turned into text.
    Json c = {{"id", s8(commentID)}, {"user", s8(me)}, {"text", s8(text)}, {"replyTo", s8(replyTo)}, {"at", env_.now()}};
    comments.push_back(c);
    touch(kPostsKind, s8(id));
    Outcome o;
    note(o, author, me, id, QStringLiteral("reply"), text, commentID);
    // If b answers c on a post by a, both a and c get a note; answering a directly gives a just
    // one. The person answered must be able to see the post, and note() drops an empty id or the
    // writer's own.
    if (replyTo != author && canSee(replyTo, *p)) note(o, replyTo, me, id, QStringLiteral("reply"), text, commentID);
    c["at"] = s8(isoOf(intAt(c, "at")));
    o.body = c;
    return o;
}

MomentsBook::Outcome MomentsBook::removeComment(const QString& me, const QString& id, const QString& commentID) {
    root();
    Json* p = find(id);
    if (!p || !canSee(me, *p)) return refused(404, "no such post");
    Json& comments = (*p)["comments"];
    for (auto it = comments.begin(); it != comments.end(); ++it) {
        if (textAt(*it, "id") != commentID) continue;
        // The comment's writer, or the post's author.
        if (textAt(*it, "user") != me && textAt(*p, "author") != me) return refused(403, "not your comment");
        // The erase invalidates the iterator, so the method returns at once and does not go on
        // with the loop.
        comments.erase(it);
        touch(kPostsKind, s8(id));
        return {200, {{"ok", true}}, {}};
    }
    return refused(404, "no such comment");
}

// Reads a user's notes newest first, one page at a time, without marking them as read.
MomentsBook::Outcome MomentsBook::inbox(const QString& me, const QString& cursor, int limit) {
    root();
    if (limit <= 0 || limit > kMaxPage) limit = 20;
    const Json& box = member(member(data_, kInboxKind), s8(me).c_str());
    Json notes = Json::array();
    QString next;
    // The cursor is a note's id, or a time in milliseconds read inclusively:
    // notes sharing the last shown note's millisecond come again, and the
    // client keeps each once, so none is lost on the boundary.
    bool byID = false;
    // Ids are tried first, and a cursor that matches none is read as a time. An id whose note has
    // since been dropped from the box is neither and gets 400.
    if (!cursor.isEmpty() && box.is_array())
        byID = std::any_of(box.begin(), box.end(), [&](const Json& n) { return textAt(n, "id") == cursor; });
    bool timeOk = false;
    const qint64 beforeMs = cursor.toLongLong(&timeOk);
    if (!cursor.isEmpty() && !byID && !timeOk) return refused(400, "bad cursor");
    // With an id cursor the loop skips notes up to and including that one. A time cursor starts at
    // once and relies on the time test below.
    bool started = cursor.isEmpty() || !byID;
    // note() appends, so the newest is last and the box is walked backwards.
    if (box.is_array())
        for (auto it = box.rbegin(); it != box.rend(); ++it) {
            if (!started) {
                started = textAt(*it, "id") == cursor;
                continue;
            }
            if (!byID && !cursor.isEmpty() && intAt(*it, "at") > beforeMs) continue;
            // Reached only when a further note exists, so next stays null on the last page. With
            // notes n1 to n5 and limit 2, the first page is n5 and n4 with next n4, and the second
            // is n3 and n2.
            if (int(notes.size()) == limit) {
                next = textAt(notes.back(), "id");
                break;
            }
            Json n = *it;
            n["at"] = s8(isoOf(intAt(*it, "at")));
            notes.push_back(std::move(n));
        }
    return {200, {{"notes", notes}, {"next", next.isEmpty() ? Json() : Json(s8(next))}}, {}};
}

// Marks the whole box, not just the notes a page has shown.
MomentsBook::Outcome MomentsBook::readInbox(const QString& me) {
    root();
    Json& box = rowsOf(kInboxKind)[s8(me)];
    if (box.is_array())
        for (Json& n : box) n["read"] = true;
    touch(kInboxKind, s8(me));
    return {200, {{"ok", true}}, {}};
}

// Counts as unread every note whose read member is not exactly true, so one lacking it counts too.
MomentsBook::Outcome MomentsBook::badge(const QString& me) {
    root();
    qint64 unread = 0;
    const Json& box = member(member(data_, kInboxKind), s8(me).c_str());
    if (box.is_array())
        for (const Json& n : box)
            if (member(n, "read") != Json(true)) ++unread;
    Json out = {{"unread", unread}};
    // The newest post of a friend that the user may see.
    const QStringList friendList = env_.friendIDs(me);
    const QSet<QString> friendSet(friendList.begin(), friendList.end());
    QStringList others = friendList;
    others.removeAll(me);
    // The walk goes newest first, so the first post that passes is the latest one and ends it.
    // When none passes, latest is left out of the body.
    walk(std::nullopt, &others, [&](const Json& p) {
        const QString author = textAt(p, "author");
        if (author == me || !friendSet.contains(author) || !canSee(me, p)) return true;
        out["latest"] = {{"author", s8(author)}, {"at", s8(isoOf(intAt(p, "at")))}};
        return false;
    });
    return {200, out, {}};
}

// Gives each setting a value even when nothing is stored: empty lists, an empty range and
// strangerTen false. Only cover is left out when unset.
MomentsBook::Outcome MomentsBook::settings(const QString& me) {
    root();
    const Json& s = settingsOf(me);
    Json out = {{"hideFrom", member(s, "hideFrom").is_array() ? member(s, "hideFrom") : Json::array()},
                {"hideThem", member(s, "hideThem").is_array() ? member(s, "hideThem") : Json::array()},
                {"range", s8(textAt(s, "range"))},
                {"strangerTen", member(s, "strangerTen") == Json(true)}};
    if (!textAt(s, "cover").isEmpty()) out["cover"] = shownMedia(s8(textAt(s, "cover")));
    return {200, out, {}};
}

// Replaces the settings as a whole: a body with only a range of "1m" also empties both lists,
// turns strangerTen off and removes the cover. All checks come before the write, so a refusal
// keeps the old settings.
MomentsBook::Outcome MomentsBook::saveSettings(const QString& me, const Json& body) {
    root();
    if (!body.is_object()) return refused(400, "body must be an object");
    const auto hideFrom = idList(member(body, "hideFrom"), kMaxListedUsers);
    const auto hideThem = idList(member(body, "hideThem"), kMaxListedUsers);
    if (!hideFrom || !hideThem) return refused(400, "bad user lists");
    const Json& range = member(body, "range");
    // The empty text is accepted and means no limit, the same as leaving the range out.
    if (!range.is_null() && (!range.is_string() || !QStringList{"", "6m", "1m", "3d"}.contains(textAt(body, "range"))))
        return refused(400, "bad range");
    const Json& ten = member(body, "strangerTen");
    if (!ten.is_null() && !ten.is_boolean()) return refused(400, "bad strangerTen");
    const QString cover = textAt(body, "cover");
    if (!member(body, "cover").is_null() && !member(body, "cover").is_string()) return refused(400, "bad cover");
    if (!cover.isEmpty() && !env_.ownMedia(cover)) return refused(400, "media must be uploaded here");
    Json stored = {{"hideFrom", idsJson(*hideFrom)},
                   {"hideThem", idsJson(*hideThem)},
                   {"range", s8(textAt(body, "range"))},
                   {"strangerTen", ten == Json(true)}};
    if (!cover.isEmpty()) stored["cover"] = storedMedia(member(body, "cover"));
    rowsOf(kSettingsKind)[s8(me)] = stored;
    touch(kSettingsKind, s8(me));
    return settings(me);
}

MomentsBook::Outcome MomentsBook::tags(const QString& me) {
    root();
    const Json& t = member(member(data_, kTagsKind), s8(me).c_str());
    return {200, {{"tags", t.is_array() ? t : Json::array()}}, {}};
}

// Replaces the whole list, so a tag left out is deleted. Posts that name it then match nobody
// through it: an include post loses those readers, and an exclude post no longer holds them back.
MomentsBook::Outcome MomentsBook::saveTags(const QString& me, const Json& body) {
    root();
    const Json& list = member(body, "tags");
    if (!list.is_array()) return refused(400, "tags must be a list");
    if (int(list.size()) > kMaxTags) return refused(413, "too many tags");
    Json stored = Json::array();
    QSet<QString> ids;
    for (const Json& t : list) {
        const QString id = textAt(t, "id"), name = textAt(t, "name");
        // Ids come from the client and must differ within the list, since posts refer to tags by
        // id and one id must not mean two groups.
        if (id.isEmpty() || id.size() > 64 || ids.contains(id)) return refused(400, "bad tag id");
        if (name.trimmed().isEmpty() || name.size() > kMaxTagNameUnits) return refused(400, "bad tag name");
        const auto members = idList(member(t, "members"), kMaxListedUsers);
        if (!members) return refused(400, "bad tag members");
        ids.insert(id);
        stored.push_back({{"id", s8(id)}, {"name", s8(name)}, {"members", idsJson(*members)}});
    }
    // Reached only when every tag has passed, so one bad entry leaves the stored list as it was.
    rowsOf(kTagsKind)[s8(me)] = stored;
    touch(kTagsKind, s8(me));
    return tags(me);
}

}  // namespace fenk::backend
