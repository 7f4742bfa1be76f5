#pragma once
// The stories as the server keeps them: rows of the table stories (id,
// owner, at, expires, square, body) with the uploaded files each names in
// story_files, indexed by owner and time, by time among square stories and
// by expiry, so the story routes read the rows they answer with and the
// program holds none of a day's stories until asked.
//
// A story does not change once published (views and comments are kept
// apart), so rows are written when added and deleted when removed, in the
// store's transaction of the turn; reads hand out copies. Without a store's
// connection the table keeps a connection of its own in memory.
#include "backend/store/sqlite_db.h"
#include "util/json.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fenk::backend {

class StoryTable {
public:
    using Key = std::pair<std::int64_t, std::string>;  // (at or expires, id)

    // db: the store's connection and begin its turn's transaction; null: in memory.
    StoryTable(sql::Db* db, std::function<void()> begin);

    // Moves the stories of an object (id -> story) into the table and empties it.
    std::size_t adopt(Json& stories);
    std::optional<Json> find(const std::string& id);
    void add(const std::string& id, const Json& story);
    void remove(const std::string& id);
    // Stories of these owners up after now, by owner, then (at, id).
    std::vector<Json> ofOwners(const std::vector<std::string>& owners, std::int64_t now);
    // How many of owner's stories were posted after since.
    std::int64_t postedSince(const std::string& owner, std::int64_t since);
    // Square stories newest first by (at, id) until visit answers false.
    void squareNewestFirst(const std::function<bool(const Json&)>& visit);
    // Ids of the stories expired by now, soonest first.
    std::vector<std::string> expiredBy(std::int64_t now);
    // Deletes them all in one pass.
    void removeExpired(std::int64_t now);
    // The story naming an uploaded file (its 32-hex id); empty when none.
    std::string storyOfFile(const QString& fileID);
    std::int64_t count();
    // The uploaded files (32-hex ids) the stories' texts name.
    void collectFileIds(QSet<QString>& into);
    // The file ids a story's media names.
    static QSet<QString> filesOf(const Json& story);
    // The tables, made when missing (the store makes them on its connection).
    static const char* schema();
    // Rows of stories read (tests).
    std::size_t rowsRead() const { return rowsRead_; }

private:
    sql::Db& db() { return db_ ? *db_ : *own_; }
    std::optional<Json> parsed(const std::string& body);

    sql::Db* db_ = nullptr;
    std::unique_ptr<sql::Db> own_;
    std::function<void()> begin_;
    std::size_t rowsRead_ = 0;
};

}  // namespace fenk::backend
