#pragma once
// The back end's data on disk: one SQLite database (WAL) in the state folder,
// with uploaded files beside it under "files/".
//
// Kinds of rows:
//  - messages: a real table keyed by (conversation, seq), see MessageLog;
//  - the accepted edits of live notes, appended to note_ops (see NoteLiveHub);
//  - moment posts, stories and accounts, tables read by the page or the
//    row (MomentPostTable, StoryTable, AccountTable), never loaded whole;
//  - documents: small JSON records keyed by (kind, key). The route-visible
//    ones are cached in data() (kind -> value, as routes have always read it):
//    an object kind keeps one row per member, any other value one row. The
//    program's own records (sessions, conversations, files) have
//    kinds starting with "." and are not in data().
//
// Writing: every change runs inside the current event-loop turn's transaction,
// which commit() ends before anything is answered. Routes write through it so:
//   Json& mine = server.store.edit("moments", userID);  // cached member, marked
//   mine["text"] = ...;                                 // committed before the reply
// or change server.data[kind] and call server.store.touch(kind[, key]).
// A touched kind is compared row by row with what was last written (by hash),
// and only the changed rows are written. A kind declared keyed (keepKeyed())
// is neither hashed nor compared: its owner adds members through edit(),
// removes them through drop() and touches each it changes, so a commit costs
// what changed, not the size of the kind (a million posts). Every request that may change data
// (HTTP other than GET, relay frames other than the message path) touches all
// kinds, so a route that forgets to touch still loses nothing; a route that
// writes only through edit()/touch() says so with touchesComplete(), and its
// request then compares just what it touched (comparing every kind costs
// milliseconds once the data is large).
//
// Answers and pushes that must wait for the commit go through afterCommit():
// they run in order once the turn's changes are durable. A commit writes the
// log without waiting for the disk (a killed program keeps what it wrote);
// the log is synced by a thread of its own (LogSyncer), one sync covering
// every commit made while the one before it ran, and the answers of a commit
// are sent once a sync covering it is done. The loop never waits for the disk.
// A turn that ends while a sync runs keeps its changes in the open transaction;
// the sync's end commits all the turns held meanwhile as one (group commit).
// A request that only moves counters (a view mark) may ask for a light
// commit: answered without waiting for a sync, synced with the next one, at
// most a second later.
#include "backend/store/log_syncer.h"
#include "backend/store/sqlite_db.h"
#include "backend/store/wal_checkpointer.h"
#include "util/json.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fenk::backend {

// Makes room for n members in an object without copying them: the members
// are pairs with a const key, which a vector growing copies deeply instead of
// moving (a million posts copied at each doubling). The values move; only
// the keys are copied.
void reserveMoving(Json& object, size_t n);

class Store : public QObject {
public:
    explicit Store(QObject* parent = nullptr);  // in memory until open()
    ~Store() override;

    // Opens (makes) the store in folder: "store.db" and "files/". Throws
    // std::runtime_error when it cannot.
    void open(const QString& folder);
    // Empty while in memory (files are then kept in memory too).
    QString folder() const { return folder_; }
    // Whether the store was set up before (a program start after the first).
    bool initialized();
    void markInitialized();

    // --- route documents ---
    Json& data() { return data_; }
    void touch(std::string_view kind);
    void touch(std::string_view kind, std::string_view key);
    void touchAll();
    // The request at hand changed nothing but what it touched: its reply need
    // not compare every kind. Taken (and cleared) once per request.
    void touchesComplete() { touchesComplete_ = true; }
    bool takeTouchesComplete() { return std::exchange(touchesComplete_, false); }
    // The request at hand writes counters only: its commit skips the disk
    // sync (see above). Call before writing; ignored when other changes are
    // already pending, which keep their full commit. Taken by the next commit.
    void lightCommit() { light_ = !pending() && waiting_.empty(); }
    // Light commits no sync was asked for yet (tests).
    bool unsynced() const { return unsynced_; }
    // Commits whose answers still wait for their sync (tests).
    bool awaitingSync() const { return !durable_.empty(); }
    // data()[kind][key] (kind made an object when it is not), marked changed.
    Json& edit(std::string_view kind, std::string_view key);
    // Removes data()[kind][key], marked changed. In a keyed kind the last
    // member takes its place (the order of a keyed kind is not kept): that
    // member's key is returned, empty when none moved.
    std::string drop(std::string_view kind, std::string_view key);
    // Moves kind's value out of data() (an empty object left in its place)
    // and deletes its rows in the turn's transaction: a kind that moved to a
    // table of its own.
    Json takeKind(std::string_view kind);
    // Declares kind keyed (see above); before loadDocs().
    void keepKeyed(std::string_view kind);
    // Fills data() from the database (at start).
    void loadDocs();

