/*
 * Keeps one user's records in an SQLite file: JSON bodies in a single table, found by kind and id,
 * with a parent for grouping and a sort number for order, plus a table of named counters. open
 * must succeed before the other operations are used, and opening again first closes the file in
 * use. Each operation prepares its own statement and releases it on return. SQL failures are
 * thrown as exceptions, except in open, which reports them through its result and error text. Some
 * queries look inside the bodies with SQLite's JSON functions, so they depend on field names such
 * as status and isRead.
 */
#include "imcore/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace fenk::imcore {

namespace {

// Prepared statement with bound parameters; outside text never enters SQL.
class Stmt {
public:
    // The destructor does not run when a constructor throws, but a failed prepare leaves the
    // statement null, so there is nothing to release.
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s_); }
    // SQLITE_TRANSIENT makes SQLite take its own copy. That is needed because callers bind
    // temporary strings, such as the one made from kind, which are gone before the statement is
    // stepped. Positions count from 1.
    Stmt& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& int64(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // True means a row is ready to read and false means the statement has finished. Anything else,
    // such as a busy or full database, is thrown.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(sqlite3_db_handle(s_)));
    }
    std::string columnText(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        // A NULL column reads as an empty string. The explicit length keeps text that contains a
        // zero byte whole.
        return p ? std::string(p, sqlite3_column_bytes(s_, i)) : std::string();
    }
    int64_t columnInt(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Expects the body as the first column of the query. The rows are all read into memory, so the
// caller can write to the store while going through the result.
std::vector<Json> bodies(Stmt& st) {
    std::vector<Json> out;
    while (st.step()) out.push_back(parseLenient(st.columnText(0)));
    return out;
}

}  // namespace

Store::~Store() {
    close();
}

// Letters, digits and "-" stay, and any other byte becomes "_" and two hex digits: "a_b.c" gives
// "imcore_a_5fb_2ec.db". The underscore is escaped too, so different ids cannot produce the same
// name. Bytes are taken as unsigned, because a negative one would index outside the hex digits.
std::string Store::fileNameFor(const std::string& userID) {
    static const char* hex = "0123456789abcdef";
    std::string out = "imcore_";
    for (unsigned char c : userID) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out + ".db";
}

bool Store::open(const std::string& dataDir, const std::string& userID, std::string& error) {
    close();
    std::string dir = dataDir.empty() ? std::string(".") : dataDir;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    path_ = dir + fileNameFor(userID);
    // SQLite can hand back a connection even when opening fails. It holds the error text, so that
    // is copied first and the connection closed after.
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open store";
        close();
        return false;
    }
    try {
        exec("PRAGMA journal_mode=WAL");
        // WAL commits survive a crash of the process without a flush to disk each.
        exec("PRAGMA synchronous=NORMAL");
        // The key is the kind together with the id, so the same id can be used under two kinds. IF
        // NOT EXISTS lets an existing file be opened again with its data kept.
        exec(
            "CREATE TABLE IF NOT EXISTS docs (kind TEXT NOT NULL, id TEXT NOT NULL, "
            "parent TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL DEFAULT 0, body TEXT NOT NULL, "
            "PRIMARY KEY (kind, id))");
        // Matches the queries that filter by kind and parent and order by sort, so a page of a
        // long history is found without sorting all of it.
        exec("CREATE INDEX IF NOT EXISTS docs_parent ON docs (kind, parent, sort)");
        // Holds only the rows whose status is 1, so it stays small however many messages are
        // stored. It serves sendingMessages.
        exec(
            "CREATE INDEX IF NOT EXISTS docs_sending ON docs (kind) "
            "WHERE json_extract(body, '$.status') = 1");
        exec("CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    } catch (const std::exception& e) {
        error = e.what();
        close();
        return false;
    }
    return true;
}

// Clearing the pointer makes a second call harmless, which matters because open and the destructor
// both call this. Statements must be finished first, or SQLite refuses to close.
void Store::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void Store::exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied and freed before the throw, which would
        // otherwise leak it.
        std::string what = msg ? msg : "sqlite error";
        sqlite3_free(msg);
        throw std::runtime_error("store: " + what);
    }
}

// Replaces the whole row, parent and sort included: a caller that changes only the body must pass
// the other two again, or they fall to what it gives here. The replaced row also gets a new rowid,
// so list places it after others with an equal sort.
void Store::put(const char* kind, const std::string& id, const Json& body,
                const std::string& parent, int64_t sort) {
    Stmt(db_, "INSERT OR REPLACE INTO docs (kind, id, parent, sort, body) VALUES (?, ?, ?, ?, ?)")
        .text(1, kind)
        .text(2, id)
        .text(3, parent)
        .int64(4, sort)
        .text(5, body.dump())
        .step();
}

std::optional<Json> Store::get(const char* kind, const std::string& id) const {
    Stmt st(db_, "SELECT body FROM docs WHERE kind = ? AND id = ?");
    st.text(1, kind).text(2, id);
    if (!st.step()) return std::nullopt;
    return parseLenient(st.columnText(0));
}

std::vector<Json> Store::list(const char* kind, const std::optional<std::string>& parent,
                              bool descending, int64_t limit) const {
    // The rowid settles ties, so rows with the same sort come in the order they were last written.
    const std::string order =
        descending ? " ORDER BY sort DESC, rowid DESC" : " ORDER BY sort, rowid";
    const std::string sql = std::string("SELECT body FROM docs WHERE kind = ?") +
                            (parent ? " AND parent = ?" : "") + order + " LIMIT ?";
    Stmt st(db_, sql.c_str());
    st.text(1, kind);
    int i = 2;
    // The limit's position depends on the parent: third when there is one, second when not. SQLite
    // takes a negative limit as no limit.
    if (parent) st.text(i++, *parent);
    st.int64(i, limit);
    return bodies(st);
}

