#pragma once
// Copies the store's write-ahead log into the database on a thread of its
// own, through a connection of its own. A checkpoint syncs the database file
// and can take long on a busy disk; run by the loop's commit (SQLite's
// automatic checkpoint) it held every request behind it for tens of
// milliseconds. Commits only wake it; it checkpoints a moment later and
// again while commits keep coming.
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace fenk::backend {

class WalCheckpointer {
public:
    explicit WalCheckpointer(const QString& databasePath);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Something was committed: a checkpoint is due soon.
    void committed();
    // Checkpoints done (tests, benchmarks).
    int done() const;

    static constexpr int kDelayMs = 200;

private:
    void run(const QString& path);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stopping_ = false;
    int done_ = 0;
    std::thread thread_;
};

}  // namespace fenk::backend