    // --- the program's own records (kinds starting with ".") ---
    void put(std::string_view kind, std::string_view key, const Json& value);
    void erase(std::string_view kind, std::string_view key);
    std::vector<std::pair<std::string, Json>> records(std::string_view kind);
    // The same one at a time, none kept (100,000 accounts at once were a
    // peak of 150 MB at start); visit must not use the database.
    void eachRecord(std::string_view kind, const std::function<void(const std::string& key, const Json& value)>& visit);
    std::optional<Json> record(std::string_view kind, std::string_view key);

    // --- the turn's transaction ---
    sql::Db& db() { return db_; }
    // Opens the turn's transaction when none is open; every write calls it.
    void begin();
    bool pending() const { return inTransaction_ || !touched_.empty() || allTouched_; }
    // Writes the touched documents, runs the flushers and commits; then runs
    // what waited for it. Ends the program when the disk refuses the commit:
    // nothing may be answered as stored that is not. Commits what earlier
    // turns held too (below).
    void commit() { commitTurn(false); }
    // Whether the last commit wrote what must be synced before it is answered (not a light one).
    bool lastCommitWrote() const { return lastWrote_; }
    // Runs fn once what changed so far is committed and synced (at once when
    // nothing is pending or unsynced).
    void afterCommit(std::function<void()> fn);
    // Called at each commit before the documents are written; all: every kind was touched.
    void addFlusher(std::function<void(bool all)> flusher) { flushers_.push_back(std::move(flusher)); }
    // Commits done and disk syncs of the log done (tests, benchmarks).
    qint64 commits() const { return commits_; }
    qint64 syncs() const { return syncer_ ? syncer_->syncs() : 0; }

private:
    struct KindRows {
        std::unordered_map<std::string, size_t> rows;  // key -> hash of the value last written
        // A keyed kind: no hashes; where each member sits in the object, and
        // the storage and size that was placed (any other means members
        // were added or removed behind the store: placed again).
        bool keyed = false;
        bool synced = false;  // the database holds what data() holds (loaded or written whole)
        std::unordered_map<std::string, size_t> place;
        const void* base = nullptr;
        size_t count = 0;
    };
    KindRows& rowsOf(const std::string& kind);
    void placeAll(KindRows& k, Json::object_t& members);
    Json* keyedMember(KindRows& k, Json& all, const std::string& member);
    void writeKeyed(const std::string& kind, KindRows& k);
    void writeTouchedKeyed(const std::string& kind, KindRows& k, Json& all, const std::vector<std::string>& keys);
    void schema();
    void scheduleCommit();
    // The end of a turn's commit. mayHold: while every sync thread is busy,
    // the turn's changes stay in the open transaction and its answers keep
    // waiting; the first sync to end commits everything held at once for the
    // next sync. A sync covers a commit only once it returned, so committing
    // each such turn apart would not answer anything sooner, and wrote the
    // same pages to the log again at every turn.
    void commitTurn(bool mayHold);
    // A new commit's sync would wait for one that runs.
    bool syncRunning() const { return syncer_ && requested_ > synced_ && syncer_->saturated(); }
    void requestSync(qint64 upTo);
    void writeKind(const std::string& kind);
    void writeRow(const std::string& kind, const std::string& key, const Json* value);

    sql::Db db_;
    QString folder_;
    Json data_ = Json::object();
    std::unordered_map<std::string, KindRows> written_;  // what the database holds of data_
    std::unordered_set<std::string> keyedKinds_;
    std::unordered_map<std::string, std::vector<std::string>> touched_;  // kind -> keys (empty: all)
    bool allTouched_ = false;
    bool touchesComplete_ = false;
    bool light_ = false;
    bool unsynced_ = false;
    bool inTransaction_ = false;
    bool scheduled_ = false;
    bool committing_ = false;
    bool lastWrote_ = false;
    qint64 commits_ = 0;
    std::vector<std::function<void()>> waiting_;
    // Answers of commits written but not yet synced, with the commit each waits for.
    std::deque<std::pair<qint64, std::function<void()>>> durable_;
    qint64 synced_ = 0;     // the last commit a sync covers
    qint64 requested_ = 0;  // the last commit a sync was asked for
    std::unique_ptr<LogSyncer> syncer_;
    void logSynced(qint64 upTo);
    void whenSynced(std::function<void()> fn);
    std::vector<std::function<void(bool)>> flushers_;
    // The log is copied into the database by a thread of its own, woken by
    // commits (in memory: nothing to copy): a send never waits for that.
    QTimer checkpoint_;
    std::unique_ptr<WalCheckpointer> checkpointer_;
    // Asks for the sync of what light commits wrote; started by the first
    // of them, not pushed back by the next ones.
    QTimer sync_;
    void syncNow();
};

}  // namespace fenk::backend
