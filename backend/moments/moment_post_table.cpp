#include "backend/moments/moment_post_table.h"

#include "backend/media/upload_sweep.h"
#include "backend/store/store.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace fenk::backend {

namespace {

std::string postText(const Json& post, const char* key) {
    if (!post.is_object()) return {};
    const auto it = post.find(key);
    return it != post.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t postAt(const Json& post) {
    if (!post.is_object()) return 0;
    const auto it = post.find("at");
    return it != post.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Keys listed per step of a walk: a page wants a few dozen, a walk that
// filters much (a topic search) goes on in larger steps.
constexpr long long kFirstStep = 64;
constexpr long long kLargestStep = 1024;

}  // namespace

MomentPostTable::MomentPostTable(Store& store) : store_(store) {}

std::optional<Json> MomentPostTable::read(const std::string& id) {
    auto& q = store_.db().cached("SELECT body FROM moment_posts WHERE id=?1");
    q.bind(1, id);
    std::optional<Json> out;
    if (q.step()) {
        ++rowsRead_;
        Json post = Json::parse(q.text(0), nullptr, false);
        if (!post.is_discarded()) out = std::move(post);
    }
    q.reset();
    return out;
}

void MomentPostTable::write(const std::string& id, const Json& post) {
    store_.begin();
    store_.db()
        .cached("INSERT INTO moment_posts(id, author, at, body) VALUES(?1, ?2, ?3, ?4)"
                " ON CONFLICT(id) DO UPDATE SET author=excluded.author, at=excluded.at, body=excluded.body")
        .bind(1, id)
        .bind(2, postText(post, "author"))
        .bind(3, (long long)postAt(post))
        .bind(4, post.dump())
        .run();
}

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

Json* MomentPostTable::find(const std::string& id) {
    auto it = cache_.find(id);
    if (it == cache_.end()) {
        auto post = read(id);
        if (!post) return nullptr;
        const std::size_t h = std::hash<Json>{}(*post);
        it = cache_.emplace(id, Entry{std::move(*post), h}).first;
    }
    handedOut_.insert(id);
    return &it->second.post;
}

Json& MomentPostTable::add(const std::string& id, Json post) {
    write(id, post);
    const std::size_t h = std::hash<Json>{}(post);
    Entry& e = cache_[id];
    e = Entry{std::move(post), h};
    handedOut_.insert(id);  // the caller may still change it this turn
    return e.post;
}

void MomentPostTable::remove(const std::string& id) {
    cache_.erase(id);
    handedOut_.erase(id);
    store_.begin();
    store_.db().cached("DELETE FROM moment_posts WHERE id=?1").bind(1, id).run();
}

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

void MomentPostTable::walk(const std::optional<Key>& before, const QStringList* authors,
                           const std::function<bool(const Json&)>& visit) {
    // Posts of one author run in the author index's order; of several, the
    // index gives each author's rows and SQLite keeps the newest of them.
    std::string authorsBound;
    const char* sql = "SELECT at, id FROM moment_posts WHERE (at, id) < (?1, ?2) ORDER BY at DESC, id DESC LIMIT ?3";
    if (authors) {
        const QSet<QString> distinct(authors->begin(), authors->end());
        if (distinct.isEmpty()) return;
        if (distinct.size() == 1) {
            authorsBound = distinct.begin()->toStdString();
            sql = "SELECT at, id FROM moment_posts WHERE author = ?4 AND (at, id) < (?1, ?2)"
                  " ORDER BY at DESC, id DESC LIMIT ?3";
        } else {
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
        auto& q = store_.db().cached(sql);
        q.bind(1, (long long)from.first).bind(2, from.second).bind(3, step);
        if (authors) q.bind(4, authorsBound);
        while (q.step()) keys.emplace_back(q.integer(0), q.text(1));
        q.reset();
        keysRead_ += keys.size();
        for (const Key& k : keys) {
            if (const auto c = cache_.find(k.second); c != cache_.end()) {
                if (!visit(c->second.post)) return;
                continue;
            }
            const auto post = read(k.second);
            if (post && !visit(*post)) return;
        }
        if ((long long)keys.size() < step) return;
        from = keys.back();
        step = std::min(step * 2, kLargestStep);
    }
}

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
    if (cache_.size() <= kCacheCap) return;
    // Everything cached is written now: any post may go.
    while (cache_.size() > kCacheCap / 2) cache_.erase(cache_.begin());
}

}  // namespace fenk::backend
