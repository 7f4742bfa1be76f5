/*
 * Stores moment posts as rows of a SQLite table and keeps those handed out for change in memory
 * until flush. find reads a post into cache_ with its hash and notes the id in handedOut_; flush
 * writes back the noted posts whose hash differs, while add, adopt and remove write at once. Walks
 * list keys from the table in steps and fetch each post through visitKey, which prefers the cached
 * copy. Order and mode filters therefore follow the columns as last written, even where a cached
 * post has changed since. prepare must have run on the database before the other methods are used.
 */
#include "backend/moments/moment_post_table.h"

#include "backend/media/upload_sweep.h"
#include "backend/store/sqlite_db.h"
#include "backend/store/store.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace fenk::backend {

namespace {

// Gives an empty string for a non-object, a missing key or a value of another type. postMode
// relies on this and passes "visibility" on without checking that it is an object.
std::string postText(const Json& post, const char* key) {
    if (!post.is_object()) return {};
    const auto it = post.find(key);
    return it != post.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or fractional "at" counts as 0, so such a post sorts behind every post with a positive
// time.
std::int64_t postAt(const Json& post) {
    if (!post.is_object()) return 0;
    const auto it = post.find("at");
    return it != post.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// No visibility, or one without a text mode, gives the same '' that the column has by default.
std::string postMode(const Json& post) {
    if (!post.is_object()) return {};
    const auto it = post.find("visibility");
    return it != post.end() ? postText(*it, "mode") : std::string();
}

// Keys listed per step of a walk: a page wants a few dozen, a walk that
// filters much (a topic search) goes on in larger steps.
constexpr long long kFirstStep = 64;
// Steps double up to this: 64, 128, 256, 512, 1024, then 1024 each time.
constexpr long long kLargestStep = 1024;

}  // namespace

MomentPostTable::MomentPostTable(Store& store) : store_(store) {}

// The order matters. CREATE TABLE IF NOT EXISTS leaves an older table as it is, so the mode column
// is looked for separately, and the index over mode can be made only once that column exists.
void MomentPostTable::prepare(sql::Db& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS moment_posts(id TEXT NOT NULL PRIMARY KEY, author TEXT NOT NULL,"
        " at INTEGER NOT NULL, body TEXT NOT NULL, mode TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX IF NOT EXISTS moment_posts_by_time ON moment_posts(at, id);"
        "CREATE INDEX IF NOT EXISTS moment_posts_by_author ON moment_posts(author, at, id);");
    bool hasMode = false;
    {
        // The inner block ends this query before the statements below change the schema.
        sql::Stmt columns(db, "SELECT 1 FROM pragma_table_info('moment_posts') WHERE name='mode'");
        hasMode = columns.step();
    }
    // SQLite does not nest BEGIN, so db must have no open transaction here. If the work is cut
    // off, the rollback also takes the column back and the next start repeats it all. Bodies
    // without a text mode keep ''.
    if (!hasMode) {
        // An earlier version's table: each post's mode read out of its body.
        db.exec(
            "BEGIN;"
            "ALTER TABLE moment_posts ADD COLUMN mode TEXT NOT NULL DEFAULT '';"
            "UPDATE moment_posts SET mode = json_extract(body, '$.visibility.mode')"
            " WHERE json_valid(body) AND json_type(body, '$.visibility.mode') = 'text';"
            "CREATE INDEX IF NOT EXISTS moment_posts_by_mode ON moment_posts(author, mode, at, id);"
            "COMMIT;");
    }
    // Serves new tables and those that already had the column; after the step above it finds the
    // index and does nothing.
    db.exec("CREATE INDEX IF NOT EXISTS moment_posts_by_mode ON moment_posts(author, mode, at, id);");
}

// A missing row and a body that doesn't parse both give nullopt, though only the second adds to
// rowsRead_.
std::optional<Json> MomentPostTable::read(const std::string& id) {
    auto& q = store_.db().cached("SELECT body FROM moment_posts WHERE id=?1");
    q.bind(1, id);
    std::optional<Json> out;
    if (q.step()) {
        ++rowsRead_;
        Json post = Json::parse(q.text(0), nullptr, false);
        if (!post.is_discarded()) out = std::move(post);
    }
    // The statement is cached and used again, so it must not stay open on a row.
    q.reset();
    return out;
}

// Inserts the row or replaces its values. author, at and mode are taken from the same post as
// body, so the indexed columns agree with the stored text after each write.
void MomentPostTable::write(const std::string& id, const Json& post) {
    store_.begin();
    store_.db()
        .cached("INSERT INTO moment_posts(id, author, at, body, mode) VALUES(?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(id) DO UPDATE SET author=excluded.author, at=excluded.at, body=excluded.body,"
                " mode=excluded.mode")
        .bind(1, id)
        .bind(2, postText(post, "author"))
        .bind(3, (long long)postAt(post))
        .bind(4, post.dump())
        .bind(5, postMode(post))
        .run();
}

// Values that are not objects are neither written nor counted, and go when posts is emptied: {"a":
// {...}, "b": 3} returns 1. The cached copy is dropped first; otherwise find would go on giving
// the old post and flush could write it over the adopted one.
std::size_t MomentPostTable::adopt(Json& posts) {
    std::size_t n = 0;
    if (posts.is_object())
        for (auto it = posts.begin(); it != posts.end(); ++it) {
            if (!it->is_object()) continue;
            cache_.erase(it.key());
            handedOut_.erase(it.key());
            write(it.key(), *it);
            ++n;
        }
    posts = Json::object();
    return n;
}

// Each call marks the id, even if the caller only reads, because a change through the pointer
// can't be seen until flush compares hashes. The pointer survives other inserts into the map, but
// not the removal of this entry by remove, adopt or the trim in flush.
Json* MomentPostTable::find(const std::string& id) {
    auto it = cache_.find(id);
    if (it == cache_.end()) {
        auto post = read(id);
        if (!post) return nullptr;
        // Taken before the move below, which leaves *post without its content.
        const std::size_t h = std::hash<Json>{}(*post);
        it = cache_.emplace(id, Entry{std::move(*post), h}).first;
    }
    handedOut_.insert(id);
    return &it->second.post;
}

// An id already in use has its row and cached post replaced, and pointers from an earlier find
// then show the new post. The stored hash matches what was written, so flush writes again only
// after a further change.
Json& MomentPostTable::add(const std::string& id, Json post) {
    write(id, post);
    const std::size_t h = std::hash<Json>{}(post);
    Entry& e = cache_[id];
    e = Entry{std::move(post), h};
    handedOut_.insert(id);  // the caller may still change it this turn
    return e.post;
}

// Erasing the cached copy is what keeps flush from inserting the deleted post again. Pointers to
// the post end here.
void MomentPostTable::remove(const std::string& id) {
    cache_.erase(id);
    handedOut_.erase(id);
    store_.begin();
    store_.db().cached("DELETE FROM moment_posts WHERE id=?1").bind(1, id).run();
}

// find opens no transaction, so an edit through its pointer needs this call to bring about the
// commit. An id that isn't cached is not marked, as there would be nothing to write for it.
void MomentPostTable::changed(const std::string& id) {
    if (cache_.count(id)) handedOut_.insert(id);
    store_.begin();  // a commit at the turn's end, which flushes it
}

std::int64_t MomentPostTable::count() {
    auto& q = store_.db().cached("SELECT count(*) FROM moment_posts");
    const std::int64_t n = q.step() ? q.integer(0) : 0;
    q.reset();
    return n;
}

// Pages by key instead of by offset: each step asks for rows strictly below the last key seen.
// Keys compare by at, then id, so with before = (100, "b") the post (100, "a") is visited and
// (100, "b") is not.
void MomentPostTable::walk(const std::optional<Key>& before, const QStringList* authors,
                           const std::function<bool(const Json&)>& visit) {
    // Posts of one author run in the author index's order; of several, the
    // index gives each author's rows and SQLite keeps the newest of them.
    std::string authorsBound;
    const char* sql = "SELECT at, id FROM moment_posts WHERE (at, id) < (?1, ?2) ORDER BY at DESC, id DESC LIMIT ?3";
    if (authors) {
        const QSet<QString> distinct(authors->begin(), authors->end());
        // An empty list means no authors and visits nothing, whereas a null pointer means all
        // posts.
        if (distinct.isEmpty()) return;
        if (distinct.size() == 1) {
            authorsBound = distinct.begin()->toStdString();
            sql = "SELECT at, id FROM moment_posts WHERE author = ?4 AND (at, id) < (?1, ?2)"
                  " ORDER BY at DESC, id DESC LIMIT ?3";
        } else {
            // The authors go in as one JSON text, so the SQL stays the same for any number of them
            // and one cached statement serves all.
            Json list = Json::array();
            for (const QString& a : distinct) list.push_back(a.toStdString());
            authorsBound = list.dump();
            sql = "SELECT at, id FROM moment_posts WHERE author IN (SELECT value FROM json_each(?4))"
                  " AND (at, id) < (?1, ?2) ORDER BY at DESC, id DESC LIMIT ?3";
        }
    }
    Key from = before ? *before : Key{std::numeric_limits<std::int64_t>::max(), std::string()};
    long long step = kFirstStep;
    std::vector<Key> keys;
    while (true) {
        // The keys of a step are listed before any is visited: a visit may
        // walk again (a stranger's ten latest posts) with the same statement.
        keys.clear();
        // Fetched and bound anew in each step, since a walk started inside a visit may have left
        // other values in the same statement.
        auto& q = store_.db().cached(sql);
        q.bind(1, (long long)from.first).bind(2, from.second).bind(3, step);
        if (authors) q.bind(4, authorsBound);
        while (q.step()) keys.emplace_back(q.integer(0), q.text(1));
        q.reset();
        keysRead_ += keys.size();
        for (const Key& k : keys)
            if (!visitKey(k, visit)) return;
        // A short step means the end. With exactly 64 posts the first step is full, and a second
        // one that finds nothing ends the walk.
        if ((long long)keys.size() < step) return;
        from = keys.back();
        step = std::min(step * 2, kLargestStep);
    }
}

// The cached post comes first because its changes may not be in the table yet. A post removed
// since its key was listed, or one that doesn't parse, returns true so that the walk passes over
// it.
bool MomentPostTable::visitKey(const Key& k, const std::function<bool(const Json&)>& visit) {
    if (const auto c = cache_.find(k.second); c != cache_.end()) return visit(c->second.post);
    const auto post = read(k.second);
    return !post || visit(*post);
}

// Merges one sorted stream per mode: with times 9, 4 in one and 7, 5 in another, the visits go 9,
// 7, 5, 4. A mode listed twice would have its posts visited twice. The streams point into modes,
// which must stay unchanged during the call.
void MomentPostTable::walkModes(const std::optional<Key>& before, const std::string& author,
                                const std::vector<ModeRange>& modes, const std::function<bool(const Json&)>& visit) {
    struct Stream {
        const ModeRange* range;
        Key from;
        std::vector<Key> keys;  // listed, newest first, not yet visited
        std::size_t next = 0;
        long long step = kFirstStep;
        bool done = false;
    };
    const Key top = before ? *before : Key{std::numeric_limits<std::int64_t>::max(), std::string()};
    const Key bottom{std::numeric_limits<std::int64_t>::min(), std::string()};
    std::vector<Stream> streams;
    for (const ModeRange& m : modes) streams.push_back({&m, top, {}, 0});
    const auto refill = [&](Stream& s) {
        // Listed before any is visited: a visit may walk again with the same statement.
        s.keys.clear();
        s.next = 0;
        // The lower bound is inclusive, so the post named by oldest is itself visited; bottom lets
        // every key through.
        const Key low = s.range->oldest ? *s.range->oldest : bottom;
        auto& q = store_.db().cached(
            "SELECT at, id FROM moment_posts WHERE author = ?1 AND mode = ?2 AND (at, id) < (?3, ?4)"
            " AND (at, id) >= (?5, ?6) ORDER BY at DESC, id DESC LIMIT ?7");
        q.bind(1, author).bind(2, s.range->mode).bind(3, (long long)s.from.first).bind(4, s.from.second);
        q.bind(5, (long long)low.first).bind(6, low.second).bind(7, s.step);
        while (q.step()) s.keys.emplace_back(q.integer(0), q.text(1));
        q.reset();
        keysRead_ += s.keys.size();
        s.done = (long long)s.keys.size() < s.step;
        if (!s.keys.empty()) s.from = s.keys.back();
        s.step = std::min(s.step * 2, kLargestStep);
    };
    for (Stream& s : streams) refill(s);
    while (true) {
        Stream* newest = nullptr;
        for (Stream& s : streams) {
            // A used-up stream is refilled before the comparison; otherwise its next post could
            // come after older ones from other streams.
            if (s.next == s.keys.size() && !s.done) refill(s);
            if (s.next < s.keys.size() && (!newest || s.keys[s.next] > newest->keys[newest->next])) newest = &s;
        }
        if (!newest) return;
        const Key k = newest->keys[newest->next++];
        if (!visitKey(k, visit)) return;
    }
}

// n = 10 skips nine rows, so an author with nine posts of the mode gives none. The result fits
// ModeRange::oldest to limit a walk to the n newest, where none means no limit; that holds for
// fewer than n posts, but n <= 0 gives none too.
std::optional<MomentPostTable::Key> MomentPostTable::nthNewest(const std::string& author, const std::string& mode,
                                                               int n) {
    if (n <= 0) return std::nullopt;
    auto& q = store_.db().cached(
        "SELECT at, id FROM moment_posts WHERE author = ?1 AND mode = ?2 ORDER BY at DESC, id DESC LIMIT 1 OFFSET ?3");
    q.bind(1, author).bind(2, mode).bind(3, (long long)(n - 1));
    std::optional<Key> out;
    if (q.step()) out = Key{q.integer(0), q.text(1)};
    q.reset();
    keysRead_ += std::size_t(n);
    return out;
}

// The instr test spares parsing posts without file links. Rows and changed cached posts are both
// collected, so a file dropped by an unwritten edit is still reported.
void MomentPostTable::collectFileIds(QSet<QString>& into) {
    auto& q = store_.db().cached("SELECT body FROM moment_posts WHERE instr(body, '/im-api/third/files/') > 0");
    while (q.step()) {
        const Json post = Json::parse(q.text(0), nullptr, false);
        if (!post.is_discarded()) upload_sweep::collectFileIds(post, into);
    }
    q.reset();
    // Posts changed this turn and not yet written.
    for (const std::string& id : handedOut_)
        if (const auto c = cache_.find(id); c != cache_.end()) upload_sweep::collectFileIds(c->second.post, into);
}

// Unchanged posts cost a hash but no write, and a written post gets its new hash so that the next
// flush leaves it alone.
void MomentPostTable::flush() {
    for (const std::string& id : handedOut_) {
        const auto c = cache_.find(id);
        if (c == cache_.end()) continue;
        const std::size_t h = std::hash<Json>{}(c->second.post);
        if (h == c->second.hash) continue;
        write(id, c->second.post);
        c->second.hash = h;
    }
    handedOut_.clear();
    // 2048 cached posts stay; 2049 are cut to 1024, in no particular order, so that the trim
    // doesn't recur at each commit.
    if (cache_.size() <= kCacheCap) return;
    // Everything cached is written now: any post may go.
    while (cache_.size() > kCacheCap / 2) cache_.erase(cache_.begin());
}

}  // namespace fenk::backend
