#pragma once
// The moment posts as the server keeps them: rows of the store's table
// moment_posts (id, author, at, visibility mode, body), indexed by id, by
// (at, id), by (author, at, id) and by (author, mode, at, id), so a page or
// an album reads the rows it shows - an album only those of the modes its
// viewer may see - and the program holds none of the million posts a year
// makes until asked.
//
// A post read for change (find) stays in a small cache until the turn's
// commit writes it when it changed (compared by hash) - the turn's
// transaction, like every other change. A post added or removed goes to the
// table at once (in the open transaction, which this connection's own reads
// see), so walks over the indexes see it in the same turn. Pointers handed
// out are good until the next commit; the cache is trimmed there.
#include "util/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fenk::backend {

class Store;
namespace sql {
class Db;
}

class MomentPostTable {
public:
    using Key = std::pair<std::int64_t, std::string>;  // (at, id)
    // Posts kept read between commits at most (besides the changed ones).
    static constexpr std::size_t kCacheCap = 2048;

    explicit MomentPostTable(Store& store);

    // Makes the table and its indexes in db; a table of an earlier version,
    // without the visibility mode column, gets it filled from the posts in
    // one transaction, once.
    static void prepare(sql::Db& db);

    // Moves the posts of an object (id -> post, as documents kept them) into
    // the table and empties it; how many.
    std::size_t adopt(Json& posts);
    // The post of an id, for reading or change; null when none.
    Json* find(const std::string& id);
    // A new post under its id (its "author" and "at" are its index columns).
    Json& add(const std::string& id, Json post);
    void remove(const std::string& id);
    // The caller changed the post found for id: the turn's commit writes it.
    void changed(const std::string& id);
    std::int64_t count();

    // Visits posts newest first by (at, id), below before when given, of
    // these authors (every post when null), until visit answers false. The
    // post visited is good for the call only.
    void walk(const std::optional<Key>& before, const QStringList* authors,
              const std::function<bool(const Json&)>& visit);
    // One author's posts of some visibility modes only, newest first by (at,
    // id), below before when given, until visit answers false: each mode's
    // rows come from its own stretch of the index, merged by time, so the
    // rows of other modes are never read. A mode may name the oldest post
    // it goes down to.
    struct ModeRange {
        std::string mode;
        std::optional<Key> oldest;
    };
    void walkModes(const std::optional<Key>& before, const std::string& author, const std::vector<ModeRange>& modes,
                   const std::function<bool(const Json&)>& visit);
    // The key of the author's nth newest post of a mode (from 1); none when
    // there are fewer.
    std::optional<Key> nthNewest(const std::string& author, const std::string& mode, int n);
    // The uploaded files (32-hex ids) the posts' texts name.
    void collectFileIds(QSet<QString>& into);

    // Writes the changed posts; trims the cache. Called at each commit.
    void flush();

    // Rows of posts read from the table, and index entries listed by walks (tests).
    std::size_t rowsRead() const { return rowsRead_; }
    std::size_t keysRead() const { return keysRead_; }
    std::size_t cached() const { return cache_.size(); }

private:
    struct Entry {
        Json post;
        std::size_t hash = 0;  // of the post as last written or read
    };
    std::optional<Json> read(const std::string& id);
    // Visits the post of a key listed by a walk (the cached one first); false: stop.
    bool visitKey(const Key& key, const std::function<bool(const Json&)>& visit);
    void write(const std::string& id, const Json& post);

    Store& store_;
    std::unordered_map<std::string, Entry> cache_;
    std::unordered_set<std::string> handedOut_;  // found for change since the last flush
    std::size_t rowsRead_ = 0;
    std::size_t keysRead_ = 0;
};

}  // namespace fenk::backend
