#pragma once
// A small RAII layer over SQLite's C API: one connection, prepared statements
// that reset themselves, and errors as std::runtime_error with SQLite's text.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace fenk::backend::sql {

class Db;

// A prepared statement. bind() from 1; step() true while a row is there.
class Stmt {
public:
    Stmt(Db& db, std::string_view text);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, const QString& text) { return bind(index, std::string_view(text.toStdString())); }
    Stmt& bind(int index, long long value);
    // Steps once; true when a row came. Throws on an error.
    bool step();
    // Steps to the end (a statement without rows) and resets.
    void run();
    // Ready for new bindings.
    void reset();

    long long integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Db {
public:
    Db() = default;
    ~Db() { close(); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // ":memory:" or a file path; throws on failure.
    void open(const QString& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Runs statements without results (";"-separated).
    void exec(std::string_view text);
    sqlite3* handle() const { return db_; }
    // A statement prepared once per connection and reset for each use.
    Stmt& cached(std::string_view text);
    [[noreturn]] void fail(const char* what) const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Stmt>> cache_;
};

}  // namespace fenk::backend::sql
