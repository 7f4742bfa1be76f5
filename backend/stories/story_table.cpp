/*
 * Keeps each story as JSON text in an SQLite row, with owner, times and a square flag copied into
 * columns so that queries can filter and sort without parsing. A second table maps uploaded files
 * to the story whose media names them, and add, remove and removeExpired change both tables
 * together, calling begin_ first when there is one. Reads use cached statements, which are reset
 * after use so they can run again.
 */
#include "backend/stories/story_table.h"

#include "backend/media/upload_sweep.h"
#include "util/json_safe.h"

#include <limits>

namespace fenk::backend {

namespace {

// Decides the square column, which squareNewestFirst filters on; a story without a visibility mode
// stays off the square.
bool onSquare(const Json& story) {
    return jsafe::text(jsafe::object(story, "visibility"), "mode") == "square";
}

// Rows squareNewestFirst fetches at a time, which bounds what is read in vain when a visit stops
// early.
constexpr long long kSquareStep = 64;

}  // namespace

// stories_on_square covers only rows with square = 1, so a query has to state that condition to
// use it. A file is the primary key of story_files and thus belongs to one story at a time.
const char* StoryTable::schema() {
    return "CREATE TABLE IF NOT EXISTS stories(id TEXT NOT NULL PRIMARY KEY, owner TEXT NOT NULL,"
           " at INTEGER NOT NULL, expires INTEGER NOT NULL, square INTEGER NOT NULL, body TEXT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS stories_by_owner ON stories(owner, at, id);"
           "CREATE INDEX IF NOT EXISTS stories_by_expiry ON stories(expires, id);"
           "CREATE INDEX IF NOT EXISTS stories_on_square ON stories(at, id) WHERE square = 1;"
           "CREATE TABLE IF NOT EXISTS story_files(file TEXT NOT NULL PRIMARY KEY, story TEXT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS story_files_by_story ON story_files(story);";
}

QSet<QString> StoryTable::filesOf(const Json& story) {
    QSet<QString> out;
    upload_sweep::collectFileIds(jsafe::member(story, "media"), out);
    return out;
}

StoryTable::StoryTable(sql::Db* db, std::function<void()> begin) : db_(db), begin_(std::move(begin)) {
    // With a store's connection the tables must exist already; only the table's own in-memory
    // connection gets the schema here.
    if (db_) return;
    own_ = std::make_unique<sql::Db>();
    own_->open(QStringLiteral(":memory:"));
    own_->exec(schema());
}

std::optional<Json> StoryTable::parsed(const std::string& body) {
    // Counted before parsing, so a row with unreadable text counts as read too.
    ++rowsRead_;
    Json story = Json::parse(body, nullptr, false);
    if (story.is_discarded() || !story.is_object()) return std::nullopt;
    return story;
}

std::size_t StoryTable::adopt(Json& stories) {
    std::size_t n = 0;
    if (stories.is_object())
        for (auto it = stories.begin(); it != stories.end(); ++it)
            if (it->is_object()) {
                add(it.key(), *it);
                ++n;
            }
    // Emptied whatever it held: entries that are not objects are dropped without being counted.
    stories = Json::object();
    return n;
}

std::optional<Json> StoryTable::find(const std::string& id) {
    auto& q = db().cached("SELECT body FROM stories WHERE id=?1");
    q.bind(1, id);
    std::optional<Json> out;
    if (q.step()) out = parsed(q.text(0));
    // A statement left in the middle of its rows would keep SQLite's read open.
    q.reset();
    return out;
}

void StoryTable::add(const std::string& id, const Json& story) {
    // remove calls begin_ again, so it must accept being called while the transaction is already
    // open.
    if (begin_) begin_();
    // Clears an earlier row of the same id, which the plain INSERT would collide with, together
    // with file rows the new story may no longer name.
    remove(id);
    db().cached("INSERT INTO stories(id, owner, at, expires, square, body) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, id)
        .bind(2, jsafe::text(story, "owner"))
        .bind(3, (long long)jsafe::integer(story, "at"))
        .bind(4, (long long)jsafe::integer(story, "expires"))
        .bind(5, onSquare(story) ? 1LL : 0LL)
        .bind(6, story.dump())
        .run();
    // When two stories name the same file, the one added last takes it over.
    for (const QString& file : filesOf(story))
        db().cached("INSERT OR REPLACE INTO story_files(file, story) VALUES(?1, ?2)")
            .bind(1, file.toStdString())
            .bind(2, id)
            .run();
}

void StoryTable::remove(const std::string& id) {
    if (begin_) begin_();
    db().cached("DELETE FROM stories WHERE id=?1").bind(1, id).run();
    db().cached("DELETE FROM story_files WHERE story=?1").bind(1, id).run();
}

std::vector<Json> StoryTable::ofOwners(const std::vector<std::string>& owners, std::int64_t now) {
    std::vector<Json> out;
    if (owners.empty()) return out;
    // One owner reads its index range; several, each theirs in one statement.
    std::string bound = owners.front();
    // Several owners travel as one JSON text, such as ["u1","u2"], which json_each turns back into
    // rows; a single owner is bound as it is. An owner listed twice does not double the stories.
    if (owners.size() > 1) {
        Json list = Json::array();
        for (const std::string& o : owners) list.push_back(o);
        bound = list.dump();
    }
    auto& q = owners.size() == 1
                  ? db().cached("SELECT body FROM stories WHERE owner = ?1 AND expires > ?2 ORDER BY owner, at, id")
                  : db().cached("SELECT body FROM stories WHERE owner IN (SELECT value FROM json_each(?1))"
                                " AND expires > ?2 ORDER BY owner, at, id");
    q.bind(1, bound).bind(2, (long long)now);
    while (q.step())
        if (auto s = parsed(q.text(0))) out.push_back(std::move(*s));
    q.reset();
    return out;
}

std::int64_t StoryTable::postedSince(const std::string& owner, std::int64_t since) {
    auto& q = db().cached("SELECT count(*) FROM stories WHERE owner=?1 AND at > ?2");
    q.bind(1, owner).bind(2, (long long)since);
    const std::int64_t n = q.step() ? q.integer(0) : 0;
    q.reset();
    return n;
}

void StoryTable::squareNewestFirst(const std::function<bool(const Json&)>& visit) {
    // Starts above real posting times, so the first step begins at the newest story.
    Key from{std::numeric_limits<std::int64_t>::max(), std::string()};
    std::vector<std::pair<Key, std::string>> rows;
    while (true) {
        // Listed before visiting: a visit reads the table again.
        rows.clear();
        // Each step goes on from the last (at, id) pair instead of an offset: after (1000, "b")
        // come (1000, "a") and then older times, so stories posted at the same moment are neither
        // skipped nor repeated.
        auto& q = db().cached("SELECT at, id, body FROM stories WHERE square = 1 AND (at, id) < (?1, ?2)"
                              " ORDER BY at DESC, id DESC LIMIT ?3");
        q.bind(1, (long long)from.first).bind(2, from.second).bind(3, kSquareStep);
        while (q.step()) rows.push_back({{q.integer(0), q.text(1)}, q.text(2)});
        q.reset();
        for (const auto& [key, body] : rows)
            if (auto s = parsed(body); s && !visit(*s)) return;
        // A short step was the last one; a full step of 64 needs another query to find out.
        if ((long long)rows.size() < kSquareStep) return;
        from = rows.back().first;
    }
}

void StoryTable::removeExpired(std::int64_t now) {
    if (begin_) begin_();
    // The file rows go first, because the subquery finds them through the stories that the next
    // statement deletes.
    db().cached("DELETE FROM story_files WHERE story IN (SELECT id FROM stories WHERE expires <= ?1)")
        .bind(1, (long long)now)
        .run();
    db().cached("DELETE FROM stories WHERE expires <= ?1").bind(1, (long long)now).run();
}

std::vector<std::string> StoryTable::expiredBy(std::int64_t now) {
    std::vector<std::string> out;
    auto& q = db().cached("SELECT id FROM stories WHERE expires <= ?1 ORDER BY expires, id");
    q.bind(1, (long long)now);
    while (q.step()) out.push_back(q.text(0));
    q.reset();
    return out;
}

std::string StoryTable::storyOfFile(const QString& fileID) {
    auto& q = db().cached("SELECT story FROM story_files WHERE file=?1");
    q.bind(1, fileID.toStdString());
    std::string out = q.step() ? q.text(0) : std::string();
    q.reset();
    return out;
}

void StoryTable::collectFileIds(QSet<QString>& into) {
    // The text search spares parsing stories without uploads; it works because dump writes slashes
    // unescaped. Unlike filesOf, this looks through the whole story and not only its media.
    auto& q = db().cached("SELECT body FROM stories WHERE instr(body, '/im-api/third/files/') > 0");
    while (q.step()) {
        const Json story = Json::parse(q.text(0), nullptr, false);
        if (!story.is_discarded()) upload_sweep::collectFileIds(story, into);
    }
    q.reset();
}

std::int64_t StoryTable::count() {
    auto& q = db().cached("SELECT count(*) FROM stories");
    const std::int64_t n = q.step() ? q.integer(0) : 0;
    q.reset();
    return n;
}

}  // namespace fenk::backend
