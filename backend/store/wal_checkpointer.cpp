/*
 * Runs one thread that sleeps until a commit is signalled, lets kDelayMs pass, then makes a
 * passive checkpoint over its own connection. The loop and the destructor reach it only through
 * due_ and stopping_, both guarded by mutex_, with wake_ to rouse it.
 */
#include "backend/store/wal_checkpointer.h"

#include "backend/store/sqlite_db.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace fenk::backend {

// thread_ is the last member declared, so the mutex and flags that run() uses exist before it
// starts.
WalCheckpointer::WalCheckpointer(const QString& databasePath)
    : thread_([this, databasePath] { run(databasePath); }) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WalCheckpointer::committed() {
    {
        std::lock_guard lock(mutex_);
        // Commits at 0, 50 and 150 ms share the checkpoint made about 200 ms after the first.
        if (due_) return;
        due_ = true;
    }
    wake_.notify_all();
}

int WalCheckpointer::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void WalCheckpointer::run(const QString& path) {
    sql::Db db;
    try {
        db.open(path);
    } catch (const std::exception& e) {
        // The loop's own connection still checkpoints past its automatic limit.
        std::fprintf(stderr, "fenk-backend: no checkpoint thread: %s\n", e.what());
        return;
    }
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || due_; });
        if (stopping_) break;
        // A moment for more commits to join the same checkpoint.
        wake_.wait_for(lock, std::chrono::milliseconds(kDelayMs), [this] { return stopping_; });
        if (stopping_) break;
        // Cleared before the checkpoint, not after: a commit made while it runs sets due_ again
        // and gets another round.
        due_ = false;
        lock.unlock();
        try {
            // PASSIVE: never waits for the loop's connection, which commits meanwhile.
            db.exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fenk-backend: checkpoint: %s\n", e.what());
        }
        lock.lock();
        ++done_;
    }
    // Stopping skips a checkpoint that was still due, so a last one runs before the destructor's
    // join returns.
    lock.unlock();
    try {
        db.exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const std::exception&) {
    }
}

}  // namespace fenk::backend