// Pages through one parent's rows. The bound itself is left out, so the last sort received can be
// the next bound. With sorts 1 to 10, a bound of 7 and a limit of 3, below gives 6, 5, 4 and above
// gives 8, 9, 10.
std::vector<Json> Store::listSorted(const char* kind, const std::string& parent, int64_t bound,
                                    bool below, int64_t limit) const {
    const char* sql = below ? "SELECT body FROM docs WHERE kind = ? AND parent = ? AND sort < ? "
                              "ORDER BY sort DESC LIMIT ?"
                            : "SELECT body FROM docs WHERE kind = ? AND parent = ? AND sort > ? "
                              "ORDER BY sort ASC LIMIT ?";
    Stmt st(db_, sql);
    st.text(1, kind).text(2, parent).int64(3, bound).int64(4, limit);
    return bodies(st);
}

// Starts at the highest sort and stops at the first message that was sent successfully and has a
// server id. Local numbers of unsent messages are passed over. coalesce treats a missing id like
// an empty one. Returns 0 when none qualifies.
int64_t Store::newestDeliveredSeq(const std::string& conversationID) const {
    Stmt st(db_,
            "SELECT sort FROM docs WHERE kind = 'message' AND parent = ? "
            "AND json_extract(body, '$.status') = 2 "
            "AND coalesce(json_extract(body, '$.serverMsgID'), '') <> '' "
            "ORDER BY sort DESC LIMIT 1");
    st.text(1, conversationID);
    return st.step() ? st.columnInt(0) : 0;
}

std::vector<Json> Store::sendingMessages() const {
    // The condition repeats the index's own, literally, so that SQLite uses it.
    Stmt st(db_,
            "SELECT body FROM docs WHERE kind = 'message' AND json_extract(body, '$.status') = 1 "
            "ORDER BY sort");
    return bodies(st);
}

std::vector<std::string> Store::markRead(const std::string& conversationID,
                                         const std::string& userID, bool own, int64_t upToSeq,
                                         size_t keep) {
    // A message's sort key is its seq; a JSON true reads back as 1. Own
    // messages count only once the server has them (status 2): an unsent
    // one's local seq says nothing of what was read.
    const char* sql = own ? "UPDATE docs SET body = json_set(body, '$.isRead', json('true')) "
                            "WHERE kind = 'message' AND parent = ? AND sort <= ? "
                            "AND json_extract(body, '$.sendID') IS ? "
                            "AND json_extract(body, '$.status') = 2 "
                            "AND json_extract(body, '$.isRead') IS NOT 1 RETURNING id, sort"
                          : "UPDATE docs SET body = json_set(body, '$.isRead', json('true')) "
                            "WHERE kind = 'message' AND parent = ? AND sort <= ? "
                            "AND json_extract(body, '$.sendID') IS NOT ? "
                            "AND json_extract(body, '$.isRead') IS NOT 1 RETURNING id, sort";
    // IS and IS NOT also work with NULL, so a message without an isRead field counts as unread and
    // is updated. json('true') stores a real JSON true. Rows already read are left out of the
    // update and of the result.
    Stmt st(db_, sql);
    st.text(1, conversationID).int64(2, upToSeq).text(3, userID);
    std::vector<std::pair<int64_t, std::string>> changed;
    while (st.step()) changed.emplace_back(st.columnInt(1), st.columnText(0));
    // All matching rows are marked, but only the newest few ids are returned. RETURNING promises
    // no order, so the seqs are sorted here: 4, 9, 7, 2 with keep 2 gives the ids of 9 and 7.
    const size_t kept = std::min(keep, changed.size());
    std::partial_sort(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(kept),
                      changed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    out.reserve(kept);
    for (size_t i = 0; i < kept; ++i) out.push_back(std::move(changed[i].second));
    return out;
}

// The result tells whether the row existed, taken from the number of rows the delete just changed,
// so no other statement may run in between.
bool Store::remove(const char* kind, const std::string& id) {
    Stmt(db_, "DELETE FROM docs WHERE kind = ? AND id = ?").text(1, kind).text(2, id).step();
    return sqlite3_changes(db_) > 0;
}

// No parent clears the whole kind, while an empty string as parent clears only the rows stored
// without one. The two must not be mixed up.
void Store::removeAll(const char* kind, const std::optional<std::string>& parent) {
    if (parent)
        Stmt(db_, "DELETE FROM docs WHERE kind = ? AND parent = ?")
            .text(1, kind)
            .text(2, *parent)
            .step();
    else
        Stmt(db_, "DELETE FROM docs WHERE kind = ?").text(1, kind).step();
}

// A name never bumped reads as 0.
int64_t Store::counter(const std::string& name) const {
    Stmt st(db_, "SELECT value FROM counters WHERE name = ?");
    st.text(1, name);
    return st.step() ? st.columnInt(0) : 0;
}

// The first call for a name stores 1, and later ones add 1. The new value is read back by a second
// statement, so another bump of the same name must not come in between.
int64_t Store::bump(const std::string& name) {
    Stmt(db_,
         "INSERT INTO counters (name, value) VALUES (?, 1) "
         "ON CONFLICT(name) DO UPDATE SET value = value + 1")
        .text(1, name)
        .step();
    return counter(name);
}

}  // namespace fenk::imcore
