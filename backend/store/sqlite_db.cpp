/*
 * Opens a SQLite connection, runs SQL on it and turns failed calls into exceptions. Db keeps
 * prepared statements by their SQL text, and a Stmt is bound, stepped and reset for its next use.
 * Each Stmt refers back to its Db for error texts, so the Db must outlive it.
 */
#include "backend/store/sqlite_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace fenk::backend::sql {

void Db::open(const QString& path) {
    close();
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the error text and must be closed;
        // the text is copied first.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        close();
        throw std::runtime_error("cannot open " + p.toStdString() + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
}

void Db::close() {
    // Statements are finalized before their connection closes, so references from cached() end
    // here.
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Db::exec(std::string_view text) {
    const std::string s(text);
    char* error = nullptr;
    if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("database: " + why);
    }
}

Stmt& Db::cached(std::string_view text) {
    // The same text yields the same Stmt, so asking again resets one still being stepped. If
    // preparing throws, the empty slot is simply tried again next time.
    auto& slot = cache_[std::string(text)];
    if (!slot) slot = std::make_unique<Stmt>(*this, text);
    slot->reset();
    return *slot;
}

void Db::fail(const char* what) const {
    throw std::runtime_error(std::string("database: ") + what + ": " + (db_ ? sqlite3_errmsg(db_) : "closed"));
}

Stmt::Stmt(Db& db, std::string_view text) : db_(db) {
    if (sqlite3_prepare_v3(db.handle(), text.data(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                           nullptr) != SQLITE_OK)
        db.fail("prepare");
}

Stmt::~Stmt() {
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text; the QString overload passes a temporary that is
    // gone after the call.
    if (sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.fail("bind");
    return *this;
}

Stmt& Stmt::bind(int index, long long value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    db_.fail("step");
}

void Stmt::run() {
    while (step()) {
    }
    reset();
}

void Stmt::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; clearing them makes a parameter left unbound NULL
    // instead of a leftover.
    sqlite3_clear_bindings(stmt_);
}

long long Stmt::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Stmt::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // NULL reads as an empty string; isNull() tells them apart.
    return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

bool Stmt::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

}  // namespace fenk::backend::sql
